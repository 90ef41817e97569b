// The z-order keeps each record linked to its neighbours; every way of
// changing it must leave the links, the listed order and the walks of
// GetWindow in both directions telling the same story as a plain list.
#include <gtest/gtest.h>

#include <algorithm>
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

// Random moves of every kind, checked after each one against the model;
// the hit test, which reads the order from its own array, must find the
// model's topmost window under a point.
TEST_F(ZOrderTest, EveryChangeKeepsListLinksAndWalksInStep) {
    zp::Core& c = zp::Core::Get();
    std::mt19937 rng(20261220);
    std::vector<HWND> model;  // topmost first
    std::vector<HWND> gone;
    auto pick = [&](const std::vector<HWND>& v) { return v[rng() % v.size()]; };
    for (int step = 0; step < 3000; ++step) {
        int op = model.size() < 3 ? 0 : int(rng() % 8);
        std::string what;
        switch (op) {
            case 0: {
                what = "create";
                LONG x = LONG(rng() % 40), y = LONG(rng() % 40);
                model.insert(model.begin(), NewForeign(nullptr, RECT{x, y, x + 20, y + 20}));
                break;
            }
            case 1: {
                what = "destroy";
                HWND h = pick(model);
                c.ForeignDestroy(h);
                std::erase(model, h);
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
            case 4:
            case 5: {
                what = "place below";
                HWND h = pick(model), above = pick(model);
                c.PlaceBelow(h, above);
                if (h != above) {
                    std::erase(model, h);
                    model.insert(std::find(model.begin(), model.end(), above) + 1, h);
                }
                break;
            }
            case 6: {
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
        ASSERT_EQ(c.ZOrder(), model) << "step " << step << ": " << what;
        ASSERT_EQ(WalkDown(), model) << "step " << step << ": " << what;
        ASSERT_EQ(WalkUp(), model) << "step " << step << ": " << what;
        POINT pt{LONG(rng() % 60), LONG(rng() % 60)};
        HWND hit = nullptr;
        for (HWND h : model) {
            RECT r{};
            GetWindowRect(h, &r);
            if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
                hit = h;
                break;
            }
        }
        ASSERT_EQ(WindowFromPoint(pt), hit) << "step " << step << ": " << what;
        for (HWND h : gone) ASSERT_EQ(GetWindow(h, GW_HWNDNEXT), nullptr);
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
