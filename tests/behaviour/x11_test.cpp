// The behaviour table on a real X server with a real window manager and
// the real program. Ticks cannot be counted from outside, so a step's ticks
// become time: while the foreground is meant to stay, the runner watches
// that it does for that long; when it is meant to change, it waits for the
// change with a deadline.
//
//   behaviour_x11_tests --wm=openbox|icewm|fluxbox [gtest flags]
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/behaviour/table.h"
#include "tests/behaviour/verdict.h"
#include "tests/behaviour/x11_desk.h"

namespace {

using bt::Box;
using bt::Kind;
using bt::Row;
using bt::Win;

std::string gWm = "openbox";

// The program starts here each time: clear of every row's windows.
constexpr bt::Pt kPark{1015, 620};

std::string Geometry(const char* key, const Box& b) {
    return std::string(key) + "=" + std::to_string(b.x) + "," + std::to_string(b.y) + "," +
           std::to_string(b.w) + "," + std::to_string(b.h);
}

// The fixture's fields that make the X facts for a window of the table.
std::vector<std::string> Fields(const Win& w) {
    std::vector<std::string> f = {"title=" + std::string(w.title ? w.title : w.name),
                                  Geometry("geometry", w.box)};
    switch (w.kind) {
        case Kind::Dialog:
            f.push_back("type=dialog");
            break;
        case Kind::Menu:
            f.push_back("type=popup_menu");
            f.push_back("override=1");
            break;
        case Kind::DropDown:
            f.push_back("type=combo");
            f.push_back("override=1");
            break;
        case Kind::GrabbingMenu:
            f.push_back("type=menu");
            f.push_back("override=1");
            f.push_back("noclass=1");
            break;
        case Kind::WrappedMenu:
            f.push_back("type=popup_menu");
            f.push_back("override=1");
            f.push_back("class=Menu");
            f.push_back("wrapped=1");
            break;
        case Kind::Desktop:
            f.push_back("type=desktop");
            break;
        default:
            break;
    }
    if (w.owner) f.push_back(std::string("owner=") + w.owner);
    if (w.states & bt::kDisabled) f.push_back("type=dock");
    if (w.states & bt::kMinimised) f.push_back(Geometry("icon", w.icon));
    return f;
}

std::string Key(const std::vector<std::string>& fields) {
    std::string k;
    for (const std::string& f : fields) k += f + "\t";
    return k;
}

// A window the row changes is not handed on to the next row.
bool ChangedByRow(const Row& row, const Win& w) {
    if (w.states & (bt::kMinimised | bt::kHidden | bt::kKeptAbove)) return true;
    for (const bt::Step& s : row.path) {
        if ((s.op == bt::Op::Retitle || s.op == bt::Op::Close) && std::strcmp(s.arg, w.name) == 0)
            return true;
    }
    return false;
}

class X11Behaviour : public testing::TestWithParam<bt::Case> {
  public:
    static void SetUpTestSuite() { desk_ = new bt::XDesk(gWm); }
    static void TearDownTestSuite() {
        std::printf("windows opened %d, handed on from the row before %d\n", opened_, reused_);
        delete desk_;
        desk_ = nullptr;
        open_.clear();
    }

  protected:
    bt::XDesk& D() { return *desk_; }

    // Windows left from the row before that are as this row wants them
    // stay; the others are closed and opened afresh.
    bool PrepareWindows(const Row& row) {
        std::map<std::string, std::string> want;
        for (const Win& w : row.windows) want[w.name] = Key(Fields(w));
        std::vector<::Window> closed;
        for (auto it = open_.begin(); it != open_.end();) {
            auto w = want.find(it->first);
            if (w == want.end() || w->second != it->second.key || it->second.dirty) {
                D().Close(it->first);
                closed.push_back(it->second.x);
                it = open_.erase(it);
            } else {
                ++it;
            }
        }
        // The manager hands the focus on as it lets a window go: done
        // before the row begins, not in the middle of its first steps.
        if (!bt::WaitUntil([&] { return D().Released(closed); }, bt::kGiveUpMs)) {
            ADD_FAILURE() << "the manager kept a closed window";
            return false;
        }
        int kept = int(open_.size());
        for (const Win& w : row.windows) {
            if (open_.count(w.name) == 0 && !OpenWindow(w)) return false;
        }
        if (!Restack(row, 1000)) {
            // The manager would not restack what was kept: start afresh.
            for (const auto& [name, w] : open_) {
                D().Close(name);
                closed.push_back(w.x);
            }
            open_.clear();
            if (!bt::WaitUntil([&] { return D().Released(closed); }, bt::kGiveUpMs)) {
                ADD_FAILURE() << "the manager kept a closed window";
                return false;
            }
            kept = 0;
            for (const Win& w : row.windows) {
                if (!OpenWindow(w)) return false;
            }
            if (!Restack(row, bt::kGiveUpMs)) ADD_FAILURE() << "the stacking is not the table's";
        }
        reused_ += kept;
        for (const Win& w : row.windows) open_[w.name].dirty = ChangedByRow(row, w);
        return true;
    }

    bool OpenWindow(const Win& w) {
        std::vector<std::string> fields = Fields(w);
        ::Window x = D().Open(w.name, fields);
        if (x == 0) {
            ADD_FAILURE() << "the fixture did not open " << w.name;
            return false;
        }
        open_[w.name] = Open{x, Key(fields), false};
        ++opened_;
        // Held until the row closes it, which ends the grab with it.
        if (w.kind == Kind::GrabbingMenu && !D().Grab(w.name)) {
            ADD_FAILURE() << "the fixture could not grab the pointer on " << w.name;
            return false;
        }
        if (w.states & bt::kKeptAbove) D().KeepAbove(x);
        if (w.states & bt::kMinimised) {
            if (!D().Iconify(w.name) ||
                !bt::WaitUntil([&] { return !D().Viewable(x); }, xt::kGiveUpMs)) {
                ADD_FAILURE() << w.name << " was not minimised";
                return false;
            }
        }
        if (w.states & bt::kHidden) {
            D().Withdraw(x);
            if (!bt::WaitUntil([&] { return !D().Viewable(x); }, xt::kGiveUpMs)) {
                ADD_FAILURE() << w.name << " was not hidden";
                return false;
            }
        }
        return true;
    }

    // Windows of the ordinary layer raised in the table's order; true when
    // the server's stacking then is that order.
    // `patience`: short where a refusal only means starting afresh.
    bool Restack(const Row& row, int patience) {
        std::vector<::Window> ordinary;
        for (const Win& w : row.windows) {
            bool ordinaryLayer =
                (w.kind == Kind::Plain || w.kind == Kind::Dialog) &&
                !(w.states & (bt::kKeptAbove | bt::kDisabled | bt::kMinimised | bt::kHidden));
            if (!ordinaryLayer) continue;
            D().Raise(w.name);
            ordinary.push_back(open_.at(w.name).x);
        }
        auto inOrder = [&] {
            std::vector<int> places = D().StackingPlaces(ordinary);
            for (size_t i = 0; i < places.size(); ++i) {
                if (places[i] < 0 || (i > 0 && places[i] < places[i - 1])) return false;
            }
            return true;
        };
        return bt::WaitUntil(inOrder, patience);
    }

    std::string NameOf(::Window x) const {
        if (x == 0) return "";
        for (const auto& [name, w] : open_) {
            if (w.x == x) return name;
        }
        char id[32];
        std::snprintf(id, sizeof id, "?0x%lx", x);
        return id;
    }

    ::Window X(const char* name) const { return open_.at(name).x; }

    // Where a window is now: its frame on screen, else its icon when it is
    // minimised, else where the table put it.
    Box BoxOf(const Row& row, const char* name) {
        Box b;
        if (D().FrameRect(X(name), &b)) return b;
        const Win* w = bt::FindWin(row, name);
        if (w && (w->states & bt::kMinimised)) return w->icon;
        return w ? w->box : Box{};
    }

    void MoveTo(const Row& row, const bt::At& at) {
        bt::Pt p = at.win ? bt::Resolve(at, BoxOf(row, at.win)) : bt::Resolve(at, Box{});
        D().MovePointer(p);
        seen_.lastMove = p;
    }

    // Watches the foreground through `ticks` ticks of the program: it must
    // stay `expect` throughout, or become it. What the program asks of the
    // manager may take the manager a moment past the ticks, so a change is
    // waited for as long as only a fault needs.
    void Await(const char* expect, int ticks, const std::string& when) {
        std::string now = NameOf(D().Active());
        if (expect == nullptr || now == expect) {
            std::string changed;
            bool counted = D().WaitTicks(ticks, [&] {
                if (expect == nullptr || !changed.empty()) return;
                std::string fg = NameOf(D().Active());
                if (fg != expect) changed = fg.empty() ? "nothing" : fg;
            });
            if (!counted)
                seen_.stepFaults.push_back(when + ": the program ran no ticks");
            else if (!changed.empty())
                seen_.stepFaults.push_back(when + ": \"" + changed + "\" came to the front, \"" +
                                           expect + "\" was to stay");
            return;
        }
        if (!bt::WaitUntil([&] { return NameOf(D().Active()) == expect; }, bt::kGiveUpMs))
            seen_.stepFaults.push_back(when + ": \"" + NameOf(D().Active()) +
                                       "\" in front, expected \"" + expect + "\"");
    }

    // The program's window may still be mapping from its start, and the
    // manager gives a new window the focus: ask again until it holds.
    bool BringToFront(const char* name) {
        ::Window x = X(name);
        // Each request is given a moment before the next; only a fault
        // lets the limit pass.
        return bt::WaitUntil(
            [&] {
                D().Activate(x);
                return bt::WaitUntil([&] { return D().Active() == x; }, 500);
            },
            bt::kGiveUpMs);
    }

    void Play(const Row& row, bt::Timing timing) {
        bt::Settings s = row.settings;
        s.sokuji = timing == bt::Timing::AtOnce;
        ASSERT_TRUE(D().Restart(s, kPark)) << "the program did not start: " << D().ProgramOutput();
        ASSERT_TRUE(PrepareWindows(row));

        // A manager focuses a window it has just put on screen, in its own
        // time; the row begins once the focus has stayed put through three
        // of the program's ticks (the pointer rests where nothing is).
        ASSERT_TRUE(D().WaitFocusSettled(3)) << "the focus never came to rest";
        // As on the simulated desktop: the start window brought to the
        // front by the user, then the pointer seen resting on it.
        ASSERT_TRUE(BringToFront(row.start))
            << row.start << " did not come to the front; " << NameOf(D().Active()) << " did";
        MoveTo(row, bt::Centre(row.start));
        Await(row.start, 2, "at the start");

        for (size_t i = 0; i < row.path.size(); ++i) {
            const bt::Step& step = row.path[i];
            std::string when = "after step " + std::to_string(i + 1);
            std::string before = NameOf(D().Active());
            switch (step.op) {
                case bt::Op::Move:
                    MoveTo(row, step.at);
                    break;
                case bt::Op::Rest:
                    break;
                case bt::Op::Press:
                    D().Button(true);
                    break;
                case bt::Op::Release:
                    D().Button(false);
                    break;
                case bt::Op::Pause:
                    ASSERT_TRUE(D().Ctl("pause"));
                    break;
                case bt::Op::Resume:
                    ASSERT_TRUE(D().Ctl("resume"));
                    break;
                case bt::Op::Activate:
                    ASSERT_TRUE(BringToFront(step.arg));
                    break;
                case bt::Op::ClearForeground:
                    MoveTo(row, step.at);
                    Await(before.c_str(), 2, when);
                    // Some managers (icewm) always keep a window active:
                    // there the row cannot be built at all.
                    if (!D().ClearsActiveOnRootClick()) {
                        unbuildable_ =
                            "the window manager keeps a window in front after a "
                            "click on the bare desktop";
                        return;
                    }
                    D().Button(true);
                    D().Button(false);
                    ASSERT_TRUE(bt::WaitUntil([&] { return D().Active() == 0; }, bt::kGiveUpMs))
                        << "\"" << NameOf(D().Active()) << "\" stayed in front";
                    break;
                case bt::Op::Retitle:
                    ASSERT_TRUE(D().Retitle(step.arg, step.text));
                    break;
                case bt::Op::Close:
                    ASSERT_TRUE(D().Close(step.arg));
                    break;
                case bt::Op::CapsDown:
                    D().CapsLock(true);
                    break;
                case bt::Op::CapsUp:
                    D().CapsLock(false);
                    break;
            }
            Await(bt::ExpectedAfter(row, i, before), step.ticks + 1, when);
        }
    }

    bt::Observed Observe(const Row& row) {
        bt::Observed o = seen_;
        o.fg = NameOf(D().Active());
        for (const Win& w : row.windows) {
            o.minimised[w.name] = !D().Viewable(X(w.name));
            o.rect[w.name] = BoxOf(row, w.name);
        }
        o.pointer = D().Pointer();
        return o;
    }

    struct Open {
        ::Window x = 0;
        std::string key;
        bool dirty = false;
    };
    static bt::XDesk* desk_;
    static std::map<std::string, Open> open_;
    static int opened_, reused_;
    bt::Observed seen_;
    std::string unbuildable_;
};

bt::XDesk* X11Behaviour::desk_ = nullptr;
std::map<std::string, X11Behaviour::Open> X11Behaviour::open_;
int X11Behaviour::opened_ = 0;
int X11Behaviour::reused_ = 0;

// The frames' borders may differ from what the program was told by a pixel
// or two; the glide's arithmetic is held exactly on the simulated desktop.
constexpr int kGlideSlack = 2;

TEST_P(X11Behaviour, Holds) {
    const Row& row = *GetParam().row;
    if (row.simOnly) GTEST_SKIP() << "only on the simulated desktop: " << row.simOnly;
    // Each row is a program start and seconds of ticks: the suite plays
    // the rows with sokuji under one manager, whose ticks are the same.
    if (GetParam().timing == bt::Timing::AtOnce && gWm != "openbox")
        GTEST_SKIP() << "played with sokuji under openbox";
    ASSERT_TRUE(D().ok()) << "no X session: " << D().error();
    Play(row, GetParam().timing);
    if (!unbuildable_.empty()) GTEST_SKIP() << "cannot be built here: " << unbuildable_;
    if (HasFatalFailure()) {
        // Whatever the row left behind is not fit for the next one.
        for (auto& [name, w] : open_) w.dirty = true;
        return;
    }
    // Restores and glides land a little after the foreground moves; a
    // fault on the way will not go away by waiting. A row marked to differ
    // here is judged once two more ticks have passed: waiting for it to
    // agree would only wait out the limit.
    std::vector<std::string> faults;
    bool differs = row.pending || row.knownX11;
    if (differs) D().WaitTicks(2);
    bt::WaitUntil(
        [&] {
            faults = bt::Compare(row, Observe(row), kGlideSlack);
            return differs || faults.empty() || !seen_.stepFaults.empty();
        },
        bt::kGiveUpMs);
    bt::Judge(faults, row.pending ? row.pending : row.knownX11);
}

INSTANTIATE_TEST_SUITE_P(Table, X11Behaviour, testing::ValuesIn(bt::AllCases()),
                         [](const testing::TestParamInfo<bt::Case>& info) {
                             return bt::CaseName(info.param);
                         });

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--wm=", 5) == 0) gWm = argv[i] + 5;
    }
    return RUN_ALL_TESTS();
}
