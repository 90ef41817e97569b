// Quit and reload as other programs ask for them: taken only with the guard
// and with CtlCommands on, as stored; every other value leaves the program
// deaf to both, as it was before they existed.
#include <gtest/gtest.h>

#include <optional>

#include "app/app.h"
#include "app/appstate.h"
#include "app/control.h"
#include "platform/core/core.h"
#include "settings/cfg.h"
#include "settings/settings.h"
#include "tests/support/program_fixture.h"

namespace {

void Store(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    DWORD disposition;
    char noClass[] = "";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\Zephine32\\CFG", 0, noClass,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key, &disposition),
              ERROR_SUCCESS);
    if (data != nullptr)
        RegSetValueExA(key, name, 0, type, (const BYTE*)data, size);
    else
        RegDeleteValueA(key, name);
    RegCloseKey(key);
}

void StoreNumber(const char* name, std::optional<LONG> value) {
    if (value)
        Store(name, REG_DWORD, &*value, sizeof *value);
    else
        Store(name, REG_DWORD, nullptr, 0);
}

const zp::Core::Timer* PollTimer() {
    for (const zp::Core::Timer& t : zp::Core::Get().timers)
        if (t.hwnd == hwndMain && t.id == POLL_TIMER) return &t;
    return nullptr;
}

// Takes everything queued, as the message loop would.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        DispatchMessageA(&msg);
    }
}

struct CommandRow {
    const char* name;
    std::optional<LONG> stored;
    bool taken;
};

class CommandsTest : public ProgramTest, public testing::WithParamInterface<CommandRow> {
  protected:
    void SetUp() override {
        StoreNumber("CtlCommands", GetParam().stored);
        StoreNumber("timer", 400);
        StartProgram();
        desk.ClearLog();
    }
};

TEST_P(CommandsTest, QuitClosesTheProgramOnlyWhenTaken) {
    const CommandRow& row = GetParam();
    EXPECT_EQ(SendMessageA(hwndMain, CM_QUIT, 0, CM_SETSTATE_GUARD), row.taken ? 1 : 0);
    EXPECT_TRUE(IsWindow(hwndMain)) << "the sender must have its answer first";
    Pump();
    EXPECT_EQ(IsWindow(hwndMain) == FALSE, row.taken);
}

TEST_P(CommandsTest, ReloadReadsTheStoreRestartsTheTimerAndReopensTheSound) {
    const CommandRow& row = GetParam();
    StoreNumber("timer", 250);
    StoreNumber("EsSize", 3);
    const char wave[] = "/tmp/ring.wav";
    Store("wave", REG_SZ, wave, sizeof wave - 1);
    Store("waveflag", REG_SZ, "True", 5);
    lastCaps = 0;
    desk.Advance(150);
    EXPECT_EQ(SendMessageA(hwndMain, CM_RELOAD, 0, CM_SETSTATE_GUARD), row.taken ? 1 : 0);
    EXPECT_EQ(cfg.timer, row.taken ? 250 : 400);
    EXPECT_EQ(cfg.EsSize, row.taken ? 3 : 10);
    EXPECT_EQ(std::string(cfg.wave), row.taken ? wave : "");
    ASSERT_NE(PollTimer(), nullptr);
    EXPECT_EQ(PollTimer()->interval, row.taken ? 250u : 400u);
    EXPECT_EQ(PollTimer()->due, row.taken ? desk.Now() + 250 : uint64_t(400));
    bool opened = false;
    for (const sim::Event& e : desk.Log(sim::Event::Mci))
        if (e.text.find("open") == 0 && e.text.find(wave) != std::string::npos) opened = true;
    EXPECT_EQ(opened, row.taken);
    EXPECT_EQ(lastCaps, row.taken ? 2 : 0) << "Caps Lock is read afresh under the new mode";
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandsTest,
                         testing::Values(CommandRow{"missing", std::nullopt, false},
                                         CommandRow{"off", 0, false}, CommandRow{"on", 1, true},
                                         CommandRow{"above the range", 2, false},
                                         CommandRow{"below the range", -1, false}),
                         [](const testing::TestParamInfo<CommandRow>& info) {
                             std::string s = info.param.name;
                             for (char& c : s)
                                 if (c == ' ') c = '_';
                             return s;
                         });

class CommandGuardTest : public ProgramTest {};

// With the setting on, a wrong guard is still refused and changes nothing.
TEST_F(CommandGuardTest, AWrongGuardIsRefused) {
    StoreNumber("CtlCommands", 1);
    StartProgram();
    StoreNumber("timer", 250);
    for (LPARAM bad : {LPARAM(0), LPARAM(CM_SETSTATE_GUARD + 1), LPARAM(-1)}) {
        EXPECT_EQ(SendMessageA(hwndMain, CM_RELOAD, 0, bad), 0);
        EXPECT_EQ(SendMessageA(hwndMain, CM_QUIT, 0, bad), 0);
    }
    Pump();
    EXPECT_TRUE(IsWindow(hwndMain));
    EXPECT_EQ(cfg.timer, 400);
}

}  // namespace
