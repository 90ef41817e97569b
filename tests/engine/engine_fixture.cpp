/*
 * Sets up the simulated desktop for the engine's tests and turns its event log into short answers.
 * The helpers that add windows fill in a specification and hand it to the desktop. The queries
 * filter the shared log, so they cover what has happened since it was last cleared. The pattern
 * helper writes the program's global exclusion list directly.
 */
#include "engine_fixture.h"

#include <algorithm>

#include "app/app.h"

void EngineTest::SetUp() {
    AddTaskbar();
    StartProgram();
    cfg.EsSize = 0;
    // Start-up events are dropped here, so a test's counts begin at zero.
    desk.ClearLog();
}

HWND EngineTest::Add(RECT r, const std::string& title, const std::string& cls, DWORD style,
                     DWORD exStyle, HWND owner) {
    sim::WindowSpec s;
    s.cls = cls;
    s.title = title;
    s.rect = r;
    s.style = style;
    s.exStyle = exStyle;
    s.owner = owner;
    return desk.Add(s);
}

HWND EngineTest::AddChild(HWND parent, RECT r, const std::string& cls, int id, DWORD style) {
    sim::WindowSpec s;
    s.cls = cls;
    s.rect = r;
    s.style = style;
    s.parent = parent;
    s.id = id;
    return desk.Add(s);
}

std::vector<HWND> EngineTest::Foregrounds() const {
    std::vector<HWND> out;
    for (const sim::Event& e : desk.Log(sim::Event::Foreground)) out.push_back(e.hwnd);
    return out;
}

std::vector<sim::Event> EngineTest::ActionsOn(HWND w) const {
    std::vector<sim::Event> out;
    for (const sim::Event& e : desk.Log()) {
        bool acts = e.kind == sim::Event::Posted || e.kind == sim::Event::Sent ||
                    e.kind == sim::Event::Foreground || e.kind == sim::Event::Show;
        if (acts && e.hwnd == w) out.push_back(e);
    }
    return out;
}

size_t EngineTest::Count(sim::Event::Kind kind) const {
    return desk.Log(kind).size();
}

POINT EngineTest::LastCursorSet() const {
    std::vector<sim::Event> sets = desk.Log(sim::Event::CursorSet);
    if (sets.empty()) return POINT{INT32_MIN, INT32_MIN};
    return POINT{sets.back().x, sets.back().y};
}

// Surplus slots are dropped, and long texts are cut to leave room for the zero byte that memset
// put there. count is stored as given, whatever the number of slots.
void EngineTest::SetPatterns(const std::vector<std::string>& slots, LONG count) {
    memset(&apprList, 0, sizeof apprList);
    for (size_t i = 0; i < slots.size() && i < APPR_SLOTS; i++) {
        std::string text = slots[i].substr(0, APPR_TEXT_SIZE - 1);
        memcpy(apprList.slots[i].text, text.data(), text.size());
        apprList.slots[i].len = (LONG)text.size();
    }
    apprList.count = count;
}
