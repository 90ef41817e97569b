// Kept apart from sim.cpp so that tests of the platform alone, which have no
// program to run, need no WinMain.
#include "platform/sim/sim.h"

namespace sim {

int Desktop::RunWinMain(int nCmdShow) {
    char empty[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, empty, nCmdShow);
}

}  // namespace sim
