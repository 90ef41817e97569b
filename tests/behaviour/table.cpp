#include "tests/behaviour/table.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"

namespace bt {

namespace {

// Two windows side by side with room between them, a third below the
// right one, and a spot of bare desktop below the left one. Everything
// keeps clear of the bottom of the screen, where panels live.
constexpr Box kA{40, 60, 300, 220};
// There are 180 pixels between the right edge of kA at 340 and the left edge here at 520, and 80
// between the bottom here at 280 and the top of kC at 360, so each can be pointed at alone.
constexpr Box kB{520, 60, 300, 220};
constexpr Box kC{520, 360, 300, 200};
// A row that places a window in the lower left may cover this spot, as the exclusion row's c does
// from (40, 360) to (340, 520); such a row cannot use it as bare desktop.
const At kBare = OnScreen(200, 500);
// A window b overlapping the right of a's, for the walks' order.
constexpr Box kOverB{260, 120, 360, 240};
// A minimised window's place while it is up, and its icon's.
constexpr Box kNormal{520, 60, 300, 220};
// Kept well away from kNormal so that a glide shows which rectangle was read. It does overlap kC,
// so the two do not belong in one row.
constexpr Box kIcon{600, 500, 64, 64};
// Windows close enough for an edge margin of 60 to reach across the gap.
constexpr Box kNearA{40, 60, 300, 300};
// The gap is only 20 pixels, from 340 to 360. Half the margin beyond a's right edge is x 370 and
// twice the margin is x 460: both lie on b, but only the first is within 60 of a.
constexpr Box kNearB{360, 60, 400, 300};
constexpr int kMargin = 60;

// The window carries both rectangles: the normal one it is created with and the icon's, where the
// pointer finds it while minimised.
Win Minimised(const char* name, const char* title = nullptr) {
    return Win{name, kNormal, Kind::Plain, kMinimised, title, nullptr, kIcon};
}

// The user clicks the bare desktop, which leaves nothing in front.
Step ClearForeground() {
    // The empty string demands that nothing is in front. A null there would mean that no
    // expectation is given, and ExpectedAfter would fall back to the window in front before the
    // step.
    return Step{Op::ClearForeground, kBare, 1, ""};
}

// Turns delayed activation on as well as setting its time.
Settings Delay(int ms) {
    Settings s;
    s.chienflag = true;
    s.chientime = ms;
    return s;
}

// The glide is off unless asked for. In the rows below position 1 ends at the middle of the
// window, 2 at its corner, and 3 stands for a value the program does not know.
Settings Icons(int mode, bool run = false, int pos = 1) {
    Settings s;
    s.IconMode = mode;
    s.MouseRun = run;
    s.MouseRunPos = pos;
    return s;
}

// Takes the settings by value and returns them changed, so helpers can be stacked:
// Margin(Delay(600)) has both the margin and the delay.
Settings Margin(Settings s = {}) {
    s.EsSize = kMargin;
    return s;
}

Settings Excluding(std::vector<std::string> patterns, Settings s = {}) {
    // Replaces any patterns already in the settings; it does not add to them.
    s.excluded = std::move(patterns);
    return s;
}

// Restoring is a show command, not an activation: whether the window also
// comes to the front is the window system's business. X window managers
// give it the focus; the simulated desktop leaves the foreground alone.
const char* const kUpToTheWindowSystem = nullptr;

std::vector<Row> BuildRows() {
    std::vector<Row> rows;
    auto add = [&](Row r) { rows.push_back(std::move(r)); };

    // ---- the gates and the pointer at rest --------------------------------
    add({"paused, the pointer over another window moves nothing until resumed",
         {{"a", kA}, {"b", kB}},
         "a",
         {Do(Op::Pause), Move(Centre("b"), "a", 3),
          // Resumed with the pointer still: the tick has not seen it since.
          Do(Op::Resume)},
         {},
         {"b"}});
    add({"left button held, nothing moves until it is released",
         {{"a", kA}, {"b", kB}},
         "a",
         {Do(Op::Press), Move(Centre("b"), "a", 3), Do(Op::Release)},
         {},
         {"b"}});
    add({"Caps Lock held ends the tick; on it pauses, off it resumes",
         {{"a", kA}, {"b", kB}},
         "a",
         {Do(Op::CapsDown), Move(Centre("b"), "a", 3), Do(Op::CapsUp), Rest(2, "a"),
          Do(Op::CapsDown), Rest(2, "a"), Do(Op::CapsUp)},
         [] {
             Settings s;
             s.StopMode = 2;
             return s;
         }(),
         {"b"}});
    add({"pointer at rest leaves a window brought to the front by the user alone",
         {{"a", kA}, {"b", kB}},
         "a",
         {Do(Op::Activate, "b"), Rest(4, "b")},
         {},
         {"b"}});

    // ---- the same window, and the filters -----------------------------------
    add({"a window turned away stays turned away while the pointer stays on it",
         {{"b", kB}, {"sw", kA, Kind::Plain, 0, "Task Switcher"}},
         "sw",
         {Move(Centre("b"), "sw"), Do(Op::Retitle, "sw", "Notes"), Move(Centre("b", 20, 10), "sw"),
          Move(kBare, "sw"), Move(Centre("b"), "b")},
         {},
         {"b"}});
    // On X an open menu holds the keyboard, so nothing follows until it is
    // dismissed; then the next movement is evaluated as usual.
    add({"menus and drop-down lists under the pointer stop the tick until they close",
         {{"a", kA},
          {"b", kB},
          {"menu", {540, 90, 100, 120}, Kind::Menu},
          {"drop", {680, 90, 100, 120}, Kind::DropDown}},
         "a",
         {Move(Centre("menu"), "a", 2), Move(Centre("drop"), "a", 2), Do(Op::Close, "menu"),
          Do(Op::Close, "drop"), Move(Centre("b", 0, 80))},
         {},
         {"b"}});
    // The menus of other toolkits: one that only its type and its client's
    // grab show to be a menu, and one its client wrapped in a window of its
    // own.
    add({"a menu known by its type and its grab stops the tick until it closes",
         {{"a", kA}, {"b", kB}, {"menu", {540, 90, 100, 120}, Kind::GrabbingMenu}},
         "a",
         {Move(Centre("menu"), "a", 2), Do(Op::Close, "menu"), Move(Centre("b", 0, 80))},
         {},
         {"b"}});
    add({"a menu its program wrapped in a window of its own stops the tick until it closes",
         {{"a", kA}, {"b", kB}, {"menu", {540, 90, 100, 120}, Kind::WrappedMenu}},
         "a",
         {Move(Centre("menu"), "a", 2), Do(Op::Close, "menu"), Move(Centre("b", 0, 80))},
         {},
         {"b"}});
    add({"a screen-sized desktop under the pointer is never taken",
         {{"desk", {0, 0, 1024, 768}, Kind::Desktop}, {"a", kA}, {"b", kB}},
         "a",
         {Move(kBare, "a", 3), Move(Centre("b"))},
         {},
         {"b"}});
    add({"a list view a pixel narrower than the screen is taken like any window",
         {{"list", {0, 0, 1023, 767}, Kind::ListView}, {"a", kA}},
         "a",
         {Move(kBare)},
         {},
         {"list"},
         "X has no list views; the desktop type is always as big as the screen"});
    add({"an unowned dialog in front keeps the focus",
         {{"b", kB}, {"dlg", kA, Kind::Dialog}},
         "dlg",
         {Move(Centre("b"), "dlg", 3)},
         {},
         {"dlg"}});
    add({"the task switcher in front keeps the focus",
         {{"b", kB}, {"sw", kA, Kind::Plain, 0, "Task Switcher"}},
         "sw",
         {Move(Centre("b"), "sw", 3)},
         {},
         {"sw"}});
    add({"an icon title under the pointer stops the tick",
         {{"a", kA}, {"b", kB}, {"label", {540, 100, 120, 40}, Kind::IconTitle}},
         "a",
         {Move(Centre("label"), "a", 2), Move(Centre("b", 0, 60))},
         {},
         {"b"},
         "X has no icon titles"});
    add({"the taskbar in front keeps the focus",
         {{"b", kB}, {"bar", kA, Kind::Taskbar}},
         "bar",
         {Move(Centre("b"), "bar", 2)},
         {},
         {"bar"},
         "no desktop here can bring a panel to the front"});

    // ---- the edge margin and the owner --------------------------------------
    add({"within the edge margin the foreground keeps the focus, beyond it not",
         {{"b", kNearB}, {"a", kNearA}},
         "a",
         {Move(At{"a", Hi, kMargin / 2, Mid, 0}, "a", 3), Move(At{"a", Hi, 2 * kMargin, Mid, 0})},
         Margin(),
         {"b"}});
    add({"the owner under the pointer keeps the focus with its dialog",
         {{"owner", {40, 60, 460, 400}},
          {"b", {620, 60, 300, 250}},
          {"dlg", {620, 400, 200, 120}, Kind::Dialog, 0, nullptr, "owner"}},
         "dlg",
         {Move(Centre("owner"), "dlg", 3), Move(Centre("b"), "b"), Move(Centre("owner"))},
         {},
         {"owner"}});

    // ---- the walks -------------------------------------------------------
    add({"the window below the foreground wins over one above it",
         {{"b", kB}, {"a", kA}, {"top", {700, 100, 200, 300}, Kind::Plain, kKeptAbove}},
         "a",
         {Move(At{"top", Lo, 30, Mid, -40})},
         {},
         {"b"}});
    add({"with nothing below, the window above the foreground is taken",
         {{"a", kA}, {"top", kC, Kind::Plain, kKeptAbove}},
         "a",
         {Move(Centre("top"))},
         {},
         {"top"}});
    add({"the walk upward takes its window at once, delay or not",
         {{"a", kA}, {"top", kC, Kind::Plain, kKeptAbove}},
         "a",
         {Move(Centre("top"), "top")},
         Delay(5000),
         {"top"}});
    add({"a window overlapping the foreground is taken where the pointer leaves it",
         {{"b", kOverB}, {"a", kA}},
         "a",
         {Move(Centre("a"), "a"), Move(At{"b", Hi, -40, Mid, 0})},
         {},
         {"b"}});
    add({"a disabled window is never taken",
         {{"a", kA}, {"dock", kC, Kind::Plain, kDisabled}},
         "a",
         {Move(Centre("dock"), "a", 3)},
         {},
         {"a"}});
    add({"a disabled window below the foreground is passed over",
         {{"b", kB}, {"off", {500, 40, 360, 300}, Kind::Plain, kDisabled}, {"a", kA}},
         "a",
         {Move(Centre("b"))},
         {},
         {"b"},
         "X calls only docks disabled, and managers keep docks above every window"});
    add({"nothing is taken where only a hidden window or the bare desktop is",
         {{"a", kA}, {"ghost", kC, Kind::Plain, kHidden}},
         "a",
         {Move(Centre("ghost"), "a", 2), Move(kBare, "a", 2)},
         {},
         {"a"}});

    // ---- exclusion ---------------------------------------------------------
    add({"titles beginning with an excluded pattern keep the focus, others not",
         {{"a", kA},
          {"secret", kB, Kind::Plain, 0, "Secret notes"},
          {"jp", {520, 360, 300, 160}, Kind::Plain, 0, "対象外アプリの登録"},
          {"c", {40, 360, 300, 160}, Kind::Plain, 0, "Not Secret"}},
         "a",
         {Move(Centre("secret"), "a", 2), Move(Centre("jp"), "a", 2), Move(Centre("c"))},
         Excluding({"Secret", "対象外"}),
         {"c"}});

    // ---- delayed activation ----------------------------------------------
    add({"a delayed activation waits its time, then completes",
         {{"a", kA}, {"b", kB}},
         "a",
         {Move(Centre("b"), "a", 2), Rest(5, "b")},
         Delay(600),
         {"b"}});
    add({"a second target found while one is pending replaces it",
         {{"a", kA}, {"b", kB}, {"c", kC}},
         "a",
         {Move(Centre("b"), "a", 2), Move(Centre("c"), "a", 2), Rest(5, "c")},
         Delay(600),
         {"c"}});
    add({"back inside the foreground window, a pending activation is dropped",
         {{"a", kA}, {"b", kB}},
         "a",
         {Move(Centre("b"), "a", 2), Move(Centre("a", 20, 0), "a"), Rest(8, "a")},
         Delay(600),
         {"a"}});
    add({"back only into the edge margin, a pending activation still completes",
         {{"b", kNearB}, {"a", kNearA}},
         "a",
         {Move(At{"a", Hi, 2 * kMargin, Mid, 0}, "a", 2),
          Move(At{"a", Hi, kMargin / 2, Mid, 0}, "a"), Rest(4, "b")},
         Margin(Delay(600)),
         {"b"}});

    // ---- icon modes ----------------------------------------------------------
    add({"icon mode 1 leaves a minimised window alone",
         {{"a", kA}, Minimised("m")},
         "a",
         {Move(Centre("m"), "a", 3)},
         Icons(1),
         {"a", {}, {"m"}}});
    add({"icon mode 2 brings the window up and clicks its system menu",
         {{"a", kA}, Minimised("m")},
         "a",
         {Move(Centre("m"))},
         Icons(2),
         {"m", {}, {}, Glide::No, nullptr, {{"m", WM_NCLBUTTONDOWN}, {"m", WM_LBUTTONUP}}}});
    add({"icon mode 3 activates a minimised window",
         {{"a", kA}, Minimised("m")},
         "a",
         {Move(Centre("m"))},
         Icons(3),
         {"m"}});
    add({"icon mode 4 restores a minimised window",
         {{"a", kA}, Minimised("m")},
         "a",
         {Move(Centre("m"))},
         Icons(4),
         {kUpToTheWindowSystem, {"m"}}});
    add({"icon mode 4 with the glide to the middle reads the restored rectangle",
         {{"a", kA}, Minimised("m")},
         "a",
         {Move(Centre("m"))},
         Icons(4, true, 1),
         {kUpToTheWindowSystem, {"m"}, {}, Glide::Centre, "m"}});
    add({"icon mode 4 with the glide to the corner reads the restored rectangle",
         {{"a", kA}, Minimised("m")},
         "a",
         {Move(Centre("m"))},
         Icons(4, true, 2),
         {kUpToTheWindowSystem, {"m"}, {}, Glide::Corner, "m"}});
    add({"icon mode 4 with an unknown glide position restores without a glide",
         {{"a", kA}, Minimised("m")},
         "a",
         {Move(Centre("m"))},
         Icons(4, true, 3),
         {kUpToTheWindowSystem, {"m"}}});
    add({"a minimised window armed for delay is restored when the delay runs out",
         {{"a", kA}, Minimised("m")},
         "a",
         {Move(Centre("m"), "a", 2), Rest(5)},
         [] {
             Settings s = Delay(600);
             s.IconMode = 4;
             return s;
         }(),
         {kUpToTheWindowSystem, {"m"}}});
    add({"a minimised window is restored even when its title is excluded",
         {{"a", kA}, Minimised("m", "Minimised notes")},
         "a",
         {Move(Centre("m"))},
         Excluding({"Mini"}, Icons(4)),
         {kUpToTheWindowSystem, {"m"}}});

    // ---- what only the simulated desktop has --------------------------------
    add({"inside the foreground frame the MDI child under the pointer is activated",
         {{"frame", {100, 100, 600, 500}, Kind::MdiFrame}},
         "frame",
         {Move(Centre("frame.doc", 30, 20), "frame")},
         [] {
             Settings s;
             s.MDIActivate = true;
             return s;
         }(),
         {"frame", {}, {}, Glide::No, nullptr, {{"frame.doc", WM_CHILDACTIVATE}}},
         "X has no MDI children"});
    add({"the pointer on the Start button presses it",
         {{"a", kA}},
         "a",
         {Move(Centre(kStartButton))},
         [] {
             Settings s;
             s.startbuttonflag = true;
             return s;
         }(),
         {kTaskbar,
          {},
          {},
          Glide::No,
          nullptr,
          {{kStartButton, WM_LBUTTONDOWN}, {kStartButton, WM_LBUTTONUP}}},
         "X has no Start button"});

    // ---- nothing, or only the desktop, in front -----------------------------
    // The tick used to end here with no foreground window to start from,
    // and stuck on a desktop in front; now the topmost acceptable window
    // under the pointer is taken, and the desktop never is.
    add({"with nothing in front the window under the pointer is taken",
         {{"a", kA}, {"b", kB}},
         "a",
         {ClearForeground(), Move(Centre("b"))},
         {},
         {"b"}});
    add({"with nothing in front the topmost of overlapping windows is taken",
         {{"a", kA}, {"b", kOverB}},
         "b",
         {ClearForeground(), Move(At{"a", Hi, -40, Mid, 0})},
         {},
         {"b"}});
    add({"with the desktop in front the window under the pointer is taken",
         {{"desk", {0, 0, 1024, 768}, Kind::Desktop}, {"b", kB}},
         "desk",
         {Move(Centre("b"))},
         {},
         {"b"}});
    add({"the walk never takes the desktop behind a window it passes over",
         {{"desk", {0, 0, 1024, 768}, Kind::Desktop},
          {"a", kA},
          {"dock", kC, Kind::Plain, kDisabled}},
         "a",
         {Move(Centre("dock"), "a", 3)},
         {},
         {"a"}});
    return rows;
}

}  // namespace

const std::vector<Row>& Rows() {
    // Built on the first call and unchanged from then on, so references and pointers to its rows
    // stay valid.
    static const std::vector<Row> rows = BuildRows();
    return rows;
}

const Win* FindWin(const Row& row, const char* name) {
    // Names are compared as text, and the first match wins. Null is a normal answer, for names
    // such as the taskbar's that a runner supplies without the row listing them.
    for (const Win& w : row.windows) {
        if (std::strcmp(w.name, name) == 0) return &w;
    }
    return nullptr;
}

std::vector<Case> AllCases() {
    std::vector<Case> out;
    for (Timing t : {Timing::Ticks, Timing::AtOnce}) {
        for (const Row& r : Rows()) out.push_back(Case{&r, t});
    }
    return out;
}

std::string CaseName(const Case& c) {
    return TestName(c.row->name) + (c.timing == Timing::AtOnce ? "_at_once" : "");
}

const char* ExpectedAfter(const Row& row, size_t step, const std::string& before) {
    // A step beyond the end of the path throws.
    const Step& s = row.path.at(step);
    // The step's own word comes first, then the row's result for the last step, and otherwise the
    // window in front before the step. For Press, Move with "a", Release and a result of b, the
    // answers are a, a and b.
    if (s.expect) return s.expect;
    // This may be null, which tells the caller to check nothing.
    if (step + 1 == row.path.size()) return row.expect.fg;
    // The caller's text lives as long as the comparison that uses it.
    return before.c_str();
}

int Coord(Edge e, int lo, int hi) {
    switch (e) {
        case Lo:
            return lo;
        case Hi:
            return hi;
        case Mid:
        default:
            // The middle is rounded down for the positive coordinates used here; edges 60 and 280
            // give 170. An unknown edge is treated as the middle.
            return (lo + hi) / 2;
    }
}

Pt Resolve(const At& at, const Box& box) {
    // Without a window the offsets are the screen position itself and the box is ignored.
    if (at.win == nullptr) return Pt{at.dx, at.dy};
    // For a box {40, 60, 300, 300}, the right edge plus 30 and the middle plus 0 give (370, 210).
    return Pt{Coord(at.ex, box.x, box.right()) + at.dx, Coord(at.ey, box.y, box.bottom()) + at.dy};
}

// The glide takes 99 steps of a hundredth each, so it ends a hundredth of the way short: from x
// 100 to x 300 it stops at 298.
Pt GlideEnd(Pt from, Pt to) {
    double sx = (to.x - from.x) * 0.01, sy = (to.y - from.y) * 0.01;
    double cx = from.x, cy = from.y;
    // The steps are added one by one, not multiplied out, because rounding can fall on the other
    // side of a whole number and the cut to int would then differ by a pixel.
    for (int i = 0; i < 99; i++) {
        cx += sx;
        cy += sy;
    }
    return Pt{int(cx), int(cy)};
}

namespace {

// An empty name is spelled out so that the message does not show a pair of empty quotes.
std::string Show(const std::string& fg) {
    return fg.empty() ? "nothing" : "\"" + fg + "\"";
}

std::string ShowPt(Pt p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

}  // namespace

std::vector<std::string> Compare(const Row& row, const Observed& seen, int slack) {
    // Faults found during the steps come first and nothing stops the comparison early, so one run
    // reports all that went wrong.
    std::vector<std::string> faults = seen.stepFaults;
    const Expect& e = row.expect;
    // A null name leaves the foreground unchecked, while an empty one demands that nothing is in
    // front.
    if (e.fg != nullptr && seen.fg != e.fg)
        faults.push_back("in front at the end: " + Show(seen.fg) + ", expected " + Show(e.fg));
    auto state = [&](const char* name, bool wantMinimised) {
        auto it = seen.minimised.find(name);
        // A window the runner did not report is a fault of its own, and is not taken to be
        // restored.
        if (it == seen.minimised.end()) {
            faults.push_back(std::string("no state seen for ") + name);
        } else if (it->second != wantMinimised) {
            faults.push_back(std::string(name) +
                             (wantMinimised ? " is up" : " is still minimised") + ", expected it " +
                             (wantMinimised ? "minimised" : "restored"));
        }
    };
    for (const char* name : e.restored) state(name, false);
    for (const char* name : e.minimised) state(name, true);

    // Without a glide the program must not have moved the pointer, so it belongs where the last
    // step put it.
    Pt want = seen.lastMove;
    if (e.glide != Glide::No) {
        // A row that expects a glide has to name a window in glideTo, since the name is used here
        // unchecked.
        auto it = seen.rect.find(e.glideTo);
        if (it == seen.rect.end()) {
            faults.push_back(std::string("no rectangle seen for ") + e.glideTo);
        } else {
            // The rectangle was taken at the end of the run, so for a restored window it is the
            // normal one and not the icon's.
            const Box& b = it->second;
            Pt to = e.glide == Glide::Centre ? Pt{(b.x + b.right()) / 2, (b.y + b.bottom()) / 2}
                                             : Pt{b.x + 8, b.y + 8};
            want = GlideEnd(seen.lastMove, to);
        }
    }
    // Each axis is judged alone: with a slack of 2, being off by 2 both ways still passes.
    if (std::abs(seen.pointer.x - want.x) > slack || std::abs(seen.pointer.y - want.y) > slack) {
        faults.push_back("the pointer is at " + ShowPt(seen.pointer) + ", expected " +
                         ShowPt(want) +
                         (e.glide == Glide::No ? " (no glide)" : " (the glide's end)"));
    }

    // A runner that cannot see messages leaves this unset and skips the check. Once it is set, a
    // row that lists no messages demands that none were seen.
    if (seen.messages) {
        std::vector<std::string> want;
        for (const Msg& m : e.messages)
            want.push_back(std::string(m.win) + " " + std::to_string(m.msg));
        // Order and repeats count: the same messages the other way round are a fault.
        if (*seen.messages != want) {
            std::string got, expected;
            for (const std::string& s : *seen.messages) got += " [" + s + "]";
            for (const std::string& s : want) expected += " [" + s + "]";
            faults.push_back("messages to other windows:" + (got.empty() ? " none" : got) +
                             "; expected" + (expected.empty() ? " none" : expected));
        }
    }
    return faults;
}

std::string TestName(const std::string& rowName) {
    std::string s;
    bool gap = false;
    for (char c : rowName) {
        // The cast matters for names with bytes above 127, since passing a negative char to
        // isalnum is undefined.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            // The underscore is written only when another character follows, so a run of spaces
            // and punctuation gives one, and none stands at the start or the end: "tick; on it"
            // becomes "tick_on_it".
            if (gap && !s.empty()) s += '_';
            s += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return s;
}

}  // namespace bt
