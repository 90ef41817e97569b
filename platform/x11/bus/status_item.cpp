/*
 * Shows the tray icon as a StatusNotifierItem on the session bus, turning notify-icon messages
 * into a bus object and hosts' clicks back into window messages. Apply keeps the latest record;
 * adding one makes Register obtain a bus name, which Announce then hands to the watcher. Hosts
 * read their properties straight from the record, so a change needs only a signal telling them to
 * read again. A watcher that appears later, or replaces another, sets off the registration anew.
 * The bus is held by reference and must outlive the item.
 */
#include "platform/x11/bus/status_item.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/core.h"
#include "platform/x11/bus/session_bus.h"
#include "platform/x11/text.h"
#include "platform/x11/ui/icon_set.h"

namespace zp::x11::bus {

namespace {

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kBusDriver[] = "org.freedesktop.DBus";

// A slot of sd-bus (a match, an object, a pending call), released with us.
struct Slot {
    sd_bus_slot* s = nullptr;
    Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { Reset(); }
    // Unref returns null, so a reset slot also reads as empty. Dropping the last reference to a
    // pending call cancels its callback.
    void Reset() { s = sd_bus_slot_unref(s); }
    // For sd-bus to fill in. The old slot is released first, so using the same Slot for a new call
    // abandons the earlier one.
    sd_bus_slot** out() {
        Reset();
        return &s;
    }
};

}  // namespace

// sd-bus keeps this object's address as user data for every callback, so it must not move while
// slots are live. The slots are members and go with it, which keeps a late reply from reaching a
// destroyed object.
struct StatusItem::Impl {
    SessionBus& bus;
    std::function<void(bool)> onWatcher;
    bool watcher = false;
    // Empty before the first NIM_ADD and after NIM_DELETE. Without it nothing is registered and
    // clicks post no message.
    std::optional<NOTIFYICONDATAA> record;
    std::string name;  // our well-known name, or the unique one if refused
    // True only when name may be announced; name itself is filled earlier, while the request for
    // it is still pending.
    bool named = false;
    Slot match, object, naming, registering;
    // The icon set of each icon shown so far, made once: there are two.
    std::vector<std::pair<HICON, std::vector<ui::SizedIcon>>> sets;

    Impl(SessionBus& b, std::function<void(bool)> cb) : bus(b), onWatcher(std::move(cb)) {}

    sd_bus* b() const { return bus.get(); }

    std::string TipUtf8() const {
        if (!record || !(record->uFlags & NIF_TIP)) return std::string();
        // szTip may fill its array with no terminator, so the length is bounded by the array size
        // before the text is converted.
        return Cp932ToUtf8(
            std::string(record->szTip, strnlen(record->szTip, sizeof record->szTip)));
    }

    // Null when the record has no icon or its image is unknown. The pointer leads into sets, and
    // adding another icon can move the elements, so use it at once and don't keep it.
    const std::vector<ui::SizedIcon>* IconSet() {
        if (!record || !(record->uFlags & NIF_ICON) || record->hIcon == nullptr) return nullptr;
        for (const auto& [icon, set] : sets)
            if (icon == record->hIcon) return &set;
        const IconImage* img = FindIconImage(record->hIcon);
        if (img == nullptr) return nullptr;
        sets.emplace_back(record->hIcon, ui::MakeIconSet(img->width, img->height, img->argb));
        return &sets.back().second;
    }

    // ---- the watcher ------------------------------------------------------

    void Start() {
        // The match is in place before the question below is asked, so a watcher that starts in
        // between is still noticed through its signal.
        sd_bus_add_match(b(), match.out(),
                         "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                         "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                         "arg0='org.kde.StatusNotifierWatcher'",
                         &Impl::OnNameOwnerChanged, this);
        sd_bus_add_object_vtable(b(), object.out(), kItemPath, kItemInterface, kVtable, this);
        sd_bus_message* reply = nullptr;
        int has = 0;
        // This call waits for its answer, unlike the registration later. A failure leaves watcher
        // false, and the result is not reported through onWatcher; the owner reads it from
        // watcherPresent.
        if (sd_bus_call_method(b(), kBusDriver, "/org/freedesktop/DBus", kBusDriver, "NameHasOwner",
                               nullptr, &reply, "s", kWatcher) >= 0 &&
            sd_bus_message_read(reply, "b", &has) >= 0)
            watcher = has != 0;
        sd_bus_message_unref(reply);
    }

    static int OnNameOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*) {
        Impl& me = *static_cast<Impl*>(self);
        // Only the bus itself says who owns a name.
        const char* sender = sd_bus_message_get_sender(m);
        if (sender == nullptr || std::strcmp(sender, kBusDriver) != 0) return 0;
        const char *name = nullptr, *was = nullptr, *now = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &was, &now) < 0) return 0;
        if (std::strcmp(name, kWatcher) != 0) return 0;
        // The new owner is empty when the name was given up. If the owner goes from :1.5 to :1.9,
        // present is true and changed is false: the item registers again, but onWatcher is not
        // called.
        bool present = *now != '\0';
        bool changed = present != me.watcher;
        // Must be set before Register, which does nothing while watcher is false.
        me.watcher = present;
        // A watcher that came or was replaced knows nothing of us.
        if (present) me.Register();
        if (changed && me.onWatcher) me.onWatcher(present);
        return 0;
    }

    // Asks for our name first, once; the watcher is told when it is ours.
    // Nothing here waits for the bus.
    void Register() {
        if (!watcher || !record || !bus.connected()) return;
        if (named) {
            Announce();
            return;
        }
        // A filled slot marks a request in flight. OnNamed empties it, so a later registration can
        // ask again.
        if (naming.s != nullptr) return;  // asked already; the answer registers
        // Process 4321 asks for org.kde.StatusNotifierItem-4321-1.
        name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
        if (sd_bus_request_name_async(b(), naming.out(), name.c_str(), 0, &Impl::OnNamed, this) < 0)
            UseUniqueName();
    }

    static int OnNamed(sd_bus_message* reply, void* self, sd_bus_error*) {
        // Runs when the bus answers the name request. Either outcome ends in Announce, which
        // checks the watcher and the record again because both may have changed since the request
        // went out.
        Impl& me = *static_cast<Impl*>(self);
        me.naming.Reset();
        if (sd_bus_message_is_method_error(reply, nullptr)) {
            // Taken (another process of the same number, in another
            // namespace): the unique name serves as well.
            me.UseUniqueName();
            return 0;
        }
        me.named = true;
        me.Announce();
        return 0;
    }

    // Falls back to the connection's own name, such as :1.42, which needs no request. If even that
    // cannot be read, named stays false and the item is not announced.
    void UseUniqueName() {
        const char* unique = nullptr;
        if (sd_bus_get_unique_name(b(), &unique) < 0 || unique == nullptr) return;
        name = unique;
        named = true;
        Announce();
    }

    void Announce() {
        if (!watcher || !record || !bus.connected()) return;
        // Reusing the slot drops a registration still awaiting its answer, so only the newest one
        // is followed.
        sd_bus_call_method_async(b(), registering.out(), kWatcher, kWatcherPath, kWatcher,
                                 "RegisterStatusNotifierItem", &Impl::OnRegistered, this, "s",
                                 name.c_str());
    }

    static int OnRegistered(sd_bus_message*, void* self, sd_bus_error*) {
        // A watcher that refuses leaves the item unlisted; nothing to do.
        static_cast<Impl*>(self)->registering.Reset();
        return 0;
    }

    // Resetting both slots first keeps a late answer from setting named or announcing an item that
    // is gone. A unique name starts with a colon and belongs to the connection, so it is not
    // released.
    void Withdraw() {
        registering.Reset();
        naming.Reset();
        // The watcher drops an item whose name goes.
        if (named && name[0] != ':' && bus.connected())
            sd_bus_release_name_async(b(), nullptr, name.c_str(), nullptr, nullptr);
        // Makes the next NIM_ADD go through the name request again.
        named = false;
    }

    // Sends a signal without arguments, so it suits only members declared with an empty signature.
    // Before a name is settled no host knows the item, and nothing is sent.
    void Emit(const char* member) {
        if (named && bus.connected())
            sd_bus_emit_signal(b(), kItemPath, kItemInterface, member, "");
    }

    // ---- what hosts call ------------------------------------------------------

    // The session bus is the user's own, but a bus may admit others (a
    // policy, an address on TCP): clicks are taken from our own user only.
    static bool FromOurUser(sd_bus_message* m) {
        sd_bus_creds* creds = nullptr;
        uid_t uid = 0;
        // All three steps must succeed; a sender whose credentials cannot be read is treated as
        // another user.
        bool ok =
            sd_bus_query_sender_creds(m, SD_BUS_CREDS_EUID | SD_BUS_CREDS_AUGMENT, &creds) >= 0 &&
            sd_bus_creds_get_euid(creds, &uid) >= 0 && uid == geteuid();
        sd_bus_creds_unref(creds);
        return ok;
    }

    // A host's click, as the embedded icon reports the same click.
    int Click(sd_bus_message* m, UINT mouseMessage, sd_bus_error* error) {
        int x = 0, y = 0;
        if (sd_bus_message_read(m, "ii", &x, &y) < 0)
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "expected two integers");
        if (!FromOurUser(m))
            return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "not this user's session");
        if (record && (record->uFlags & NIF_MESSAGE)) {
            Core& c = Core::Get();
            if (c.Find(record->hWnd))
                c.Post(MSG{record->hWnd, record->uCallbackMessage, WPARAM(record->uID),
                           LPARAM(mouseMessage), DWORD(c.clock().Now()), POINT{x, y}});
        }
        return sd_bus_reply_method_return(m, "");
    }

    static int OnActivate(sd_bus_message* m, void* self, sd_bus_error* e) {
        return static_cast<Impl*>(self)->Click(m, WM_LBUTTONUP, e);
    }
    static int OnContextMenu(sd_bus_message* m, void* self, sd_bus_error* e) {
        return static_cast<Impl*>(self)->Click(m, WM_RBUTTONUP, e);
    }
    static int OnScroll(sd_bus_message* m, void*, sd_bus_error*) {
        // The wheel has no tray message.
        return sd_bus_reply_method_return(m, "");
    }

    // ---- properties --------------------------------------------------------------

    static int GetString(sd_bus*, const char*, const char*, const char* property,
                         sd_bus_message* reply, void* self, sd_bus_error*) {
        Impl& me = *static_cast<Impl*>(self);
        std::string v;
        // Properties not named here, such as IconName, get the empty string, which leaves hosts to
        // use the pixmaps.
        if (std::strcmp(property, "Id") == 0) {
            v = "zephine32";
        } else if (std::strcmp(property, "Category") == 0) {
            v = "ApplicationStatus";
        } else if (std::strcmp(property, "Status") == 0) {
            v = "Active";
        } else if (std::strcmp(property, "Title") == 0) {
            v = me.TipUtf8();
        }
        return sd_bus_message_append(reply, "s", v.c_str());
    }

    static int GetWindowId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                           void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "i", 0);
    }

    static int GetFalse(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                        void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "b", 0);
    }

    // a(iiay): each size of the set, its pixels ARGB in network byte order.
    static int AppendPixmaps(sd_bus_message* reply, const std::vector<ui::SizedIcon>* set) {
        int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
        if (r < 0) return r;
        std::vector<uint8_t> bytes;
        for (const ui::SizedIcon& icon : set ? *set : std::vector<ui::SizedIcon>()) {
            bytes.clear();
            // Shifting from the top byte down gives the same order on any machine: 0x80FF0000
            // becomes 80 FF 00 00.
            for (uint32_t p : icon.argb)
                for (int shift : {24, 16, 8, 0}) bytes.push_back(uint8_t(p >> shift));
            if ((r = sd_bus_message_open_container(reply, 'r', "iiay")) < 0 ||
                (r = sd_bus_message_append(reply, "ii", icon.size, icon.size)) < 0 ||
                (r = sd_bus_message_append_array(reply, 'y', bytes.data(), bytes.size())) < 0 ||
                (r = sd_bus_message_close_container(reply)) < 0)
                return r;
        }
        return sd_bus_message_close_container(reply);
    }

    static int GetPixmap(sd_bus*, const char*, const char*, const char* property,
                         sd_bus_message* reply, void* self, sd_bus_error*) {
        Impl& me = *static_cast<Impl*>(self);
        // The overlay and attention pixmaps share this getter and come out empty.
        return AppendPixmaps(reply,
                             std::strcmp(property, "IconPixmap") == 0 ? me.IconSet() : nullptr);
    }

    // (sa(iiay)ss): no icon of its own, the tip as its title.
    static int GetToolTip(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                          void* self, sd_bus_error*) {
        Impl& me = *static_cast<Impl*>(self);
        std::string tip = me.TipUtf8();
        int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
        // The fields must follow the signature: icon name, pixmaps, title, then text.
        if (r < 0 || (r = sd_bus_message_append(reply, "s", "")) < 0 ||
            (r = AppendPixmaps(reply, nullptr)) < 0 ||
            (r = sd_bus_message_append(reply, "ss", tip.c_str(), "")) < 0)
            return r;
        return sd_bus_message_close_container(reply);
    }

    static const sd_bus_vtable kVtable[];
};

// The zero offsets hand each handler the Impl given in Start. Entries marked constant may be
// cached by clients, so a value that can change must not carry that flag. The unprivileged flag
// lifts sd-bus's own caller check, leaving Click to test the user. SecondaryActivate shares the
// context menu handler and so acts as a right click.
const sd_bus_vtable StatusItem::Impl::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", &Impl::GetString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", &Impl::GetString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", &Impl::GetString, 0, 0),
    SD_BUS_PROPERTY("Status", "s", &Impl::GetString, 0, 0),
    SD_BUS_PROPERTY("WindowId", "i", &Impl::GetWindowId, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", &Impl::GetString, 0, 0),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", &Impl::GetPixmap, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", &Impl::GetString, 0, 0),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", &Impl::GetPixmap, 0, 0),
    SD_BUS_PROPERTY("AttentionIconName", "s", &Impl::GetString, 0, 0),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", &Impl::GetPixmap, 0, 0),
    SD_BUS_PROPERTY("AttentionMovieName", "s", &Impl::GetString, 0, 0),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", &Impl::GetToolTip, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", &Impl::GetFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", &Impl::OnActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", &Impl::OnContextMenu, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", &Impl::OnContextMenu, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", &Impl::OnScroll, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

StatusItem::StatusItem(SessionBus& bus, std::function<void(bool)> onWatcher)
    : impl_(std::make_unique<Impl>(bus, std::move(onWatcher))) {
    impl_->Start();
}

StatusItem::~StatusItem() {
    impl_->Withdraw();
}

bool StatusItem::watcherPresent() const {
    // Losing the connection does not clear watcher, so both are checked.
    return impl_->watcher && impl_->bus.connected();
}

const char* StatusItem::serviceName() const {
    // The pointer is into name and holds only until the name changes. It is empty while a name
    // request is pending.
    return impl_->named ? impl_->name.c_str() : "";
}

void StatusItem::Apply(DWORD message, const NOTIFYICONDATAA& data) {
    Impl& m = *impl_;
    switch (message) {
        case NIM_ADD:
            m.record = data;
            // With a name already held, a repeated add announces the item again.
            m.Register();
            break;
        case NIM_MODIFY: {
            if (!m.record) break;
            // Compared before the record is overwritten. The new data replaces it whole, flags
            // included, so the caller must pass the full state and not just the changed fields.
            bool icon = m.record->hIcon != data.hIcon;
            bool tip = std::strncmp(m.record->szTip, data.szTip, sizeof data.szTip) != 0;
            m.record = data;
            if (icon) m.Emit("NewIcon");
            if (tip) {
                m.Emit("NewToolTip");
                // The title is taken from the tip as well, so both are announced.
                m.Emit("NewTitle");
            }
            break;
        }
        case NIM_DELETE:
            m.record.reset();
            m.Withdraw();
            break;
        default:
            break;
    }
}

}  // namespace zp::x11::bus
