// The X11 backend in this process, over a private Xvfb with real window
// managers: what the program's queries answer about other programs' windows,
// and what the cache costs the server.
// gtest and the platform first: Xlib's macros (None, Bool, Status) would
// break their declarations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/core.h"
#include "platform/win32.h"
#include "platform/x11/text.h"
#include "platform/x11/x11_backend.h"
// clang-format off
#include "tests/support/session.h"
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

// fontconfig 2.14 loses a little memory parsing its configuration, which
// drawing our own windows' titles makes it read; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

class BackendTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        session_ = &xt::Shared(GetParam());
        XT_REQUIRE_SESSION(*session_);
    }
    void TearDown() override {
        zp::Core::Get().Reset(nullptr);
        backend_.reset();
    }

    xt::Session& s() { return *session_; }

    void Connect() {
        std::string error;
        std::string display = DisplayString(s().x());
        backend_ = zp::x11::X11Backend::Open(display.c_str(), "backend_test", &error);
        ASSERT_TRUE(backend_) << error;
        zp::Core::Get().Reset(backend_.get());
        backend_->Publish();
    }

    // Lets the backend take in events until `done` holds.
    bool Settle(const std::function<bool()>& done, int ms = xt::kGiveUpMs) {
        return xt::PollUntil(
            [&] {
                backend_->Pump();
                return done();
            },
            ms);
    }

    HWND HandleOf(::Window client) {
        for (HWND h : zp::Core::Get().ZOrder()) {
            zp::Window* w = zp::Core::Get().Find(h);
            if (w && !w->own && w->backendId == client) return h;
        }
        return nullptr;
    }

    HWND WaitHandle(::Window client) {
        HWND h = nullptr;
        Settle([&] { return (h = HandleOf(client)) != nullptr; });
        return h;
    }

    static std::string ClassOf(HWND h) {
        char buf[100] = {};
        GetClassNameA(h, buf, sizeof buf);
        return buf;
    }
    static std::string TitleOf(HWND h) {
        char buf[100] = {};
        GetWindowTextA(h, buf, sizeof buf);
        return buf;
    }

    xt::Session* session_ = nullptr;
    std::unique_ptr<zp::x11::X11Backend> backend_;
};

struct KindRow {
    const char* what;
    std::vector<std::string> fields;
    const char* cls;
    bool dialogFrame;
    bool enabled = true;
};

TEST_P(BackendTest, WindowKindsMapOntoTheClassesTheProgramKnows) {
    Connect();
    const KindRow rows[] = {
        {"an ordinary window keeps its WM_CLASS class",
         {"class=Editor", "geometry=10,10,200,150"},
         "Editor",
         false},
        {"a popup menu", {"type=popup_menu", "geometry=30,30,120,200"}, "#32768", false},
        {"a drop-down menu", {"type=dropdown_menu", "geometry=40,40,120,200"}, "#32768", false},
        {"a bare override-redirect window grabbing nothing, as a tooltip",
         {"override=1", "noclass=1", "geometry=50,50,100,100"},
         "",
         false,
         false},
        {"a combo drop-down",
         {"type=combo", "override=1", "geometry=60,60,100,80"},
         "ComboLBox",
         false},
        {"the desktop", {"type=desktop", "geometry=0,0,1024,768"}, "SysListView32", false},
        {"an unowned dialog",
         {"type=dialog", "class=Prompt", "geometry=300,300,200,100"},
         "Prompt",
         true},
        {"a dock panel takes no focus",
         {"type=dock", "class=Panel", "geometry=0,700,400,30"},
         "Panel",
         false,
         false},
    };
    int n = 0;
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.what);
        ::Window x = s().Open("kind" + std::to_string(n++), row.fields);
        ASSERT_NE(x, 0u);
        HWND h = WaitHandle(x);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(Settle([&] { return ClassOf(h) == row.cls || HandleOf(x) != h; }));
        h = HandleOf(x);
        EXPECT_EQ(ClassOf(h), row.cls);
        EXPECT_EQ((GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) != 0, row.dialogFrame);
        EXPECT_EQ(IsWindowEnabled(h) != 0, row.enabled);
        if (std::string(row.cls) == "SysListView32") {
            RECT r{};
            GetWindowRect(h, &r);
            EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
            EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
        }
    }
}

// While another client holds an active grab, a move of the pointer is not
// shown to the program (the tick sees it at rest), nor is an activation
// made; the first move after the grab has gone is shown. Only a move asks
// the server, and the asking takes no grab from anyone.
TEST_P(BackendTest, AnotherClientsActiveGrabHoldsThePointerStillAndTheProbeTakesNone) {
    Connect();
    ::Window a = s().Open("a", {"geometry=100,100,300,200"});
    ::Window b = s().Open("b", {"geometry=500,100,300,200"});
    HWND hb = WaitHandle(b);
    ASSERT_TRUE(WaitHandle(a) && hb);
    struct Row {
        const char* what;
        const char* grab;
        const char* ungrab;
        bool holds;
    };
    const Row rows[] = {
        {"a pointer grab with no menu window (Swing's menus inside their frame)", "grab", "ungrab",
         true},
        {"a keyboard grab", "grabkeys", "ungrabkeys", true},
        {"passive grabs of every button and key, as a manager's bindings", "passive", nullptr,
         false},
    };
    // What a tick sees: events taken in first, as each tick begins.
    auto seenX = [&] {
        backend_->Pump();
        POINT p{};
        GetCursorPos(&p);
        return p.x;
    };
    // Whether this client could take both devices now.
    auto canGrab = [&] {
        Display* x = s().x();
        int p = XGrabPointer(x, a, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        int k = XGrabKeyboard(x, a, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XUngrabPointer(x, CurrentTime);
        XUngrabKeyboard(x, CurrentTime);
        XSync(x, False);
        return p == GrabSuccess && k == GrabSuccess;
    };
    int x = 150;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        s().MovePointer(x, 150);
        ASSERT_TRUE(Settle([&] { return seenX() == x; }));
        EXPECT_TRUE(canGrab()) << "the probe after that move took a grab";
        ASSERT_EQ(s().Fixture(std::string(row.grab) + "\ta"), "ok");
        uint64_t probes = backend_->stats().grabProbes;
        s().MovePointer(x + 5, 150);
        EXPECT_EQ(seenX(), row.holds ? x : x + 5);
        EXPECT_EQ(backend_->stats().grabProbes, probes + 1) << "a move is asked about once";
        for (int tick = 0; tick < 3; ++tick) seenX();
        EXPECT_EQ(backend_->stats().grabProbes, probes + 1) << "the pointer at rest asks nothing";
        if (!row.holds) {
            x += 10;
            continue;
        }
        EXPECT_FALSE(canGrab()) << "the fixture's grab was taken from it";
        uint64_t activations = backend_->stats().activations;
        EXPECT_FALSE(SetForegroundWindow(hb));
        EXPECT_EQ(backend_->stats().activations, activations);
        ASSERT_EQ(s().Fixture(std::string(row.ungrab) + "\ta"), "ok");
        EXPECT_EQ(seenX(), x) << "released, the pointer has not moved since";
        s().MovePointer(x + 10, 150);
        EXPECT_EQ(seenX(), x + 10) << "the next move is seen";
        EXPECT_TRUE(SetForegroundWindow(hb));
        x += 20;
    }
}

// Tk builds each toplevel as an inner window made on the root and then put
// into a wrapper that carries its class and type: the client moving its
// own window is no manager framing it, while the manager's frame around a
// wrapped window is still its frame.
TEST_P(BackendTest, AClientWrappingItsOwnWindowIsNoManagerFramingIt) {
    Connect();
    ::Window menu = s().Open("menu", {"type=popup_menu", "override=1", "class=Menu", "wrapped=1",
                                      "geometry=50,50,120,150"});
    ::Window main = s().Open("main", {"class=Wish", "wrapped=1", "geometry=300,300,200,100"});
    ASSERT_TRUE(menu && main);
    HWND hMenu = WaitHandle(menu), hMain = WaitHandle(main);
    ASSERT_TRUE(hMenu && hMain);
    RECT r{};
    EXPECT_TRUE(Settle([&] {
        GetWindowRect(HandleOf(menu), &r);
        return ClassOf(HandleOf(menu)) == "#32768" &&
               r.right - r.left == GetSystemMetrics(SM_CXSCREEN);
    })) << ClassOf(HandleOf(menu))
        << " " << r.right - r.left;
    EXPECT_TRUE(IsWindowEnabled(HandleOf(menu)));
    EXPECT_TRUE(Settle([&] {
        HWND h = HandleOf(main);
        return h && ClassOf(h) == "Wish" && IsWindowVisible(h) && GetWindowRect(h, &r) &&
               r.left <= 300 && r.top <= 300;
    })) << ClassOf(HandleOf(main));
    // Neither inner window is a window of its own.
    for (::Window wrapper : {menu, main}) {
        ::Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        ASSERT_TRUE(XQueryTree(s().x(), wrapper, &root, &parent, &kids, &n));
        std::vector<::Window> inner(kids, kids + n);
        if (kids) XFree(kids);
        ASSERT_EQ(inner.size(), 1u);
        EXPECT_EQ(HandleOf(inner[0]), nullptr);
    }
}

TEST_P(BackendTest, TransientForIsTheOwnerAndAnOwnedDialogHasNoModalFrame) {
    Connect();
    ::Window main = s().Open("main", {"geometry=100,100,300,200"});
    ::Window dlg = s().Open("dlg", {"type=dialog", "owner=main", "geometry=150,150,150,100"});
    HWND hMain = WaitHandle(main), hDlg = WaitHandle(dlg);
    ASSERT_TRUE(hMain && hDlg);
    EXPECT_TRUE(Settle([&] { return GetParent(hDlg) == hMain; }));
    EXPECT_EQ(GetWindowLongA(hDlg, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
    EXPECT_EQ(GetParent(hMain), nullptr);
}

TEST_P(BackendTest, TitlesArriveAsCp932AndFollowChanges) {
    Connect();
    ::Window a = s().Open("a", {"title=対象外アプリの登録", "geometry=10,10,200,100"});
    ::Window b = s().Open("b", {"title=plain WM_NAME", "netname=0", "geometry=10,200,200,100"});
    HWND ha = WaitHandle(a), hb = WaitHandle(b);
    ASSERT_TRUE(ha && hb);
    EXPECT_TRUE(Settle([&] { return TitleOf(ha) == zp::x11::Utf8ToCp932("対象外アプリの登録"); }));
    EXPECT_TRUE(Settle([&] { return TitleOf(hb) == "plain WM_NAME"; }));
    // A character CP932 has no code for becomes "?".
    EXPECT_EQ(s().Fixture("title\ta\tsnow \xE2\x98\x83 man"), "ok");
    EXPECT_TRUE(Settle([&] { return TitleOf(ha) == "snow ? man"; })) << TitleOf(ha);
}

// A title is read when the program asks for it, not when it changes: a
// window that retitles itself hundreds of times costs the server nothing
// until then, and the answer is the latest title.
TEST_P(BackendTest, TitlesAreReadWhenAskedForNotWhenTheyChange) {
    Connect();
    ::Window a = s().Open("a", {"title=first", "geometry=10,10,200,100"});
    HWND ha = WaitHandle(a);
    ASSERT_TRUE(ha);
    EXPECT_TRUE(Settle([&] { return TitleOf(ha) == "first"; }));
    Display* x = s().x();
    Atom name = XInternAtom(x, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    backend_->Pump();
    uint64_t before = backend_->stats().roundTrips;
    for (int i = 0; i < 500; ++i) {
        std::string t = "build step " + std::to_string(i);
        XChangeProperty(x, a, name, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
        if (i % 50 == 0) {
            XSync(x, False);
            backend_->Pump();
        }
    }
    XSync(x, False);
    // The manager handles events in order: once it has moved the window,
    // what it did about the titles before is in, and the backend has it when
    // it sees the move.
    RECT was{};
    GetWindowRect(ha, &was);
    XMoveWindow(x, a, 40, 30);
    XSync(x, False);
    EXPECT_TRUE(Settle([&] {
        RECT now{};
        GetWindowRect(ha, &now);
        return now.left != was.left || now.top != was.top;
    }));
    // What the manager does meanwhile is read (fluxbox rewrites the root's
    // properties as it redraws titles), the titles themselves are not.
    uint64_t churn = backend_->stats().roundTrips - before;
    EXPECT_LE(churn, 5u);
    EXPECT_EQ(TitleOf(ha), "build step 499");
    EXPECT_LE(backend_->stats().roundTrips, before + churn + 2)
        << "one read, two without _NET_WM_NAME";
    uint64_t read = backend_->stats().roundTrips;
    EXPECT_EQ(TitleOf(ha), "build step 499");
    EXPECT_EQ(backend_->stats().roundTrips, read) << "an unchanged title is not read again";
}

// Windows that open together are read together: however many, and however
// many properties each has, taking them in waits for the server once, and
// the active window the manager moved meanwhile comes in the same wait.
TEST_P(BackendTest, WindowsOpenedTogetherAreReadInOneRoundTrip) {
    Connect();
    Display* x = s().x();
    Atom type = XInternAtom(x, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom wmState = XInternAtom(x, "WM_STATE", False);
    ::Window owner = s().Open("owner", {"class=Owner", "geometry=10,10,300,200"});
    ASSERT_TRUE(WaitHandle(owner));
    std::vector<::Window> opened;
    for (int i = 0; i < 12; ++i) {
        ::Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 40 + 20 * i, 60 + 10 * i, 160,
                                         100, 0, 0, 0);
        XClassHint hint{const_cast<char*>("batch"), const_cast<char*>("Batch")};
        XSetClassHint(x, w, &hint);
        XStoreName(x, w, ("batch " + std::to_string(i)).c_str());
        // Owned dialogs, unowned dialogs and plain windows.
        if (i % 3 != 2)
            XChangeProperty(x, w, type, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&dialog), 1);
        if (i % 3 == 0) XSetTransientForHint(x, w, owner);
        XMapWindow(x, w);
        opened.push_back(w);
    }
    XSync(x, False);
    // Every one managed before the backend looks.
    ASSERT_TRUE(xt::PollUntil(
        [&] {
            for (::Window w : opened) {
                Atom t = 0;
                int format = 0;
                unsigned long n = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(x, w, wmState, 0, 2, False, AnyPropertyType, &t, &format, &n,
                                   &after, &data);
                if (data) XFree(data);
                if (t == 0) return false;
            }
            return true;
        },
        xt::kGiveUpMs));
    // And on screen: the events of every map have then been sent, so the
    // one batch below holds them all.
    ASSERT_TRUE(xt::PollUntil(
        [&] {
            for (::Window w : opened) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable) return false;
            }
            return true;
        },
        xt::kGiveUpMs));
    uint64_t before = backend_->stats().roundTrips;
    backend_->Pump();
    // icewm puts a client one window deeper than its frame, and which root
    // child holds it is asked as the reparent comes, one window at a time.
    uint64_t lookups = GetParam() == "icewm" ? opened.size() : 0;
    EXPECT_LE(backend_->stats().roundTrips - before, 1 + lookups);
    for (size_t i = 0; i < opened.size(); ++i) {
        HWND h = HandleOf(opened[i]);
        ASSERT_TRUE(h) << i;
        EXPECT_EQ(ClassOf(h), "Batch") << i;
        EXPECT_EQ(GetWindow(h, GW_OWNER), i % 3 == 0 ? HandleOf(owner) : nullptr) << i;
        EXPECT_EQ((GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) != 0, i % 3 == 1) << i;
    }
    for (::Window w : opened) XDestroyWindow(x, w);
    XSync(x, False);
}

// Restacking by the server, in every form, moves the records in the core so
// that its z-order is the server's stacking order. Override-redirect windows
// are restacked directly, with no manager in between.
TEST_P(BackendTest, TheZOrderFollowsEveryRestack) {
    Connect();
    std::vector<::Window> ws;
    std::vector<HWND> hs;
    for (int i = 0; i < 8; ++i) {
        std::string geometry = "geometry=" + std::to_string(20 + 30 * i) + ",40,100,80";
        ws.push_back(s().Open("o" + std::to_string(i), {"override=1", geometry}));
        hs.push_back(WaitHandle(ws.back()));
        ASSERT_TRUE(hs.back()) << i;
    }
    Display* x = s().x();
    // The server's order of our eight from the top, and the core's.
    auto serverOrder = [&] {
        ::Window r = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        std::vector<::Window> out;
        XQueryTree(x, DefaultRootWindow(x), &r, &parent, &kids, &n);
        for (unsigned i = n; i-- > 0;)
            if (std::find(ws.begin(), ws.end(), kids[i]) != ws.end()) out.push_back(kids[i]);
        if (kids) XFree(kids);
        return out;
    };
    auto coreOrder = [&] {
        std::vector<::Window> out;
        for (HWND h = GetWindow(hs[0], GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT)) {
            auto it = std::find(hs.begin(), hs.end(), h);
            if (it != hs.end()) out.push_back(ws[size_t(it - hs.begin())]);
        }
        return out;
    };
    unsigned seed = 7;
    auto pick = [&] {
        seed = seed * 1103515245u + 12345u;
        return ws[(seed >> 16) % ws.size()];
    };
    for (int step = 0; step < 24; ++step) {
        const char* how = "";
        switch (step % 4) {
            case 0:
                how = "raise";
                XRaiseWindow(x, pick());
                break;
            case 1:
                how = "lower";
                XLowerWindow(x, pick());
                break;
            case 2: {
                how = "above a sibling";
                XWindowChanges c{};
                c.sibling = pick();
                c.stack_mode = Above;
                ::Window w = pick();
                if (w != c.sibling) XConfigureWindow(x, w, CWSibling | CWStackMode, &c);
                break;
            }
            default: {
                how = "several at once";
                ::Window three[3] = {pick(), pick(), pick()};
                if (three[0] != three[1] && three[1] != three[2] && three[0] != three[2])
                    XRestackWindows(x, three, 3);
                XCirculateSubwindowsUp(x, DefaultRootWindow(x));
                break;
            }
        }
        XSync(x, False);
        EXPECT_TRUE(Settle([&] { return coreOrder() == serverOrder(); }))
            << "after " << how << " in step " << step;
    }
}

// Titles in the encodings clients write: COMPOUND_TEXT in WM_NAME (xterm's
// for what Latin-1 lacks), STRING, UTF8_STRING; and ours, in WM_NAME as a
// manager that reads nothing else (twm) must find it.
TEST_P(BackendTest, TitlesDecodeFromEveryEncodingAndOursAreWrittenSo) {
    // The backend runs in the "C" locale here, which has no converter for
    // Japanese; this test's own conversions run in a UTF-8 one.
    std::setlocale(LC_CTYPE, "C");
    auto inUtf8 = [](auto&& convert) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        auto result = convert();
        std::setlocale(LC_CTYPE, "C");
        return result;
    };
    Connect();
    Display* x = s().x();
    const std::string japanese = "対象外アプリの登録 - xterm";
    struct Row {
        const char* what;
        XICCEncodingStyle style;
        std::string utf8;
    };
    const Row rows[] = {
        {"COMPOUND_TEXT", XCompoundTextStyle, japanese},
        {"STRING", XStringStyle,
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
        {"UTF8_STRING", XUTF8StringStyle, japanese},
    };
    int n = 0;
    for (const Row& r : rows) {
        ::Window w =
            s().Open("enc" + std::to_string(n),
                     {"netname=0", "geometry=" + std::to_string(10 + 40 * n) + ",10,200,100"});
        ++n;
        HWND h = WaitHandle(w);
        ASSERT_TRUE(h) << r.what;
        std::string text = r.utf8;
        char* list[] = {text.data()};
        XTextProperty tp{};
        ASSERT_EQ(inUtf8([&] { return Xutf8TextListToTextProperty(x, list, 1, r.style, &tp); }),
                  Success)
            << r.what;
        XSetWMName(x, w, &tp);
        XFree(tp.value);
        XSync(x, False);
        std::string want = zp::x11::Utf8ToCp932(r.utf8);
        EXPECT_TRUE(Settle([&] { return TitleOf(h) == want; })) << r.what << ": " << TitleOf(h);
    }

    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TitleProbe";
    ASSERT_TRUE(RegisterClassA(&wc));
    std::string cp932 = zp::x11::Utf8ToCp932("対象外アプリの登録");
    HWND own = CreateWindowExA(0, "TitleProbe", cp932.c_str(), WS_OVERLAPPEDWINDOW, 300, 300, 200,
                               100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(own);
    ::Window ownX = backend_->OwnXWindow(own);
    ASSERT_NE(ownX, 0u);
    auto wmName = [&] {
        XTextProperty tp{};
        std::string out;
        if (!XGetWMName(x, ownX, &tp)) return out;
        char** list = nullptr;
        int count = 0;
        if (inUtf8([&] { return Xutf8TextPropertyToTextList(x, &tp, &list, &count); }) >= 0 &&
            count > 0)
            out = list[0];
        if (list) XFreeStringList(list);
        XFree(tp.value);
        return out;
    };
    EXPECT_TRUE(Settle([&] { return wmName() == "対象外アプリの登録"; })) << wmName();
    SetWindowTextA(own, "Zephine");
    EXPECT_TRUE(Settle([&] { return wmName() == "Zephine"; })) << wmName();
    DestroyWindow(own);
}

// The exclusion dialog lists, from the z-order, the visible windows with a
// title: under every manager that is the applications, not the manager's
// check window ("Openbox"), icewm's IceTopWin or its "TaskBar".
TEST_P(BackendTest, TheRunningApplicationsAreWhatAUserRecognises) {
    Connect();
    ::Window a = s().Open("a", {"title=alpha", "geometry=100,100,300,200"});
    ::Window b = s().Open("b", {"title=beta", "geometry=300,200,300,200"});
    ASSERT_TRUE(WaitHandle(a) && WaitHandle(b));
    // The manager's own windows were there before the backend connected;
    // the two are what comes last.
    std::vector<std::string> listed;
    auto has = [&](const char* t) {
        return std::find(listed.begin(), listed.end(), t) != listed.end();
    };
    EXPECT_TRUE(Settle([&] {
        listed.clear();
        for (HWND h : zp::Core::Get().ZOrder()) {
            std::string title = TitleOf(h);
            if (!title.empty() && IsWindowVisible(h)) listed.push_back(title);
        }
        return has("alpha") && has("beta");
    }));
    for (const char* internal : {"Openbox", "IceTopWin", "TaskBar"})
        EXPECT_FALSE(has(internal)) << internal;
}

TEST_P(BackendTest, RectanglesIncludeTheFrameInRootCoordinates) {
    Connect();
    ::Window a = s().Open("a", {"geometry=200,150,320,240"});
    HWND h = WaitHandle(a);
    ASSERT_NE(h, nullptr);
    xt::Box f;
    RECT r{};
    EXPECT_TRUE(Settle([&] {
        if (!s().FrameRect(a, &f)) return false;
        GetWindowRect(h, &r);
        return r.left == f.x && r.top == f.y && r.right == f.right() && r.bottom == f.bottom();
    })) << r.left
        << "," << r.top << "," << r.right << "," << r.bottom << " vs " << f.x << "," << f.y << " "
        << f.w << "x" << f.h;
    EXPECT_GE(f.w, 320);  // the frame adds to the client, never takes away
}

TEST_P(BackendTest, ActivationFocusesRaisesAndTheZOrderFollows) {
    Connect();
    ::Window a = s().Open("a", {"geometry=100,100,300,200"});
    ::Window b = s().Open("b", {"geometry=150,150,300,200"});
    HWND ha = WaitHandle(a), hb = WaitHandle(b);
    ASSERT_TRUE(ha && hb);
    ASSERT_TRUE(SetForegroundWindow(ha));
    EXPECT_TRUE(s().WaitActive(a, xt::kGiveUpMs));
    EXPECT_TRUE(Settle([&] { return GetForegroundWindow() == ha; }));
    // a is above b now: walking down from a reaches b.
    EXPECT_TRUE(Settle([&] {
        for (HWND w = GetWindow(ha, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
            if (w == hb) return true;
        return false;
    }));
    POINT inBoth{200, 200};
    EXPECT_EQ(WindowFromPoint(inBoth), ha);
    ASSERT_TRUE(SetForegroundWindow(hb));
    EXPECT_TRUE(s().WaitActive(b, xt::kGiveUpMs));
    EXPECT_TRUE(Settle([&] { return WindowFromPoint(inBoth) == hb; }));
}

TEST_P(BackendTest, IconifiedWindowsAreMinimisedAndRestoreThroughTheManager) {
    Connect();
    ::Window a = s().Open("a", {"geometry=100,100,300,200"});
    HWND h = WaitHandle(a);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(s().Fixture("iconify\ta"), "ok");
    EXPECT_TRUE(Settle([&] { return IsIconic(h) && !IsWindowVisible(h); }));
    ShowWindow(h, SW_SHOWNORMAL);
    EXPECT_TRUE(Settle([&] { return !IsIconic(h) && IsWindowVisible(h); }));
    EXPECT_TRUE(s().WaitActive(a, xt::kGiveUpMs));
    // A panel that shows the iconified window as an icon makes it visible
    // there, where the pointer can reach it.
    ::Window b = s().Open("b", {"geometry=400,100,200,200", "icon=5,700,40,40"});
    HWND hb = WaitHandle(b);
    ASSERT_EQ(s().Fixture("iconify\tb"), "ok");
    RECT r{};
    EXPECT_TRUE(Settle([&] {
        GetWindowRect(hb, &r);
        return IsIconic(hb) && IsWindowVisible(hb) && r.left == 5 && r.top == 700;
    })) << r.left
        << "," << r.top;
}

// What a glide after a restore aims at is the place ShowWindow leaves: a
// manager that stops a while once it has mapped the frame (openbox then
// grows it out of the icon; any manager on a busy machine) must not leave
// the window where the frame stood at that moment.
TEST_P(BackendTest, ARestoreEndsWhereTheWindowIsShownThoughTheManagerStopsOnTheWay) {
    Connect();
    ::Window a = s().Open("a", {"geometry=520,60,300,220", "icon=600,500,64,64"});
    HWND h = WaitHandle(a);
    ASSERT_NE(h, nullptr);
    // Where the user sees it, once the manager has framed it.
    RECT shown{};
    ASSERT_TRUE(Settle([&] {
        xt::Box f;
        return s().FrameRect(a, &f) && GetWindowRect(h, &shown) && shown.left == f.x &&
               shown.top == f.y && shown.right == f.x + f.w && shown.bottom == f.y + f.h;
    }));
    ::Window frame = s().TopOf(a);
    ASSERT_EQ(s().Fixture("iconify\ta"), "ok");
    // Gone from the screen: openbox draws the iconify too, and says iconic
    // before it has begun.
    ASSERT_TRUE(Settle([&] { return IsIconic(h) && !s().FrameViewable(a); }));

    // The manager is stopped once it has mapped the frame and said the
    // window is shown again, for longer than ShowWindow asks a frame to
    // keep still, and well within its wait.
    Display* watch = XOpenDisplay(DisplayString(s().x()));
    ASSERT_NE(watch, nullptr);
    XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
    XSelectInput(watch, a, PropertyChangeMask);
    Atom wmState = XInternAtom(watch, "WM_STATE", False);
    XSync(watch, False);
    std::atomic<bool> done{false}, stopped{false};
    pid_t manager = s().ManagerPid();
    std::thread stopper([&] {
        // Managers set the state before mapping the frame (icewm) or after
        // (openbox): whichever comes second.
        bool mapped = false, normal = false;
        while (!done) {
            pollfd p{ConnectionNumber(watch), POLLIN, 0};
            poll(&p, 1, 10);
            while (XPending(watch) > 0) {
                XEvent ev;
                XNextEvent(watch, &ev);
                if (ev.type == MapNotify && ev.xmap.window == frame) mapped = true;
                if (ev.type == PropertyNotify && ev.xproperty.atom == wmState) normal = true;
                if (!mapped || !normal || stopped) continue;
                kill(manager, SIGSTOP);
                stopped = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                kill(manager, SIGCONT);
            }
        }
    });
    ShowWindow(h, SW_SHOWNORMAL);
    RECT r{};
    bool read = GetWindowRect(h, &r);
    done = true;
    stopper.join();
    XCloseDisplay(watch);
    EXPECT_TRUE(stopped) << "the frame was never seen mapped with the window shown";
    ASSERT_TRUE(read);
    EXPECT_EQ(r.left, shown.left);
    EXPECT_EQ(r.top, shown.top);
    EXPECT_EQ(r.right, shown.right);
    EXPECT_EQ(r.bottom, shown.bottom);
}

TEST_P(BackendTest, VanishedWindowsFailCleanlyAndHandlesAreNeverReused) {
    Connect();
    ::Window a = s().Open("a", {"geometry=100,100,300,200"});
    HWND h = WaitHandle(a);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(s().Fixture("close\ta"), "ok");
    EXPECT_TRUE(Settle([&] { return !IsWindow(h); }));
    RECT r{};
    EXPECT_FALSE(GetWindowRect(h, &r));
    EXPECT_FALSE(SetForegroundWindow(h));
    ::Window again = s().Open("a", {"geometry=100,100,300,200"});
    HWND h2 = WaitHandle(again);
    ASSERT_NE(h2, nullptr);
    EXPECT_NE(h2, h);
    // Actions on a window that has gone meanwhile, before the cache knows.
    ASSERT_EQ(s().Fixture("close\ta"), "ok");
    XSync(s().x(), False);
    SetForegroundWindow(h2);
    ShowWindow(h2, SW_MINIMIZE);
    PostMessageA(h2, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(Settle([&] { return !IsWindow(h2); }));
}

TEST_P(BackendTest, TheTaskbarIsTheWindowThatHoldsTheTray) {
    Connect();
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    if (GetParam() == "icewm" || GetParam() == "fluxbox") {
        EXPECT_TRUE(
            Settle([&] { return (tray = FindWindowA("Shell_TrayWnd", nullptr)) != nullptr; }));
        // The panel itself, on screen, not a stand-in that merely owns the
        // selection.
        RECT r{};
        EXPECT_TRUE(GetWindowRect(tray, &r));
        EXPECT_TRUE(IsWindowVisible(tray));
        EXPECT_GT(r.right - r.left, 100);
        EXPECT_GE(r.bottom - r.top, 10);
    } else {
        EXPECT_EQ(tray, nullptr);
        // trayer beside a manager without a tray: its selection owner is a
        // window parked off the screen, and its panel, a dock without a
        // strut, is what the user sees as the taskbar.
        xt::Child trayer = xt::Child::Start({"/usr/bin/trayer", "--edge", "bottom"}, s().Env());
        EXPECT_TRUE(
            Settle([&] { return (tray = FindWindowA("Shell_TrayWnd", nullptr)) != nullptr; }));
        RECT r{};
        EXPECT_TRUE(GetWindowRect(tray, &r));
        EXPECT_TRUE(IsWindowVisible(tray));
        EXPECT_GT(r.right - r.left, 100);
        EXPECT_GE(r.top, 0);
        trayer.Stop();
    }
}

// A tray whose panel comes up a moment after its selection is owned, as a
// window manager starting with the session does it: a child process of the
// test owns the selection with a hidden window, and maps a dock panel once
// told to.
// A desktop of its own: the panel comes and goes with the test.
class LatePanelTest : public BackendTest {
  protected:
    void SetUp() override {
        own_ = std::make_unique<xt::Session>(GetParam());
        session_ = own_.get();
        XT_REQUIRE_SESSION(*session_);
    }
    void TearDown() override {
        BackendTest::TearDown();
        own_.reset();
    }
    std::unique_ptr<xt::Session> own_;
};

TEST_P(LatePanelTest, AProgramStartedBeforeThePanelWaitsForIt) {
    std::string display = DisplayString(s().x());
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Display* d = XOpenDisplay(display.c_str());
        if (!d) _exit(1);
        ::Window root = DefaultRootWindow(d);
        ::Window owner = XCreateSimpleWindow(d, root, -100, -100, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False), owner, CurrentTime);
        XSync(d, False);
        char c = 1;
        if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(1);
        ::Window panel = XCreateSimpleWindow(d, root, 0, 700, 400, 30, 0, 0, 0);
        Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(d, panel, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dock), 1);
        XMapWindow(d, panel);
        XSync(d, False);
        for (;;) pause();
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    std::string error;
    backend_ = zp::x11::X11Backend::Open(display.c_str(), "backend_test", &error);
    ASSERT_TRUE(backend_) << error;
    zp::Core::Get().Reset(backend_.get());
    ASSERT_EQ(write(go[1], &c, 1), 1);
    backend_->AwaitTaskbar(xt::kGiveUpMs);
    backend_->Publish();
    // Found at once, with no further event taken in: as the program's one look.
    EXPECT_NE(FindWindowA("Shell_TrayWnd", nullptr), nullptr);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

// The user moves on just as the manager brings the window before forward:
// its change of the active window reaches us with the pointer's answer. The
// tick must see that window in front, not the one before it, or with the
// pointer on the window it takes to be in front it would do nothing until
// the pointer moved again.
TEST_P(BackendTest, TheForegroundIsAsNewAsThePointerAnswer) {
    Connect();
    ::Window a = s().Open("a", {"geometry=100,100,300,200"});
    ::Window b = s().Open("b", {"geometry=500,100,300,200"});
    HWND ha = WaitHandle(a), hb = WaitHandle(b);
    ASSERT_TRUE(ha && hb);
    ASSERT_TRUE(SetForegroundWindow(hb));
    ASSERT_TRUE(Settle([&] { return GetForegroundWindow() == hb; }));
    backend_->Pump();
    // The manager activates a, as it does on the program's request; the
    // backend takes no event in meanwhile.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = a;
    ev.xclient.message_type = s().Intern("_NET_ACTIVE_WINDOW");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;
    XSendEvent(s().x(), DefaultRootWindow(s().x()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(s().x(), False);
    ASSERT_TRUE(s().WaitActive(a, xt::kGiveUpMs));
    s().MovePointer(650, 200);  // onto b
    usleep(5000);               // past the look a tick's questions share
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 650);
    EXPECT_EQ(GetForegroundWindow(), ha) << "the foreground is older than the pointer";
}

// What happened before the tick's pointer query is in its answer: a window
// that opened meanwhile (its events still unread when the tick asks) costs
// no second query later in the tick, and a move after the query does.
TEST_P(BackendTest, OnlyWhatComesAfterThePointerQueryAsksAgain) {
    Connect();
    ::Window a = s().Open("a", {"geometry=100,100,300,200"});
    ASSERT_TRUE(WaitHandle(a));
    s().MovePointer(150, 150);
    EXPECT_TRUE(Settle([&] {
        POINT p{};
        GetCursorPos(&p);
        return p.x == 150 && p.y == 150;
    }));
    backend_->Pump();
    ::Window b = s().Open("b", {"geometry=500,100,300,200"});
    ASSERT_NE(b, 0u);
    uint64_t before = backend_->stats().roundTrips;
    uint64_t again = backend_->stats().pointerRequeries;
    uint64_t caughtUp = backend_->stats().catchUpTrips;
    POINT p{};
    GetCursorPos(&p);
    // Past the one look a tick's questions share (2 ms of the backend's
    // clock), so the next looks again.
    usleep(5000);
    GetCursorPos(&p);
    // b's own events are in the first answer. The manager's (a frame mapped
    // or raised under the pointer) may come after it, when the manager gets
    // to them, and each batch of those rightly asks again: that is the only
    // second question. The manager's activation of b, when it comes with an
    // answer, is read then, so that the foreground is as new as the pointer.
    uint64_t late = backend_->stats().pointerRequeries - again;
    uint64_t catchUp = backend_->stats().catchUpTrips - caughtUp;
    EXPECT_LE(catchUp, 2u) << "an activation read more than once per answer";
    EXPECT_EQ(backend_->stats().roundTrips, before + 1 + late + catchUp);
    EXPECT_EQ(p.x, 150);
    uint64_t rest = backend_->stats().roundTrips;
    caughtUp = backend_->stats().catchUpTrips;
    s().MovePointer(160, 170);
    // The server has sent the motion's event by the time the mover's sync
    // is answered; the backend's next look after 2 ms finds it. A manager
    // slow to activate b (fluxbox) may do it only now, which is read then.
    usleep(5000);
    GetCursorPos(&p);
    catchUp = backend_->stats().catchUpTrips - caughtUp;
    EXPECT_LE(catchUp, 1u) << "an activation read more than once per answer";
    EXPECT_EQ(backend_->stats().roundTrips, rest + 1 + catchUp);
    EXPECT_EQ(p.x, 160);
    EXPECT_EQ(p.y, 170);
}

TEST_P(BackendTest, ATickAtRestAsksOnlyForThePointerAndWarpsAreSeen) {
    Connect();
    ::Window a = s().Open("a", {"geometry=100,100,300,200"});
    ::Window b = s().Open("b", {"geometry=500,100,300,200"});
    ASSERT_TRUE(WaitHandle(a) && WaitHandle(b));
    s().MovePointer(150, 150);
    EXPECT_TRUE(Settle([&] {
        POINT p{};
        GetCursorPos(&p);
        return p.x == 150 && p.y == 150;
    }));
    backend_->Pump();
    // A title is read when first asked for after it changed, then kept.
    char title[100];
    GetWindowTextA(GetForegroundWindow(), title, sizeof title);
    // Each tick, what the poll asks: one pointer query and nothing else,
    // however often the tick asks. That holds for a tick to which nothing
    // came. Events taken in as the tick begins, or seen arriving while it
    // runs (the manager's, for a frame it mapped or a property it set on a
    // new window a moment ago), rightly make it read what they say changed:
    // the pointer again only for those that say it may have moved; for
    // anything else at most two reads an event: the property it names, and
    // the title of a window it brought to the front, asked for the first
    // time. When they come is the machine's timing, so ticks are taken
    // until five have passed with nothing coming, each held to one
    // question; a desktop that never falls quiet fails.
    int quiet = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(xt::kGiveUpMs);
    for (int tick = 0; quiet < 5 && std::chrono::steady_clock::now() < end; ++tick) {
        zp::x11::Stats was = backend_->stats();
        backend_->Pump();
        for (int i = 0; i < 10; ++i) {
            POINT p{};
            GetCursorPos(&p);
            GetKeyState(VK_LBUTTON);
            GetAsyncKeyState(VK_LBUTTON);
            GetKeyState(VK_CAPITAL);
            HWND fg = GetForegroundWindow();
            char buf[100];
            GetWindowTextA(fg, buf, sizeof buf);
            GetClassNameA(WindowFromPoint(p), buf, sizeof buf);
        }
        const zp::x11::Stats& now = backend_->stats();
        uint64_t trips = now.roundTrips - was.roundTrips;
        uint64_t queries = now.pointerQueries - was.pointerQueries;
        uint64_t arrived =
            now.eventsSeenWaiting - was.eventsSeenWaiting + now.eventsHandled - was.eventsHandled;
        uint64_t again = now.pointerRequeries - was.pointerRequeries;
        if (arrived == 0) {
            ++quiet;
            EXPECT_EQ(trips, 1u) << "tick " << tick << ", nothing arrived";
            EXPECT_EQ(queries, 1u) << "tick " << tick << ", nothing arrived";
        } else {
            EXPECT_EQ(queries, 1 + again) << "tick " << tick;
            EXPECT_LE(trips, queries + 2 * arrived)
                << "tick " << tick << ", " << arrived << " arrived";
        }
    }
    EXPECT_EQ(quiet, 5) << "the desktop never fell quiet";
    // Our own warp is known without asking.
    backend_->Pump();
    uint64_t before = backend_->stats().roundTrips;
    SetCursorPos(160, 170);
    POINT warped{};
    GetCursorPos(&warped);
    EXPECT_EQ(warped.x, 160);
    EXPECT_EQ(backend_->stats().roundTrips, before);
    // A user's motion (raw events), another program's warp across windows
    // and one within a window (no event at all) are all seen at the next
    // tick.
    s().MovePointer(600, 150);
    EXPECT_TRUE(Settle([&] {
        POINT p{};
        GetCursorPos(&p);
        return p.x == 600;
    }));
    for (POINT to : {POINT{200, 160}, POINT{210, 190}}) {
        XWarpPointer(s().x(), 0, DefaultRootWindow(s().x()), 0, 0, 0, 0, to.x, to.y);
        XSync(s().x(), False);
        backend_->Pump();
        POINT p{};
        GetCursorPos(&p);
        EXPECT_EQ(p.x, to.x);
        EXPECT_EQ(p.y, to.y);
    }
}

TEST_P(BackendTest, ButtonAndCapsLockStates) {
    Connect();
    Display* x = s().x();
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XSync(x, False);
    EXPECT_TRUE(
        Settle([] { return GetKeyState(VK_LBUTTON) < 0 && GetAsyncKeyState(VK_LBUTTON) < 0; }));
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
    EXPECT_TRUE(Settle([] { return GetKeyState(VK_LBUTTON) >= 0; }));

    KeyCode caps = XKeysymToKeycode(x, XK_Caps_Lock);
    bool was = (GetKeyState(VK_CAPITAL) & 1) != 0;
    XTestFakeKeyEvent(x, caps, True, CurrentTime);
    XSync(x, False);
    EXPECT_TRUE(Settle([&] { return GetKeyState(VK_CAPITAL) < 0; }));
    XTestFakeKeyEvent(x, caps, False, CurrentTime);
    XSync(x, False);
    EXPECT_TRUE(Settle([&] {
        SHORT k = GetKeyState(VK_CAPITAL);
        return k >= 0 && ((k & 1) != 0) != was;
    }));
    // Leave it as found.
    XTestFakeKeyEvent(x, caps, True, CurrentTime);
    XTestFakeKeyEvent(x, caps, False, CurrentTime);
    XSync(x, False);
}

const std::vector<std::string> kManagers = {"openbox", "icewm", "fluxbox"};

INSTANTIATE_TEST_SUITE_P(WindowManagers, BackendTest, ::testing::ValuesIn(kManagers),
                         [](const auto& info) { return info.param; });

// Under the managers without a tray of their own.
std::vector<std::string> TraylessManagers() {
    std::vector<std::string> out;
    for (const std::string& name : kManagers)
        if (!xt::FindManager(name)->tray) out.push_back(name);
    return out;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, LatePanelTest, ::testing::ValuesIn(TraylessManagers()),
                         [](const auto& info) { return info.param; });

// With no window manager there is nobody to ask: the backend focuses and
// raises the window itself, and the windows stand for themselves.
class NoManagerTest : public BackendTest {};

TEST_P(NoManagerTest, ActivationFocusesAndRaisesDirectly) {
    Connect();
    ::Window a = s().Open("a", {"geometry=100,100,300,200"});
    ::Window b = s().Open("b", {"geometry=150,150,300,200"});
    HWND ha = WaitHandle(a), hb = WaitHandle(b);
    ASSERT_TRUE(ha && hb);
    RECT r{};
    GetWindowRect(ha, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 400);
    POINT inBoth{200, 200};
    EXPECT_EQ(WindowFromPoint(inBoth), hb);
    ASSERT_TRUE(SetForegroundWindow(ha));
    EXPECT_TRUE(s().WaitActive(a, xt::kGiveUpMs));
    EXPECT_TRUE(
        Settle([&] { return GetForegroundWindow() == ha && WindowFromPoint(inBoth) == ha; }));
}

std::vector<POINT> hookedMoves;

LRESULT CALLBACK RecordMove(int code, WPARAM wParam, LPARAM lParam) {
    hookedMoves.push_back(reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->pt);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The watch on the pointer is the backend's own, read only by its wait: a
// move reaches the hook through it, where it went, with no tick involved.
TEST_P(NoManagerTest, AMouseHookHearsTheUsersMovesThroughTheWait) {
    Connect();
    hookedMoves.clear();
    HHOOK hook = SetWindowsHookExA(WH_MOUSE_LL, RecordMove, nullptr, 0);
    ASSERT_NE(hook, nullptr);
    XTestFakeMotionEvent(s().x(), -1, 321, 234, CurrentTime);
    XSync(s().x(), False);
    EXPECT_TRUE(xt::PollUntil(
        [&] {
            backend_->Wait(backend_->Now() + 50);
            MSG m;
            PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
            return !hookedMoves.empty() && hookedMoves.back().x == 321 &&
                   hookedMoves.back().y == 234;
        },
        xt::kGiveUpMs));
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
}

INSTANTIATE_TEST_SUITE_P(NoWindowManager, NoManagerTest, ::testing::Values(""),
                         [](const auto&) { return std::string("none"); });

// A window decorated by the client itself (GTK) draws its shadow inside its
// own window and says how wide in _GTK_FRAME_EXTENTS: the user sees the
// window without it.
TEST_P(NoManagerTest, AClientDecoratedWindowIsSeenWithoutItsShadow) {
    Connect();
    ::Window a = s().Open("a", {"geometry=100,100,300,200"});
    HWND h = WaitHandle(a);
    ASSERT_TRUE(h);
    long shadow[4] = {10, 12, 5, 15};  // left, right, top, bottom
    XChangeProperty(s().x(), a, XInternAtom(s().x(), "_GTK_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(shadow), 4);
    XSync(s().x(), False);
    RECT r{};
    EXPECT_TRUE(Settle([&] {
        GetWindowRect(h, &r);
        return r.left == 110 && r.top == 105 && r.right == 400 - 12 && r.bottom == 300 - 15;
    })) << r.left
        << "," << r.top << "," << r.right << "," << r.bottom;
}

// metacity's frame window holds invisible borders to grab for resizing, so
// the frame is larger than what the user sees; the rectangle is the
// client's with the decorations _NET_FRAME_EXTENTS names.
class FrameExtentsTest : public BackendTest {};

TEST_P(FrameExtentsTest, RectanglesAreTheVisibleWindow) {
    Connect();
    Display* x = s().x();
    ::Window a = s().Open("a", {"geometry=200,150,320,240"});
    HWND h = WaitHandle(a);
    ASSERT_TRUE(h);
    Atom extentsAtom = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
    auto visible = [&](RECT* out) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, a, extentsAtom, 0, 4, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) != Success ||
            n != 4) {
            if (data) XFree(data);
            return false;
        }
        long e[4];
        std::memcpy(e, data, sizeof e);
        XFree(data);
        int cx = 0, cy = 0;
        ::Window child = 0;
        XWindowAttributes wa;
        if (!XTranslateCoordinates(x, a, DefaultRootWindow(x), 0, 0, &cx, &cy, &child) ||
            !XGetWindowAttributes(x, a, &wa))
            return false;
        *out = RECT{LONG(cx - e[0]), LONG(cy - e[2]), LONG(cx + wa.width + e[1]),
                    LONG(cy + wa.height + e[3])};
        return true;
    };
    RECT want{}, got{};
    EXPECT_TRUE(Settle([&] {
        GetWindowRect(h, &got);
        return visible(&want) && std::memcmp(&want, &got, sizeof got) == 0;
    })) << got.left
        << "," << got.top << "," << got.right << "," << got.bottom << " vs " << want.left << ","
        << want.top << "," << want.right << "," << want.bottom;
    xt::Box frame;
    ASSERT_TRUE(s().FrameRect(a, &frame));
    EXPECT_LE(got.right - got.left, frame.w) << "never wider than the frame window";
    // Moved and resized, it stays what the user sees.
    XMoveResizeWindow(x, a, 260, 180, 300, 220);
    XSync(x, False);
    EXPECT_TRUE(Settle([&] {
        GetWindowRect(h, &got);
        return visible(&want) && std::memcmp(&want, &got, sizeof got) == 0 &&
               got.right - got.left < 320;
    })) << got.left
        << "," << got.top << "," << got.right << "," << got.bottom;
}

INSTANTIATE_TEST_SUITE_P(InvisibleBorders, FrameExtentsTest, ::testing::Values("metacity"),
                         [](const auto& info) { return info.param; });

}  // namespace
