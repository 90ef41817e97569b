// The core's records: handles, windows, z-order, queue and timers.
#include "platform/core/core.h"

#include <algorithm>

#include "platform/core/dialog.h"
#include "platform/core/internal.h"

namespace zp {

Window::Window() = default;
Window::~Window() = default;

// Negative sizes become zero, and old pixels are discarded, not rescaled. Both factors are widened
// to size_t before they are multiplied, so the product is not formed in int.
void Surface::Resize(int w, int h, uint32_t fill) {
    width = std::max(0, w);
    height = std::max(0, h);
    pixels.assign(size_t(width) * size_t(height), fill);
}

Core& Core::Make() {
    // Made when first asked for, so that it is there for whoever asks
    // first, whatever the order in which the program's parts start.
    static Core core;
    instance_ = &core;
    return core;
}

void Core::Reset(Backend* backend) {
    // Destroy in a fixed order without calling window procedures: the program
    // that owned them is gone with the previous desktop.
    zStack_.clear();
    zHits_.clear();
    walkAt_ = SIZE_MAX;
    // This holds a raw pointer to a window that windows_ owns, so it must not outlive the clear
    // below.
    lastFound_ = {};
    zorder_.clear();
    zorderStale_ = false;
    windows_.clear();
    queue_.clear();
    timers.clear();
    classes.clear();
    menus.clear();
    trayIcons.clear();
    mouseHooks.clear();
    movePending = false;
    foreground = active = focus = capture = nullptr;
    quitPosted = false;
    quitCode = 0;
    modalDepth = 0;
    ResetGdi();
    ResetInput();
    backend_ = backend;
    // The class table was emptied above, so the builtin classes have to be registered again. With
    // a null backend the core stays empty.
    if (backend_) RegisterBuiltinClasses();
}

// Looks the handle up in windows_ and remembers a hit in lastFound_. Misses are not remembered,
// and Destroy and Reset drop the entry before the window it points to is freed.
Window* Core::FindElsewhere(HWND h) {
    if (!h) return nullptr;
    auto it = windows_.find(HandleValue(h));
    if (it == windows_.end()) return nullptr;
    lastFound_ = {h, it->second.get()};
    return lastFound_.second;
}

// Takes ownership and assigns the handle. The returned reference survives the move into windows_
// because only the pointer moves, not the Window it points to. A window is linked either into its
// parent's children or into the z-order, and Destroy undoes the same choice.
Window& Core::Create(std::unique_ptr<Window> w) {
    uint32_t v = NextHandleValue();
    w->handle = MakeHandle<HWND>(v);
    Window& ref = *w;
    windows_[v] = std::move(w);
    if (ref.parent) {
        if (Window* p = Find(ref.parent)) {
            // Our own controls stack in creation order, so the first created is
            // on top and the z-order is the tab order; another program's new
            // child comes up on top of its siblings.
            if (ref.own)
                p->children.push_back(ref.handle);
            else
                p->children.insert(p->children.begin(), ref.handle);
        }
    } else {
        ZInsertBelow(ref, nullptr);
    }
    return ref;
}

// The window stays findable while WM_DESTROY, its owned windows, its children and WM_NCDESTROY are
// dealt with, in that order, and is unlinked and freed only afterwards. Window procedures run in
// between and can change the window table, so w is looked up again after those stages. The
// destroying flag makes a nested call for the same handle return at once.
void Core::Destroy(HWND h) {
    Window* w = Find(h);
    if (!w || w->destroying) return;
    w->destroying = true;
    if (w->own && w->proc) w->proc(h, WM_DESTROY, 0, 0);
    // Owned top-level windows go with their owner, as on Windows.
    std::vector<HWND> owned;
    // The handles are collected first because each Destroy changes the z-order being walked. The
    // owns flag spares windows that were never named as an owner the scan.
    if (w->owns)
        for (auto it = zStack_.rbegin(); it != zStack_.rend(); ++it)
            if (it->window->owner == h) owned.push_back(it->handle);
    for (HWND t : owned) Destroy(t);
    w = Find(h);
    if (!w) return;
    // A copy is needed, since each child erases itself from the parent's list as it goes.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) Destroy(c);
    w = Find(h);
    if (!w) return;
    if (w->own && w->proc) w->proc(h, WM_NCDESTROY, 0, 0);
    w = Find(h);
    if (!w) return;
    if (w->own && backend_) backend_->OwnDestroyed(*w);
    if (w->parent) {
        if (Window* p = Find(w->parent)) std::erase(p->children, h);
    } else {
        ZRemove(*w);
    }
    std::erase_if(timers, [h](const Timer& t) { return t.hwnd == h; });
    DropMessagesFor(h);
    bool wasActive = (active == h);
    // Copied now because w is freed before the owner is needed for activation.
    HWND owner = w->owner;
    if (focus == h || (focus && !Find(focus))) focus = nullptr;
    if (capture == h) capture = nullptr;
    if (lastFound_.first == h) lastFound_ = {};
    windows_.erase(HandleValue(h));
    if (focus && !Find(focus)) focus = nullptr;
    if (wasActive) {
        active = nullptr;
        if (foreground == h) foreground = nullptr;
        // As on Windows, a window that goes while active hands the
        // activation back to its owner.
        ActivateNextOwn(nullptr, owner);
    } else if (foreground == h) {
        foreground = nullptr;
    }
}

HWND Core::ForeignCreate(const ForeignSpec& desc) {
    auto w = std::make_unique<Window>();
    w->own = false;
    w->cls = desc.cls;
    w->app = desc.app;
    w->title = desc.title;
    w->style = desc.style;
    w->exStyle = desc.exStyle;
    w->rect = desc.rect;
    w->restored = desc.rect;
    // An unknown parent makes the window top-level. A valid parent wins over an owner, so a child
    // never records one here.
    w->parent = Find(desc.parent) ? desc.parent : nullptr;
    w->owner = w->parent ? nullptr : desc.owner;
    if (Window* o = Find(w->owner)) o->owns = true;
    w->id = desc.id;
    w->backendId = desc.backendId;
    if (w->parent) w->style |= WS_CHILD;
    return Create(std::move(w)).handle;
}

void Core::ForeignDestroy(HWND h) {
    if (Window* w = Find(h); w && !w->own) Destroy(h);
}

void Core::ForeignSetRect(HWND h, const RECT& r) {
    if (Window* w = Find(h); w && !w->own) {
        // Children of another program move with their parent.
        int64_t dx = int64_t(r.left) - w->rect.left, dy = int64_t(r.top) - w->rect.top;
        // The offsets above must be taken before this overwrites the old position. They are 64-bit
        // because the difference of two LONG values may not fit in a LONG.
        w->rect = r;
        Restated(*w);
        if (!w->Minimized()) w->restored = r;
        if (dx || dy) {
            // Walks all descendants, whose rectangles share the parent's coordinate space. If left
            // goes from 100 to 130, a grandchild at 110 ends at 140. A pure resize has zero
            // offsets and leaves them alone.
            std::vector<HWND> stack = w->children;
            while (!stack.empty()) {
                Window* c = Find(stack.back());
                stack.pop_back();
                if (!c) continue;
                OffsetRectWide(c->rect, dx, dy);
                stack.insert(stack.end(), c->children.begin(), c->children.end());
            }
        }
    }
}

void Core::ForeignSetTitle(HWND h, std::string title) {
    if (Window* w = Find(h); w && !w->own) w->title = std::move(title);
}

void Core::ForeignSetStyle(HWND h, DWORD style, DWORD exStyle) {
    if (Window* w = Find(h); w && !w->own) {
        // WS_CHILD follows the parent link, whatever style is reported.
        w->style = style | (w->parent ? WS_CHILD : 0);
        Restated(*w);
        w->exStyle = exStyle;
    }
}

void Core::ForeignSetMinimized(HWND h, bool minimized) {
    Window* w = Find(h);
    if (!w || w->own) return;
    // Acting only on a change matters: a second minimize report would otherwise overwrite restored
    // with the minimized rectangle.
    if (minimized && !w->Minimized()) {
        w->restored = w->rect;
        w->style |= WS_MINIMIZE;
        Restated(*w);
    } else if (!minimized && w->Minimized()) {
        w->style &= ~WS_MINIMIZE;
        Restated(*w);
        ForeignSetRect(h, w->restored);
    }
}

void Core::ForeignSetOwner(HWND h, HWND owner) {
    Window* w = Find(h);
    if (!w || w->own || !w->TopLevel()) return;
    // Clients may name each other as WM_TRANSIENT_FOR; an owner whose chain
    // leads back to h would send every walk up GetParent round for ever.
    // Owners are only set here or at creation, so the chain checked is
    // itself free of loops.
    for (Window* o = Find(owner); o; o = Find(o->owner)) {
        if (o->handle == h) {
            w->owner = nullptr;
            return;
        }
    }
    Window* o = Find(owner);
    w->owner = o ? owner : nullptr;
    if (o) o->owns = true;
}

void Core::SetBackendId(HWND h, uint64_t id) {
    if (Window* w = Find(h)) w->backendId = id;
}

void Core::SetForeground(HWND h) {
    Window* w = Find(h);
    foreground = w ? h : nullptr;
    if (!w || !w->own) {
        if (active) {
            HWND was = active;
            // Cleared before the procedure runs, so a handler that reads active no longer sees the
            // window being deactivated.
            active = nullptr;
            if (Window* a = Find(was); a && a->proc)
                a->proc(was, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, a->Minimized() ? 1 : 0),
                        LPARAM(h));
        }
    }
}

void Core::Post(const MSG& m) {
    queue_.push_back(m);
}

// A window counts as its own descendant. A null or destroyed h gives false, so a filtered
// TakeMessage passes over messages without a window.
static bool IsDescendant(Core& core, HWND ancestor, HWND h) {
    for (Window* w = core.Find(h); w; w = core.Find(w->parent))
        if (w->handle == ancestor) return true;
    return false;
}

bool Core::TakeMessage(MSG* out, HWND filter, UINT minMsg, UINT maxMsg, bool remove) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (filter && !IsDescendant(*this, filter, it->hwnd)) continue;
        // Zero for both bounds means no range check; otherwise both ends are inclusive.
        if ((minMsg || maxMsg) && (it->message < minMsg || it->message > maxMsg)) continue;
        *out = *it;
        if (remove) queue_.erase(it);
        return true;
    }
    return false;
}

void Core::DropMessagesFor(HWND h) {
    std::erase_if(queue_, [h](const MSG& m) { return m.hwnd == h; });
}

uint64_t Core::NextTimerDue() const {
    uint64_t next = kNoDeadline;
    for (const Timer& t : timers) next = std::min(next, t.due);
    return next;
}

// The result is relative to the window's own top left corner, not the screen. Another program's
// top-level window has no frame taken off, only the client edge if it has one.
RECT ClientArea(const Window& w) {
    RECT r{0, 0, ClampLong(int64_t(w.rect.right) - w.rect.left),
           ClampLong(int64_t(w.rect.bottom) - w.rect.top)};
    if (!w.own || (w.style & WS_CHILD)) {
        if (w.style & WS_BORDER && (w.style & WS_CHILD)) {
            r.left += kBorder;
            r.top += kBorder;
            r.right -= kBorder;
            r.bottom -= kBorder;
        }
        if (w.exStyle & WS_EX_CLIENTEDGE) {
            r.left += 2;
            r.top += 2;
            r.right -= 2;
            r.bottom -= 2;
        }
        return r;
    }
    int frame = 0;
    // The first match wins. WS_CAPTION includes WS_DLGFRAME, so a window with the full caption
    // style gets the dialog frame even when WS_THICKFRAME is set.
    if ((w.exStyle & WS_EX_DLGMODALFRAME) || (w.style & WS_DLGFRAME))
        frame = kDialogFrame;
    else if (w.style & WS_THICKFRAME)
        frame = 4;
    else if (w.style & WS_BORDER)
        frame = kBorder;
    r.left += frame;
    r.right -= frame;
    r.top += frame;
    r.bottom -= frame;
    if (HasCaption(w)) r.top += kCaptionHeight;
    // A window smaller than its frame gets an empty area, not an inverted one: 6 wide with a frame
    // of 4 gives left 4 and right 2, and right is raised to 4.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

}  // namespace zp
