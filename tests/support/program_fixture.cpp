/*
 * Gives each test a simulated desktop and cleared program globals. The reset runs both before and
 * after a test, so state doesn't pass between tests in either direction, and Restart repeats it
 * within one.
 */
#include "tests/support/program_fixture.h"

#include <cstring>

#include "app/app.h"
#include "app/appstate.h"
#include "settings/cfg.h"

void ResetProgramState() {
    memset(&cfg, 0, sizeof cfg);
    memset(&apprList, 0, sizeof apprList);
    hInstance = NULL;
    hwndMain = NULL;
    hwndTaskbar = NULL;
    trayPresent = 0;
    memset(&trayData, 0, sizeof trayData);
    hIconActive = hIconPaused = hIconCurrent = NULL;
    screenW = screenH = 0;
    // This and lastCaps are the only values here that don't start at zero; a global missing from
    // this list would carry over into the next test.
    running = 1;
    lastCaps = 2;
    setupOpen = 0;
    lastPt = POINT{0, 0};
    lastUnder = NULL;
    pendingTarget = NULL;
    countdown = 0;
    pendingNotIconic = 0;
    raiseTarget = NULL;
    raiseCountdown = 0;
    delayTimer = 0;
    arrivalHook = NULL;
    hookTop = NULL;
    hookFg = NULL;
    hookPlace = 0;
    lastMdi = NULL;
    startLatch = 0;
    memset(editBuf, 0, sizeof editBuf);
}

ProgramTest::ProgramTest() {
    ResetProgramState();
}

ProgramTest::~ProgramTest() {
    ResetProgramState();
}

void ProgramTest::Restart() {
    ResetProgramState();
    desk.Reset();
    // These handles named windows of the desktop just reset.
    taskbar = startButton = nullptr;
}

HWND ProgramTest::AddTaskbar() {
    sim::WindowSpec bar;
    bar.cls = "Shell_TrayWnd";
    bar.title = "";
    bar.style = WS_VISIBLE | WS_POPUP;
    bar.rect = RECT{0, 740, 1024, 768};
    taskbar = desk.Add(bar);
    sim::WindowSpec start;
    start.cls = "Button";
    start.title = "Start";
    start.style = WS_VISIBLE | WS_CHILD;
    // Lies inside the bar's rectangle, 2 pixels from its left, top and bottom edges.
    start.rect = RECT{2, 742, 60, 766};
    start.parent = taskbar;
    start.id = 304;
    startButton = desk.Add(start);
    return taskbar;
}

void ProgramTest::StartProgram(int nCmdShow) {
    StartUp(GetModuleHandleA(NULL), NULL, nCmdShow);
}

HWND ProgramTest::AddWindow(const std::string& title, RECT r, const std::string& cls) {
    sim::WindowSpec s;
    s.cls = cls;
    s.title = title;
    s.rect = r;
    return desk.Add(s);
}
