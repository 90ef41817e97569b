// The z-order is an array with copies of each window's rectangle and
// state; every way of changing the order or a window must leave the listed
// order, the walks of GetWindow in both directions, the rectangles a walk
// reads and the hit test telling the same story as a plain list.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/win32.h"

namespace {

HWND NewForeign(HWND parent = nullptr, RECT r = RECT{0, 0, 10, 10}) {
    zp::ForeignSpec f;
    f.cls = "Other";
    f.rect = r;
    f.parent = parent;
    return zp::Core::Get().ForeignCreate(f);
}

std::vector<HWND> WalkDown() {
    std::vector<HWND> out;
    const auto& z = zp::Core::Get().ZOrder();
    if (z.empty()) return out;
    for (HWND h = GetWindow(z.back(), GW_HWNDFIRST); h && out.size() <= z.size();
         h = GetWindow(h, GW_HWNDNEXT))
        out.push_back(h);
    return out;
}

std::vector<HWND> WalkUp() {
    std::vector<HWND> out;
    const auto& z = zp::Core::Get().ZOrder();
    if (z.empty()) return out;
    for (HWND h = GetWindow(z.front(), GW_HWNDLAST); h && out.size() <= z.size();
         h = GetWindow(h, GW_HWNDPREV))
        out.insert(out.begin(), h);
    return out;
}

class ZOrderTest : public ::testing::Test {
  protected:
    void SetUp() override { zp::Core::Get().Reset(nullptr); }
    void TearDown() override { zp::Core::Get().Reset(nullptr); }
};

bool Holds(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Random changes of every kind, of the order and of the windows'
// rectangles and states, checked after each one against a model: the
// order, the walks both ways with the rectangle of every window passed
// (which a walk reads from the z-order's copies), a walk that goes on from
// where it stood before the change, and the hit test, which reads copies
// of its own.
TEST_F(ZOrderTest, EveryChangeKeepsTheListTheWalksAndTheHitTestInStep) {
    zp::Core& c = zp::Core::Get();
    std::mt19937 rng(20261220);
    struct Facts {
        RECT rect;
        RECT restored;
        bool visible = true;
        bool minimized = false;
    };
    std::vector<HWND> model;  // topmost first
    std::map<HWND, Facts> facts;
    std::vector<HWND> gone;
    auto pick = [&](const std::vector<HWND>& v) { return v[rng() % v.size()]; };
    auto randomRect = [&] {
        LONG x = LONG(rng() % 40), y = LONG(rng() % 40);
        return RECT{x, y, x + LONG(rng() % 30), y + LONG(rng() % 30)};
    };
    auto below = [&](HWND h) -> HWND {
        auto it = std::find(model.begin(), model.end(), h);
        return it == model.end() || it + 1 == model.end() ? nullptr : *(it + 1);
    };
    for (int step = 0; step < 4000; ++step) {
        // A walk stands at some window when the change comes.
        HWND standing = model.empty() ? nullptr : GetWindow(pick(model), GW_HWNDNEXT);
        int op = model.size() < 3 ? 0 : int(rng() % 11);
        std::string what;
        switch (op) {
            case 0: {
                what = "create";
                RECT r = randomRect();
                HWND h = NewForeign(nullptr, r);
                model.insert(model.begin(), h);
                facts[h] = Facts{r, r};
                break;
            }
            case 1: {
                what = "destroy";
                HWND h = pick(model);
                c.ForeignDestroy(h);
                std::erase(model, h);
                facts.erase(h);
                gone.push_back(h);
                break;
            }
            case 2: {
                what = "raise";
                HWND h = pick(model);
                c.Raise(h);
                std::erase(model, h);
                model.insert(model.begin(), h);
                break;
            }
            case 3: {
                what = "lower";
                HWND h = pick(model);
                c.Lower(h);
                std::erase(model, h);
                model.push_back(h);
                break;
            }
            case 4: {
                what = "place below";
                HWND h = pick(model), above = pick(model);
                c.PlaceBelow(h, above);
                if (h != above) {
                    std::erase(model, h);
                    model.insert(std::find(model.begin(), model.end(), above) + 1, h);
                }
                break;
            }
            case 5: {
                // A window gone, or one that is no top-level window, asked
                // for as a neighbour: the moved window goes to the bottom.
                what = "place below a window not in the z-order";
                HWND h = pick(model);
                // (Away from the points the hit test is asked about.)
                HWND stranger = gone.empty() || rng() % 2
                                    ? NewForeign(pick(model), RECT{500, 500, 510, 510})
                                    : pick(gone);
                c.PlaceBelow(h, stranger);
                std::erase(model, h);
                model.push_back(h);
                break;
            }
            case 6: {
                what = "move";
                HWND h = pick(model);
                RECT r = randomRect();
                c.ForeignSetRect(h, r);
                facts[h].rect = r;
                if (!facts[h].minimized) facts[h].restored = r;
                break;
            }
            case 7: {
                what = "show or hide";
                HWND h = pick(model);
                Facts& f = facts[h];
                f.visible = !f.visible;
                c.ForeignSetStyle(h,
                                  WS_OVERLAPPEDWINDOW | (f.visible ? WS_VISIBLE : 0) |
                                      (f.minimized ? WS_MINIMIZE : 0),
                                  0);
                break;
            }
            case 8: {
                what = "minimise or restore";
                HWND h = pick(model);
                Facts& f = facts[h];
                f.minimized = !f.minimized;
                c.ForeignSetMinimized(h, f.minimized);
                if (f.minimized) {
                    f.restored = f.rect;
                } else {
                    f.rect = f.restored;
                }
                break;
            }
            default: {
                // Part of the order given, with a stale handle and a repeat;
                // what is left out keeps its order below.
                what = "set";
                std::vector<HWND> given, rest = model;
                for (int i = 0; i < 4; ++i) {
                    HWND h = pick(model);
                    if (std::find(given.begin(), given.end(), h) == given.end()) given.push_back(h);
                }
                std::erase_if(rest, [&](HWND h) {
                    return std::find(given.begin(), given.end(), h) != given.end();
                });
                std::vector<HWND> asked = given;
                asked.push_back(given.front());
                if (!gone.empty()) asked.insert(asked.begin() + 1, gone.back());
                c.SetZOrder(asked);
                model = given;
                model.insert(model.end(), rest.begin(), rest.end());
                break;
            }
        }
        std::string at = "step " + std::to_string(step) + ": " + what;
        // The walk that stood somewhere goes on from there.
        if (standing && facts.count(standing)) {
            RECT r{};
            ASSERT_TRUE(GetWindowRect(standing, &r)) << at;
            ASSERT_TRUE(SameRect(r, facts[standing].rect)) << at;
            ASSERT_EQ(GetWindow(standing, GW_HWNDNEXT), below(standing)) << at;
        }
        ASSERT_EQ(c.ZOrder(), model) << at;
        ASSERT_EQ(WalkDown(), model) << at;
        ASSERT_EQ(WalkUp(), model) << at;
        for (HWND h = GetWindow(model.front(), GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT)) {
            RECT r{};
            ASSERT_TRUE(GetWindowRect(h, &r)) << at;
            ASSERT_TRUE(SameRect(r, facts[h].rect)) << at;
        }
        POINT pt{LONG(rng() % 60), LONG(rng() % 60)};
        HWND hit = nullptr;
        for (HWND h : model) {
            if (facts[h].visible && Holds(facts[h].rect, pt)) {
                hit = h;
                break;
            }
        }
        ASSERT_EQ(WindowFromPoint(pt), hit) << at;
        for (HWND h : gone) ASSERT_EQ(GetWindow(h, GW_HWNDNEXT), nullptr);
    }
}

// The hit test compares each window with the point in one step, on values
// it keeps clamped to 32 bits; at the ends of the range, and beyond where
// that holds, it must answer as the plain comparison of the sides does.
TEST_F(ZOrderTest, TheHitTestAnswersAsTheRectangleSaysAtTheEndsOfTheRange) {
    constexpr LONG kMin = INT32_MIN, kMax = INT32_MAX, kFar = 1L << 30;
    const struct {
        RECT rect;
        POINT pt;
    } rows[] = {
        {{-5, -5, 5, 5}, {-5, -5}},
        {{-5, -5, 5, 5}, {4, 4}},
        {{-5, -5, 5, 5}, {5, 0}},
        {{-5, -5, 5, 5}, {0, 5}},
        {{-5, -5, 5, 5}, {-6, 0}},
        {{10, 10, 10, 20}, {10, 15}},  // empty
        {{10, 10, 0, 0}, {5, 5}},      // turned inside out
        {{kMin, kMin, kMax, kMax}, {0, 0}},
        {{kMin, kMin, kMax, kMax}, {kMin, kMin}},
        {{kMin, kMin, kMax, kMax}, {kMax - 1, kMax - 1}},
        {{kMin, kMin, kMax, kMax}, {kMax, 0}},
        {{kMin, 0, kMin, 10}, {kMin, 5}},
        {{kMin, 0, kMin, 10}, {0, 5}},
        {{0, kMin, 10, kMin}, {5, 0}},
        {{kMax, 0, kMax, 10}, {kMax, 5}},
        {{kFar - 10, 0, kFar + 10, 10}, {kFar - 1, 5}},
        {{kFar - 10, 0, kFar + 10, 10}, {kFar, 5}},
        {{kFar - 10, 0, kFar + 10, 10}, {kFar + 9, 5}},
        {{kFar - 10, 0, kFar + 10, 10}, {kFar + 10, 5}},
        {{0, -kFar - 10, 10, -kFar + 10}, {5, -kFar}},
        {{0, -kFar - 10, 10, -kFar + 10}, {5, -kFar - 10}},
        {{0, -kFar - 10, 10, -kFar + 10}, {5, -kFar - 11}},
    };
    for (const auto& row : rows) {
        zp::Core::Get().Reset(nullptr);
        HWND under = NewForeign(nullptr, RECT{-100, -100, 100, 100});
        HWND w = NewForeign(nullptr, row.rect);
        HWND expected = Holds(row.rect, row.pt)                     ? w
                        : Holds(RECT{-100, -100, 100, 100}, row.pt) ? under
                                                                    : nullptr;
        EXPECT_EQ(WindowFromPoint(row.pt), expected)
            << "rect " << row.rect.left << "," << row.rect.top << "," << row.rect.right << ","
            << row.rect.bottom << " point " << row.pt.x << "," << row.pt.y;
        // Hidden, it is hit nowhere.
        zp::Core::Get().ForeignSetStyle(w, WS_OVERLAPPEDWINDOW, 0);
        EXPECT_NE(WindowFromPoint(row.pt), w);
    }
}

TEST_F(ZOrderTest, TheEndsAndAResetLeaveNoNeighbours) {
    zp::Core& c = zp::Core::Get();
    HWND a = NewForeign(), b = NewForeign();  // b on top
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), nullptr);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), a);
    c.ForeignDestroy(b);
    c.ForeignDestroy(a);
    EXPECT_TRUE(c.ZOrder().empty());
    HWND d = NewForeign();
    c.Reset(nullptr);
    EXPECT_TRUE(c.ZOrder().empty());
    EXPECT_EQ(GetWindow(d, GW_HWNDFIRST), nullptr);
    HWND e = NewForeign();
    EXPECT_EQ(c.ZOrder(), std::vector<HWND>{e});
}

}  // namespace
