// A simulated desktop with the program's state reset, for tests that drive
// the program's own procedures.
#ifndef ZEPHINE32_TESTS_SUPPORT_PROGRAM_FIXTURE_H
#define ZEPHINE32_TESTS_SUPPORT_PROGRAM_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim.h"

// Puts every global of the program back to its value at process start.
void ResetProgramState();

class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest();
    ~ProgramTest() override;

    // A fresh desktop and program state, for a table whose rows each start over.
    void Restart();
    // A taskbar like the shell's: class "Shell_TrayWnd" along the bottom of
    // the screen, with the Start button (a "Button", control 304) at its left.
    HWND AddTaskbar();
    // Runs everything WinMain does before its loop: finds the taskbar (add it
    // first for tray mode), creates the main window, loads the settings.
    void StartProgram(int nCmdShow = SW_SHOWNORMAL);
    // A plain top-level window of another program, on top of the z-order.
    HWND AddWindow(const std::string& title, RECT r, const std::string& cls = "Notepad");

    sim::Desktop desk;
    HWND taskbar = nullptr;
    HWND startButton = nullptr;
};

#endif  // ZEPHINE32_TESTS_SUPPORT_PROGRAM_FIXTURE_H
