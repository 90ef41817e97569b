// The glide: exactly 99 pointer moves, accumulated in double precision and
// truncated toward zero, stopping a hundredth short of the target.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/engine.h"
#include "platform/sim/sim.h"

namespace {

struct GlideRow {
    const char* name;
    POINT from;
    POINT to;
    // Points the glide must have set at the given 1-based step.
    std::vector<std::pair<int, POINT>> at;
};

std::vector<POINT> CursorSets(const sim::Desktop& d) {
    std::vector<POINT> out;
    for (const sim::Event& e : d.Log(sim::Event::CursorSet)) out.push_back(POINT{e.x, e.y});
    return out;
}

TEST(Glide, VisitsTheAccumulatedPointsAndStopsShort) {
    const GlideRow rows[] = {
        {"diagonal down", {0, 0}, {100, 100}, {{1, {1, 1}}, {2, {2, 2}}, {99, {99, 99}}}},
        {"diagonal back", {100, 100}, {0, 0}, {{1, {99, 99}}, {99, {1, 1}}}},
        {"uneven steps", {200, 300}, {616, 216}, {{99, {611, 216}}}},
        {"negative truncates toward zero", {0, 0}, {-50, 30}, {{1, {0, 0}}, {99, {-49, 29}}}},
        {"rounding builds up", {0, 0}, {10, 0}, {{10, {0, 0}}, {50, {4, 0}}, {99, {9, 0}}}},
        {"already there", {40, 60}, {40, 60}, {{1, {40, 60}}, {50, {40, 60}}, {99, {40, 60}}}},
    };
    for (const GlideRow& row : rows) {
        SCOPED_TRACE(row.name);
        sim::Desktop desk;
        desk.SetCursor(row.from.x, row.from.y);
        GlidePointer(row.to.x, row.to.y);
        std::vector<POINT> sets = CursorSets(desk);
        ASSERT_EQ(sets.size(), 99u);
        for (const auto& [step, want] : row.at) {
            EXPECT_EQ(sets[step - 1].x, want.x) << "step " << step;
            EXPECT_EQ(sets[step - 1].y, want.y) << "step " << step;
        }
        for (const POINT& p : sets) {
            bool atTarget = p.x == row.to.x && p.y == row.to.y;
            bool startIsTarget = row.from.x == row.to.x && row.from.y == row.to.y;
            EXPECT_TRUE(!atTarget || startIsTarget) << "the glide never lands on its target";
        }
    }
}

// Differences across the whole coordinate range need 33 bits; the suite also
// runs under UBSan, which turns any overflow here into a failure.
TEST(Glide, AcrossTheWholeCoordinateRange) {
    sim::Desktop desk;
    desk.SetCursor(INT_MIN, INT_MIN);
    POINT start = desk.Cursor();
    GlidePointer(INT_MAX, INT_MAX);
    std::vector<POINT> sets = CursorSets(desk);
    ASSERT_EQ(sets.size(), 99u);
    for (size_t i = 1; i < sets.size(); i++) EXPECT_GE(sets[i].x, sets[i - 1].x);
    // The sim may pin the pointer to the screen; the glide itself must not
    // have wrapped around.
    EXPECT_GE(sets.back().x, start.x);
}

}  // namespace
