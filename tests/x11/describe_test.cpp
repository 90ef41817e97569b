// What another program's X window becomes to the program, decided from the
// facts the cache holds: no X server is involved.
#include "platform/x11/describe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zp::x11;

// A frame at (10, 20), 300 x 200 inside a 1 px border, holding a client.
Top Frame(bool mapped = true) {
    // The geometry follows X: x and y are the outer corner of the border, while width and height
    // leave the border out. The distinct ids (0x100 here, 0x200 for the client, 0x300 for an owner
    // below) keep one from passing for another.
    Top t;
    t.xid = 0x100;
    t.mapped = mapped;
    t.x = 10;
    t.y = 20;
    t.width = 300;
    t.height = 200;
    t.border = 1;
    t.client = 0x200;
    return t;
}

// An unframed override-redirect window, as a menu of xterm's.
Top Bare(bool mapped = true) {
    // Built on Frame so that position, size and mapping agree; what differs is the redirect flag,
    // the missing client and the border. Losing the 1 px border is why the two expected rectangles
    // differ by 2 at the right and bottom.
    Top t = Frame(mapped);
    t.overrideRedirect = true;
    t.client = 0;
    t.border = 0;
    return t;
}

// An ordinary client with a class. kinds is a set of bits, so rows can combine types, as kKindDock
// | kKindMenu does. Fields not set here keep their defaults, and tests switch on one fact at a
// time from there.
ClientFacts App(unsigned kinds = 0) {
    ClientFacts f;
    f.wmClass = "Editor";
    f.hasClass = true;
    f.kinds = kinds;
    return f;
}

// Right and bottom are exclusive and count the border on both sides: 10 + 300 + 2 * 1 = 312 and 20
// + 200 + 2 * 1 = 222.
constexpr RECT kFrameRect{10, 20, 312, 222};
constexpr RECT kBareRect{10, 20, 310, 220};
// Shares no edge with kFrameRect, so a result that mixes the two rectangles fails the comparison.
constexpr RECT kIcon{0, 740, 48, 768};
// Starts at 0,0, so its right and bottom also serve as the screen's width and height in the loops
// below.
constexpr RECT kScreen{0, 0, 1024, 768};
constexpr DWORD kApp = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

// RECT is a plain C struct with no operator==, so EXPECT_EQ can't compare two of them.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(X11Describe, ClassStyleAndRectangleFromTheFacts) {
    ClientFacts iconified = App();
    iconified.iconic = true;
    iconified.hasIconGeometry = true;
    iconified.iconGeometry = kIcon;
    // Copied from iconified, so iconGeometry still holds kIcon although its flag is cleared below.
    // The row expects kFrameRect: the flag decides, not the leftover rectangle.
    ClientFacts hidden = iconified;
    hidden.iconic = false;
    hidden.hidden = true;
    hidden.hasIconGeometry = false;
    // No class and no type. An unframed window with these facts is expected disabled, and so are
    // its variants with kKindOther or with a class; kKindMenu alone turns it into an open menu,
    // "#32768" over the whole screen.
    ClientFacts bareUntyped = App();
    bareUntyped.hasClass = false;
    bareUntyped.wmClass.clear();
    ClientFacts bareTyped = bareUntyped;
    bareTyped.kinds = kKindOther;
    ClientFacts bareMenu = bareUntyped;
    bareMenu.kinds = kKindMenu;
    ClientFacts transientDialog = App(kKindDialog);
    // Having an owner is what takes WS_EX_DLGMODALFRAME away from a dialog. The id must also come
    // back as ownerX, which the loop checks.
    transientDialog.transientFor = 0x300;

    struct Row {
        const char* what;
        ClientFacts facts;
        Top top;
        bool hasTop;
        // Holding the tray outranks the class and the menu types, but not a dock's disabled state:
        // the dock and menu row expects Shell_TrayWnd with WS_DISABLED. A bare panel with the
        // tray, on the other hand, escapes the WS_DISABLED that other bare windows get.
        bool holdsTray;
        const char* cls;
        DWORD style;
        DWORD exStyle;
        RECT rect;
        // Points at a local of this test, which has to be declared before the table and outlive
        // the loop. Rows that leave out the last two fields get no icon.
        const Top* icon = nullptr;  // the root child showing its WM_STATE icon
        bool isIcon = false;        // it is another client's WM_STATE icon
    };
    // An icon on the root, as twm shows a minimised window.
    Top rootIcon = Bare();
    // With the redirect flag off, the icon row expects WS_OVERLAPPEDWINDOW rather than WS_POPUP.
    // The border stays 0 from Bare, so the icon ends at 900 + 64 = 964 and 700 + 40 = 740.
    rootIcon.overrideRedirect = false;
    rootIcon.x = 900;
    rootIcon.y = 700;
    rootIcon.width = 64;
    rootIcon.height = 40;
    Top hiddenIcon = rootIcon;
    // Same place, but unmapped: having an icon window isn't enough. Its row loses WS_VISIBLE and
    // falls back to the frame's rectangle.
    hiddenIcon.mapped = false;
    ClientFacts iconicOnly = App();
    iconicOnly.iconic = true;
    // A minimised window keeps WS_VISIBLE as long as something on screen stands for it: icon
    // geometry from a panel, a mapped icon on the root, or its own frame if still mapped.
    // Otherwise WS_MINIMIZE stands without WS_VISIBLE and the rectangle is the frame's. Styles are
    // compared whole, so an extra bit fails a row too.
    const Row rows[] = {
        {"a framed window: the frame's outer rectangle", App(), Frame(), true, false, "Editor",
         kApp, 0, kFrameRect},
        {"unmapped: not visible", App(), Frame(false), true, false, "Editor", WS_OVERLAPPEDWINDOW,
         0, kFrameRect},
        {"iconified with an icon on a panel: the icon stands for it", iconified, Frame(false), true,
         false, "Editor", kApp | WS_MINIMIZE, 0, kIcon},
        {"iconified but still mapped: the frame stays", iconified, Frame(), true, false, "Editor",
         kApp | WS_MINIMIZE, 0, kFrameRect},
        {"hidden without an icon: minimised and off screen", hidden, Frame(false), true, false,
         "Editor", WS_OVERLAPPEDWINDOW | WS_MINIMIZE, 0, kFrameRect},
        {"the panel that holds the tray, whatever it declares", App(kKindDock | kKindMenu), Frame(),
         true, true, "Shell_TrayWnd", kApp | WS_DISABLED, 0, kFrameRect},
        // Open menus stand over the whole screen: under the pointer wherever
        // it goes, so focus stays while they hold the keyboard.
        {"an open popup menu", App(kKindPopupMenu), Bare(), true, false, "#32768",
         WS_POPUP | WS_VISIBLE, 0, kScreen},
        {"an open drop-down menu", App(kKindDropdownMenu), Bare(), true, false, "#32768",
         WS_POPUP | WS_VISIBLE, 0, kScreen},
        {"an open combo list", App(kKindCombo), Bare(), true, false, "ComboLBox",
         WS_POPUP | WS_VISIBLE, 0, kScreen},
        {"a closed popup menu keeps its place, hidden", App(kKindPopupMenu), Bare(false), true,
         false, "#32768", WS_POPUP, 0, kBareRect},
        {"an open menu of the plain MENU type, classless (chromium's)", bareMenu, Bare(), true,
         false, "#32768", WS_POPUP | WS_VISIBLE, 0, kScreen},
        {"a torn-off menu the manager frames is an ordinary window", App(kKindMenu), Frame(), true,
         false, "Editor", kApp, 0, kFrameRect},
        {"a popup menu the manager frames is a menu in its own place", App(kKindPopupMenu), Frame(),
         true, false, "#32768", kApp, 0, kFrameRect},
        {"the desktop covers the screen", App(kKindDesktop), Frame(), true, false, "SysListView32",
         kApp, 0, kScreen},
        // (While a menu's client holds a grab, the tick sees no movement.)
        {"a bare override-redirect window is a tooltip or a widget: never a target", bareUntyped,
         Bare(), true, false, "", WS_POPUP | WS_VISIBLE | WS_DISABLED, 0, kBareRect},
        {"an override-redirect window of another type is no menu", bareTyped, Bare(), true, false,
         "", WS_POPUP | WS_VISIBLE | WS_DISABLED, 0, kBareRect},
        {"nor is one with a class", App(), Bare(), true, false, "Editor",
         WS_POPUP | WS_VISIBLE | WS_DISABLED, 0, kBareRect},
        {"a bare panel with the tray stays the taskbar", bareUntyped, Bare(), true, true,
         "Shell_TrayWnd", WS_POPUP | WS_VISIBLE, 0, kBareRect},
        {"an unowned dialog has a modal frame", App(kKindDialog), Frame(), true, false, "Editor",
         kApp, WS_EX_DLGMODALFRAME, kFrameRect},
        {"an owned dialog has none", transientDialog, Frame(), true, false, "Editor", kApp, 0,
         kFrameRect},
        {"a dock takes no focus", App(kKindDock), Frame(), true, false, "Editor",
         kApp | WS_DISABLED, 0, kFrameRect},
        {"without a root child: the last rectangle, not visible", App(), Top{}, false, false,
         "Editor", WS_OVERLAPPEDWINDOW, 0, RECT{100, 100, 400, 300}},
        {"iconic with an icon on the root: it stands where the icon shows", iconicOnly,
         Frame(false), true, false, "Editor", kApp | WS_MINIMIZE, 0, RECT{900, 700, 964, 740},
         &rootIcon},
        {"an icon that is not shown: minimised and off screen", iconicOnly, Frame(false), true,
         false, "Editor", WS_OVERLAPPEDWINDOW | WS_MINIMIZE, 0, kFrameRect, &hiddenIcon},
        {"panel icon geometry comes before an icon window", iconified, Frame(false), true, false,
         "Editor", kApp | WS_MINIMIZE, 0, kIcon, &rootIcon},
        {"the icon window itself is no window of its own", App(), rootIcon, true, false, "Editor",
         WS_OVERLAPPEDWINDOW, 0, RECT{900, 700, 964, 740}, nullptr, true},
    };
    for (const Row& r : rows) {
        Surroundings around;
        // The pointer refers into the table, not to a copy. Null stands for a window without a
        // root child, where the answer has to come from lastRect.
        around.top = r.hasTop ? &r.top : nullptr;
        around.holdsTray = r.holdsTray;
        around.screenW = kScreen.right;
        around.screenH = kScreen.bottom;
        // Set for every row, though one row alone expects it; in the others it would show up as a
        // wrong rectangle.
        around.lastRect = RECT{100, 100, 400, 300};
        around.icon = r.icon;
        around.isIcon = r.isIcon;
        Description d = Describe(r.facts, around);
        EXPECT_EQ(d.cls, r.cls) << r.what;
        EXPECT_EQ(d.style, r.style) << r.what;
        EXPECT_EQ(d.exStyle, r.exStyle) << r.what;
        EXPECT_TRUE(SameRect(d.rect, r.rect)) << r.what << ": " << d.rect.left << "," << d.rect.top
                                              << "," << d.rect.right << "," << d.rect.bottom;
        EXPECT_EQ(d.ownerX, r.facts.transientFor) << r.what;
    }
}

// The exclusion dialog lists the visible windows that have a title: what
// the manager and the panels keep for themselves must be neither.
TEST(X11Describe, WhatUsersDoNotSeeIsHiddenAndPanelsHaveNoTitle) {
    // Everything made here is mapped and borderless, so a row that expects a hidden window gets
    // that from its position or from wmCheck, never from being unmapped.
    auto at = [](int x, int y, int w, int h, bool override = true) {
        Top t = Bare();
        t.overrideRedirect = override;
        t.x = x;
        t.y = y;
        t.width = w;
        t.height = h;
        return t;
    };
    // visible and untitled are separate answers: helpers off the screen are hidden but not
    // untitled, while panels and the desktop are visible and untitled.
    struct Row {
        const char* what;
        ClientFacts facts;
        Top top;
        bool holdsTray;
        bool wmCheck;
        bool visible;
        bool untitled;
    };
    // Edges are exclusive: the 1x1 window at -1,-1 ends at 0,0 and covers no pixel of the screen.
    // A window at x = 1030 starts past 1024, and one at y = 800 past 768. The one at -150,-50
    // still reaches 50,50, so it counts as visible. The check window lies fully on the screen and
    // is hidden all the same.
    const Row rows[] = {
        {"an application", App(), Frame(), false, false, true, false},
        {"the manager's check window, wherever it is", App(), at(10, 10, 50, 50), false, true,
         false, false},
        {"a 1x1 helper off the screen (openbox's)", App(), at(-100, -100, 1, 1), false, false,
         false, false},
        {"a 1x1 helper at the corner (icewm's IceTopWin)", App(), at(-1, -1, 1, 1), false, false,
         false, false},
        {"a window beyond the right edge", App(), at(1030, 10, 200, 100, false), false, false,
         false, false},
        {"a window below the bottom", App(), at(10, 800, 200, 100, false), false, false, false,
         false},
        {"a window partly on the screen", App(), at(-150, -50, 200, 100, false), false, false, true,
         false},
        {"the panel with the tray (icewm's TaskBar)", App(), at(0, 742, 1024, 26, false), true,
         false, true, true},
        {"a dock", App(kKindDock), at(0, 0, 1024, 30, false), false, false, true, true},
        {"the desktop", App(kKindDesktop), at(0, 0, 1024, 768, false), false, false, true, true},
    };
    for (const Row& r : rows) {
        Surroundings around;
        around.top = &r.top;
        around.holdsTray = r.holdsTray;
        around.wmCheck = r.wmCheck;
        around.screenW = kScreen.right;
        around.screenH = kScreen.bottom;
        Description d = Describe(r.facts, around);
        // Looks at this one bit, because the rows mix popup and overlapped windows whose other
        // style bits differ.
        EXPECT_EQ((d.style & WS_VISIBLE) != 0, r.visible) << r.what;
        EXPECT_EQ(d.untitled, r.untitled) << r.what;
    }
}

// The rectangle is the client's with the decorations the manager names,
// less the shadow a client-decorated window draws: not the frame window.
TEST(X11Describe, RectanglesAreTheVisibleWindow) {
    // A frame at (100, 100), 352 x 300 inside no border, with invisible
    // borders of 26 px around a client at (26 + 0, 26 + 24) in it.
    Top frame = Frame();
    frame.x = 100;
    frame.y = 100;
    frame.width = 352;
    frame.height = 300;
    // Frame sets a border of 1; without this reset the frame rectangle would end at 454,402
    // instead of 452,400.
    frame.border = 0;
    ClientFacts placed = App();
    placed.hasPlace = true;
    // Relative to the frame: on the root the client starts at 100 + 26 = 126 and 100 + 50 = 150,
    // and ends at 426,374.
    placed.placeX = 26;
    placed.placeY = 50;
    placed.placeW = 300;
    placed.placeH = 224;
    ClientFacts decorated = placed;
    decorated.hasFrameExtents = true;
    // Four widths, one for each side, not two corners. They grow the client's 126,150,426,374 to
    // 125,126,427,375.
    decorated.frameExtents = RECT{1, 24, 1, 1};  // left, top, right, bottom
    ClientFacts unplaced = decorated;
    // Keeps the extents and the old place values but drops the flag. Together with placed, which
    // has a place and no extents, it shows that both facts are needed before the frame window's
    // rectangle is given up.
    unplaced.hasPlace = false;
    ClientFacts shadowed = App();
    // Widths for each side again, but taken off: the bare window's 10,20,310,220 shrinks to
    // 20,25,298,205.
    shadowed.gtkExtents = RECT{10, 5, 12, 15};
    // Both corrections apply, first growing by the decorations and then cutting the shadow: 125 +
    // 10 = 135, 126 + 5 = 131, 427 - 12 = 415, 375 - 15 = 360.
    ClientFacts shadowedInFrame = decorated;
    shadowedInFrame.gtkExtents = RECT{10, 5, 12, 15};
    Top bare = Bare();  // at (10, 20), 300 x 200
    struct Row {
        const char* what;
        ClientFacts facts;
        Top top;
        RECT rect;
    };
    const Row rows[] = {
        {"decorations named: the client grown by them", decorated, frame, RECT{125, 126, 427, 375}},
        {"no decorations named: the frame window", placed, frame, RECT{100, 100, 452, 400}},
        {"not yet placed: the frame window", unplaced, frame, RECT{100, 100, 452, 400}},
        {"client-decorated and unframed: without the shadow", shadowed, bare,
         RECT{20, 25, 298, 205}},
        {"client-decorated in a frame", shadowedInFrame, frame, RECT{135, 131, 415, 360}},
    };
    for (const Row& r : rows) {
        Surroundings around;
        around.top = &r.top;
        around.screenW = kScreen.right;
        around.screenH = kScreen.bottom;
        Description d = Describe(r.facts, around);
        EXPECT_TRUE(SameRect(d.rect, r.rect)) << r.what << ": " << d.rect.left << "," << d.rect.top
                                              << "," << d.rect.right << "," << d.rect.bottom;
    }
}

}  // namespace
