// Window records: the z-order, WindowFromPoint, the destroy cascade, and
// handles that are never given out twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/core/clock_backend.h"

namespace core_test {
namespace {

using Names = std::vector<std::string>;

// Makes a window record through the core alone, with no recording procedure behind it, so z-order
// and hit tests run without messages of their own. With a parent the window becomes a child and
// stays out of the top-level order.
HWND Foreign(const char* title, RECT r, HWND parent = nullptr,
             DWORD style = WS_VISIBLE | WS_OVERLAPPEDWINDOW) {
    zp::ForeignSpec f;
    f.cls = "Other";
    f.title = title;
    f.rect = r;
    f.parent = parent;
    f.style = style;
    return zp::Core::Get().ForeignCreate(f);
}

// The top-level windows from the top, as GetWindow walks them; the walk up
// from the bottom must meet the same windows.
Names WalkDown() {
    Names down, up;
    const auto& z = zp::Core::Get().ZOrder();
    if (z.empty()) return down;
    // The walk down starts from the bottom window and the walk up from the top one, so
    // GW_HWNDFIRST and GW_HWNDLAST have to cross the whole order to get it right. Inserting at the
    // front turns the upward walk round for the comparison.
    for (HWND h = GetWindow(z.back(), GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT))
        down.push_back(Title(h));
    for (HWND h = GetWindow(z.front(), GW_HWNDLAST); h; h = GetWindow(h, GW_HWNDPREV))
        up.insert(up.begin(), Title(h));
    EXPECT_EQ(down, up);
    return down;
}

class WindowTest : public ::testing::Test {
  protected:
    ClockBackend clock;
};

struct ZRow {
    const char* name;
    std::function<void(std::map<std::string, HWND>&)> change;
    Names order;
};

TEST_F(WindowTest, TheZOrderFollowsRaiseLowerPlaceSetAndActivation) {
    zp::Core& c = zp::Core::Get();
    const ZRow rows[] = {
        {"a new window goes on top", [](auto&) {}, {"c", "b", "a"}},
        {"raised to the top", [&](auto& w) { c.Raise(w["a"]); }, {"a", "c", "b"}},
        {"lowered to the bottom", [&](auto& w) { c.Lower(w["c"]); }, {"b", "a", "c"}},
        {"placed below another",
         [&](auto& w) {
             // From c, b, a, putting c below a gives b, a, c. Placing b below itself must then
             // change nothing, and above all must not drop it from the order.
             c.PlaceBelow(w["c"], w["a"]);
             c.PlaceBelow(w["b"], w["b"]);  // below itself: stays
         },
         {"b", "a", "c"}},
        {"a new order keeps the windows left out at the bottom and drops what is no top-level "
         "window",
         [&](auto& w) {
             HWND child = Foreign("k", RECT{0, 0, 5, 5}, w["a"]);
             HWND gone = Foreign("gone", RECT{0, 0, 5, 5});
             c.ForeignDestroy(gone);
             // The list names b twice, a child and a destroyed window, and leaves c out. The first
             // b counts, the child and the gone window are skipped, and c is added at the bottom,
             // which gives b, a, c.
             c.SetZOrder({w["b"], child, gone, w["a"], w["b"]});
         },
         {"b", "a", "c"}},
        {"a window that goes leaves the order",
         [&](auto& w) { c.ForeignDestroy(w["b"]); },
         {"c", "a"}},
        {"our window comes on top when it is shown and activated",
         [&](auto&) {
             HWND own = MakeRecorder("own", RECT{0, 0, 50, 50}, nullptr, 0);
             // The window is created hidden and sent to the bottom first, so its place on top can
             // only come from being shown and activated.
             c.Lower(own);
             ShowWindow(own, SW_SHOW);
         },
         {"own", "c", "b", "a"}},
    };
    for (const ZRow& r : rows) {
        SCOPED_TRACE(r.name);
        c.Reset(&clock);
        std::map<std::string, HWND> w;
        // Creation order is a, b, c and a new window goes on top, so each change starts from c, b,
        // a.
        for (const char* n : {"a", "b", "c"}) w[n] = Foreign(n, RECT{0, 0, 100, 100});
        r.change(w);
        EXPECT_EQ(WalkDown(), r.order);
        EXPECT_EQ(GetWindow(c.ZOrder().front(), GW_HWNDPREV), nullptr);
        EXPECT_EQ(GetWindow(c.ZOrder().back(), GW_HWNDNEXT), nullptr);
    }
}

// Rectangles are screen coordinates, for children too: (112, 112) finds "child" inside "front".
// "hidden" lies above "back" at (10, 10) and is passed over, and (170, 170) on the disabled child
// gives its parent. Right and bottom edges are outside: (199, 199) is still "front", (200, 200) is
// "back".
TEST_F(WindowTest, WindowFromPointTakesTheTopmostVisibleAndStopsAtADisabledChild) {
    Foreign("back", RECT{0, 0, 300, 300});
    HWND front = Foreign("front", RECT{100, 100, 200, 200});
    Foreign("hidden", RECT{0, 0, 50, 50}, nullptr, WS_OVERLAPPEDWINDOW);
    Foreign("child", RECT{110, 110, 150, 150}, front);
    Foreign("disabled", RECT{160, 160, 190, 190}, front, WS_VISIBLE | WS_DISABLED);
    Foreign("under", RECT{120, 120, 140, 140}, front);  // a child on top of "child"
    const struct {
        POINT p;
        const char* found;
    } rows[] = {
        {{10, 10}, "back"},    {{100, 100}, "front"}, {{125, 125}, "under"}, {{112, 112}, "child"},
        {{170, 170}, "front"}, {{199, 199}, "front"}, {{200, 200}, "back"},  {{400, 400}, "(none)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.p.x) + "," + std::to_string(r.p.y));
        EXPECT_EQ(Title(WindowFromPoint(r.p)), r.found);
    }
}

TEST_F(WindowTest, DestroyingAWindowTakesItsChildrenAndOwnedWindowsEachOnceInOrder) {
    HWND o = MakeRecorder("O", RECT{0, 0, 300, 300});
    HWND ch = MakeRecorder("C", RECT{0, 0, 100, 100}, o);
    HWND g = MakeRecorder("G", RECT{0, 0, 50, 50}, ch);
    HWND c2 = MakeRecorder("C2", RECT{100, 0, 200, 100}, o);
    // For a WS_POPUP window the parent argument names the owner, so W is a top-level window that O
    // owns, not a child of O. The cascade has to reach it by ownership, and then WC as W's child.
    HWND w = CreateWindowExA(0, RecordingClass(), "W", WS_POPUP | WS_VISIBLE, 10, 10, 80, 80, o,
                             nullptr, nullptr, nullptr);
    HWND wc = MakeRecorder("WC", RECT{0, 0, 20, 20}, w);
    ASSERT_EQ(GetWindow(w, GW_OWNER), o);
    // The timer sits on a grandchild and the capture on a child, so both are released only if the
    // cascade cleans up after the windows it takes along, not just after O.
    SetTimer(g, 1, 100, nullptr);
    SetCapture(c2);
    SeenLog().clear();
    ASSERT_TRUE(DestroyWindow(o));

    std::vector<Seen> log = Only({WM_DESTROY, WM_NCDESTROY});
    // Gives a message's position in the log and checks that it was logged exactly once. It uses
    // EXPECT because gtest's ASSERT macros can't be used in a function that returns a value; a
    // missing message yields the end position, which can still be compared.
    auto at = [&](const char* name, UINT msg) {
        auto it = std::find(log.begin(), log.end(), Seen{name, msg});
        EXPECT_NE(it, log.end()) << name << " missed " << msg;
        EXPECT_EQ(std::count(log.begin(), log.end(), Seen{name, msg}), 1) << name << " " << msg;
        return it - log.begin();
    };
    // Each window's WM_DESTROY comes before anything of what it holds or
    // owns, and its WM_NCDESTROY after all of it.
    const std::map<std::string, Names> below = {
        {"O", {"C", "G", "C2", "W", "WC"}}, {"C", {"G"}}, {"W", {"WC"}}};
    for (const auto& [up, downs] : below)
        for (const std::string& down : downs) {
            SCOPED_TRACE(up + " above " + down);
            EXPECT_LT(at(up.c_str(), WM_DESTROY), at(down.c_str(), WM_DESTROY));
            EXPECT_LT(at(down.c_str(), WM_NCDESTROY), at(up.c_str(), WM_NCDESTROY));
        }
    // Six windows with two messages each make 12, so no other window's destruction may be in the
    // log.
    EXPECT_EQ(log.size(), 12u);
    for (HWND h : {o, ch, g, c2, w, wc}) EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(zp::Core::Get().timers.empty());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(zp::Core::Get().ZOrder().empty());
}

// Other was created after O and lies above it, so falling back on the z-order would activate
// Other. Expecting O shows that ownership decides.
TEST_F(WindowTest, TheActiveWindowGoingHandsActivationToItsOwner) {
    HWND o = MakeRecorder("O", RECT{0, 0, 300, 300});
    HWND other = MakeRecorder("Other", RECT{0, 0, 300, 300});
    HWND w = CreateWindowExA(0, RecordingClass(), "W", WS_POPUP | WS_VISIBLE, 10, 10, 80, 80, o,
                             nullptr, nullptr, nullptr);
    ASSERT_EQ(GetActiveWindow(), w);
    ASSERT_EQ(zp::Core::Get().ZOrder().front(), w);
    DestroyWindow(w);
    EXPECT_EQ(GetActiveWindow(), o) << "not the topmost other window, " << other;
    EXPECT_EQ(GetForegroundWindow(), o);
}

TEST_F(WindowTest, HandlesAreNeverGivenOutTwiceAndAGoneOneFailsEveryCall) {
    std::set<uintptr_t> seen;
    // Windows, timer ids and menus go into one set, so a number may not come back even as another
    // kind of handle.
    auto fresh = [&](const void* h) {
        EXPECT_NE(h, nullptr);
        EXPECT_TRUE(seen.insert(uintptr_t(h)).second) << "handle " << h << " given out again";
    };
    HWND keeper = MakeRecorder("keeper", RECT{0, 0, 10, 10}, nullptr, WS_OVERLAPPEDWINDOW);
    fresh(keeper);
    HWND gone = nullptr;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 20; ++i) {
            // Odd rounds make a child of keeper and even ones a top-level window, so both kinds
            // are created and destroyed. The timers are left running, and Reset drops their
            // records.
            HWND h = MakeRecorder("w", RECT{0, 0, 10, 10}, i % 2 ? keeper : nullptr);
            fresh(h);
            fresh(reinterpret_cast<void*>(SetTimer(nullptr, 0, 100, nullptr)));
            DestroyWindow(h);
            gone = h;
        }
        fresh(GetSystemMenu(keeper, FALSE));
        // A new desktop starts over with every record, but not with the numbers.
        zp::Core::Get().Reset(&clock);
        keeper = MakeRecorder("keeper", RECT{0, 0, 10, 10}, nullptr, WS_OVERLAPPEDWINDOW);
        fresh(keeper);
    }

    SetCapture(gone);
    // The buffer starts non-empty so that the GetWindowTextA row can tell a cleared buffer from an
    // untouched one. The calls run in row order while the table is being built; the loop below
    // only reports them.
    char buf[8] = "x";
    RECT r{};
    const struct {
        const char* call;
        bool failed;
    } stale[] = {
        {"IsWindow", !IsWindow(gone)},
        {"GetWindowRect", !GetWindowRect(gone, &r)},
        {"GetWindowTextA", GetWindowTextA(gone, buf, sizeof buf) == 0 && buf[0] == '\0'},
        {"GetClassNameA", GetClassNameA(gone, buf, sizeof buf) == 0},
        {"SendMessageA", SendMessageA(gone, WM_GETTEXTLENGTH, 0, 0) == 0},
        {"PostMessageA", !PostMessageA(gone, WM_USER, 0, 0)},
        {"ShowWindow", !ShowWindow(gone, SW_SHOW)},
        {"EnableWindow", !EnableWindow(gone, TRUE)},
        {"SetFocus", SetFocus(gone) == nullptr},
        {"SetForegroundWindow", !SetForegroundWindow(gone)},
        {"SetCapture", GetCapture() == nullptr},
        {"SetTimer", SetTimer(gone, 1, 100, nullptr) == 0},
        {"GetParent", GetParent(gone) == nullptr},
        {"GetWindow", GetWindow(gone, GW_HWNDNEXT) == nullptr},
        {"IsWindowVisible", !IsWindowVisible(gone)},
        {"DestroyWindow", !DestroyWindow(gone)},
        {"CreateWindowExA as its child",
         CreateWindowExA(0, RecordingClass(), "c", WS_CHILD, 0, 0, 5, 5, gone, nullptr, nullptr,
                         nullptr) == nullptr},
    };
    for (const auto& s : stale) EXPECT_TRUE(s.failed) << s.call << " with a gone handle";
}

}  // namespace
}  // namespace core_test
