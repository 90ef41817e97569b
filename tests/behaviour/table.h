// One table of scenarios for the tick, played on both desktops: the
// simulated one and a real X server with a real window manager. A row says
// which windows exist, where the pointer goes, which settings hold, and
// what must come of it; each runner builds the row in its own world,
// observes what it can, and hands the observation to Compare, so both are
// held to the same answers.
//
// The table's text is compiled once per runner: with the program's code
// page for the simulated desktop, as UTF-8 for X (whose backend converts).
#ifndef ZEPHINE32_TESTS_BEHAVIOUR_TABLE_H
#define ZEPHINE32_TESTS_BEHAVIOUR_TABLE_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/box.h"

namespace bt {

using support::Box;

// What a window is. Each kind is a class name on the simulated desktop and
// the X facts the backend turns into that class.
enum class Kind {
    Plain,     // an application window
    Dialog,    // dialog frame; X: the dialog window type
    Menu,      // "#32768"; X: an override-redirect popup menu
    DropDown,  // "ComboLBox"; X: an override-redirect combo list
    // "#32768"; X: a classless override-redirect window of the plain menu
    // type whose client holds the pointer grab (as chromium's menus are).
    GrabbingMenu,
    // "#32768"; X: an override-redirect popup menu its client made by
    // putting an inner window into a wrapper of its own (as Tk's are).
    WrappedMenu,
    Desktop,    // a screen-sized "SysListView32"; X: the desktop window type
    ListView,   // a "SysListView32" of the row's own size (simulated only)
    IconTitle,  // "#32772" (simulated only)
    Taskbar,    // a second "Shell_TrayWnd" (simulated only)
    // A frame holding an MDI client with one child document over its
    // middle, named "<name>.client" and "<name>.doc" (simulated only).
    MdiFrame,
};

// Windows of the simulated desktop every row has: the taskbar along the
// bottom of the screen and the Start button at its left.
inline constexpr const char kTaskbar[] = "taskbar";
inline constexpr const char kStartButton[] = "start";

enum State : unsigned {
    kMinimised = 1,  // shown as its icon at `icon`
    kDisabled = 2,   // X: a dock, which managers keep above every window
    kHidden = 4,     // X: withdrawn after it was mapped
    kKeptAbove = 8,  // X: _NET_WM_STATE_ABOVE
};

struct Win {
    const char* name;  // also the title unless one is given
    Box box;
    Kind kind = Kind::Plain;
    unsigned states = 0;
    const char* title = nullptr;
    const char* owner = nullptr;
    Box icon{};
};

// A point given against a window's rectangle as it stands when the step
// runs (frames differ by window manager), or against the screen.
enum Edge { Lo, Mid, Hi };
struct At {
    const char* win = nullptr;  // null: (dx, dy) on the screen
    Edge ex = Mid;
    int dx = 0;
    Edge ey = Mid;
    int dy = 0;
};
inline At Centre(const char* win, int dx = 0, int dy = 0) {
    return At{win, Mid, dx, Mid, dy};
}
inline At OnScreen(int x, int y) {
    return At{nullptr, Lo, x, Lo, y};
}

enum class Op {
    Move,             // the pointer to `at`
    Rest,             // ticks pass with the pointer where it is
    Press,            // the left button goes down where the pointer is
    Release,          // and up again
    Pause,            // the user pauses the program
    Resume,           //   and resumes it
    Activate,         // the user brings `arg` to the front by other means
    ClearForeground,  // the user clicks the bare desktop at `at`: nothing in front
    Retitle,          // `arg` gets the title `text`
    Close,            // `arg`'s program closes it (a menu that is dismissed)
    CapsDown,         // the Caps Lock key goes down, switching its light
    CapsUp,           //   and comes up again
};

struct Step {
    Op op;
    At at{};
    int ticks = 1;  // ticks that pass after the step
    // The foreground window after the step ("" none). Null: the one in
    // front before the step stays there; on the last step, the row's
    // outcome says.
    const char* expect = nullptr;
    const char* arg = nullptr;
    const char* text = nullptr;
};
inline Step Move(At at, const char* expect = nullptr, int ticks = 1) {
    return Step{Op::Move, at, ticks, expect};
}
inline Step Rest(int ticks, const char* expect = nullptr) {
    return Step{Op::Rest, {}, ticks, expect};
}
inline Step Do(Op op, const char* arg = nullptr, const char* text = nullptr) {
    return Step{op, {}, 1, op == Op::Activate ? arg : nullptr, arg, text};
}

struct Settings {
    int timer = 100;
    int EsSize = 0;
    bool chienflag = false;
    int chientime = 0;
    int IconMode = 1;
    bool MouseRun = false;
    int MouseRunPos = 1;
    bool taskbarflag = true;
    bool MDIActivate = false;
    bool startbuttonflag = false;
    int StopMode = 1;
    const char* TaskM = "Task Switcher";
    std::vector<std::string> excluded;
    // Set by the runners for Timing::AtOnce; rows leave it alone.
    bool sokuji = false;
};

enum class Glide { No, Centre, Corner };

// A message the program must have sent or posted to another program's
// window. Only the simulated desktop sees these; on X they have no
// counterpart and are dropped by the backend.
struct Msg {
    const char* win;
    unsigned msg;
};

struct Expect {
    const char* fg;  // the foreground window at the end ("" none, null unchecked)
    std::vector<const char*> restored;
    std::vector<const char*> minimised;
    Glide glide = Glide::No;
    const char* glideTo = nullptr;
    std::vector<Msg> messages;  // in order; empty: none at all
};

struct Row {
    const char* name;
    // Bottom to top of the z-order, each layer on its own (see the runners):
    // the start window is brought to the front of its layer before the
    // path begins, as a user's click would.
    std::vector<Win> windows;
    const char* start;  // the foreground window when the path begins
    std::vector<Step> path;
    Settings settings;
    Expect expect;
    // Why the row cannot be built on X; empty when it can.
    const char* simOnly = nullptr;
    // Why X answers differently today; the X runner expects the row to
    // fail, and fails itself when the row passes.
    const char* knownX11 = nullptr;
    // A mend that the row waits for; both runners expect it to fail until
    // the mend is in, and fail themselves when it passes.
    const char* pending = nullptr;
};

const std::vector<Row>& Rows();

// How the program hears of the pointer: at its ticks alone, or also as it
// moves, with the delay counted in milliseconds (sokuji). Every row is
// played both ways, and its steps' ticks and outcomes hold for both.
enum class Timing { Ticks, AtOnce };
struct Case {
    const Row* row;
    Timing timing;
};
// Every row, each way.
std::vector<Case> AllCases();
// The test's name: the row's, and for the second way a suffix.
std::string CaseName(const Case& c);

// What must be in front after the step, given what was before it; null
// when the step leaves it to the row's outcome.
const char* ExpectedAfter(const Row& row, size_t step, const std::string& before);
// The row's window of that name, or null.
const Win* FindWin(const Row& row, const char* name);

struct Pt {
    int x = 0, y = 0;
};
// Where a rectangle's edge or middle is, and where `at` is on `box` (the
// rectangle of the window it names, as it stands).
int Coord(Edge e, int lo, int hi);
Pt Resolve(const At& at, const Box& box);

// Where the program's glide from `from` toward `to` leaves the pointer.
Pt GlideEnd(Pt from, Pt to);

// What a runner saw at the end of a row. Fields a backend cannot see stay
// empty and are not compared.
struct Observed {
    std::string fg;                                    // a window's name, "" none, or "?id"
    std::map<std::string, bool> minimised;             // by window name
    std::map<std::string, Box> rect;                   // by window name, as it stands
    Pt pointer;                                        // where the pointer is now
    Pt lastMove;                                       // where the path last put it
    std::optional<std::vector<std::string>> messages;  // "win msg" in order
    std::vector<std::string> stepFaults;               // from the path
};

// Every way the observation falls short of the row; empty when it holds.
// `slack` is how many pixels the glide's end may be off by.
std::vector<std::string> Compare(const Row& row, const Observed& seen, int slack);

// Test names from row names: letters and digits, the rest underscores.
std::string TestName(const std::string& rowName);

}  // namespace bt

#endif  // ZEPHINE32_TESTS_BEHAVIOUR_TABLE_H
