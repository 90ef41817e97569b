// The focus-change sound: what OpenWave and the focus changes send to the
// MCI device, with real wave files on the simulated desktop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/appstate.h"
#include "engine/engine.h"
#include "platform/mci/device.h"
#include "settings/cfg.h"
#include "tests/support/program_fixture.h"

namespace {

// A short, valid 8 kHz mono 16-bit PCM wave file.
void WriteWave(const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    // 800 samples of 2 bytes make 1600 data bytes, a tenth of a second at 8 kHz.
    const uint32_t samples = 800, dataBytes = samples * 2;
    // Both helpers write the machine's own byte order, which must be little-endian for a RIFF
    // file.
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 of headers and 1600 of data give 1636 for
    // a file of 1644 bytes.
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    // A sawtooth that repeats every 40 samples and peaks at 39 * 800 = 31200, within the positive
    // 16-bit range.
    for (uint32_t i = 0; i < samples; ++i) u16(uint16_t((i % 40) * 800));
}

// Commands and Results read the same MCI events in the same order, so an index pairs a command
// with its result, where 0 means success. UseWave only fills in cfg; a new path reaches the device
// when OpenWave is called.
class SoundTest : public ProgramTest {
  protected:
    void SetUp() override {
        StartProgram();
        // The blanks put each path built from dir through the unquoted open command.
        dir = desk.ConfigDir() + "/sounds with blanks";
        std::filesystem::create_directories(dir);
        target = AddWindow("Target", RECT{300, 300, 600, 600});
        desk.ClearLog();
    }
    std::vector<std::string> Commands() {
        std::vector<std::string> out;
        for (const sim::Event& e : desk.Log(sim::Event::Mci)) out.push_back(e.text);
        return out;
    }
    std::vector<uint32_t> Results() {
        std::vector<uint32_t> out;
        for (const sim::Event& e : desk.Log(sim::Event::Mci)) out.push_back(e.a);
        return out;
    }
    void UseWave(bool flag, const std::string& path) {
        cfg.waveflag = flag ? 1 : 0;
        // Cuts a path at 143 bytes, leaving room for the NUL in the 144-byte field.
        snprintf(cfg.wave, sizeof cfg.wave, "%s", path.c_str());
    }
    std::string dir;
    HWND target = nullptr;
};

TEST_F(SoundTest, FlagOffSendsNothingAtOpenOrFocusChange) {
    std::string path = dir + "/a.wav";
    WriteWave(path);
    UseWave(false, path);
    OpenWave();
    ActivateTarget(target);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(desk.Plays().empty());
    // Silence must not come from a focus change that failed.
    EXPECT_EQ(GetForegroundWindow(), target);
}

TEST_F(SoundTest, EmptyPathOnlyClosesAndFocusChangesStaySilent) {
    UseWave(true, "");
    OpenWave();
    ActivateTarget(target);
    // The whole list is compared: close is sent although nothing was opened, and neither an open
    // nor a play follows it.
    EXPECT_EQ(Commands(), std::vector<std::string>{"close wa"});
    EXPECT_TRUE(desk.Plays().empty());
}

TEST_F(SoundTest, AMissingFileFailsSilentlyAndEveryFocusChangeStillPlays) {
    std::string path = dir + "/missing.wav";
    UseWave(true, path);
    OpenWave();
    ActivateTarget(target);
    HWND second = AddWindow("Second", RECT{0, 0, 100, 100});
    ActivateTarget(second);
    auto cmds = Commands();
    // One close, one open and a play for each of the two focus changes. The count is asserted
    // before the list is indexed.
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_EQ(cmds[1], "open " + path + " alias wa");
    EXPECT_EQ(cmds[2], "play wa from 0");
    EXPECT_EQ(cmds[3], "play wa from 0");
    auto results = Results();
    // The open fails, so the alias does not exist and the play fails too. Plays therefore stays
    // empty although play commands were sent.
    EXPECT_NE(results[1], 0u);
    EXPECT_NE(results[2], 0u);
    EXPECT_TRUE(desk.Plays().empty());
    EXPECT_EQ(GetForegroundWindow(), second);
}

TEST_F(SoundTest, APathWithBlanksOpensUnquotedAndPlaysBeforeTheBeepAndTheFocusChange) {
    std::string path = dir + "/focus change.wav";
    WriteWave(path);
    UseWave(true, path);
    // The beep is switched on only so that its place in the order can be checked.
    cfg.beep = 1;
    OpenWave();
    ActivateTarget(target);
    auto cmds = Commands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0], "close wa");
    EXPECT_EQ(cmds[1], "open " + path + " alias wa");
    EXPECT_EQ(Results()[1], 0u);
    EXPECT_EQ(desk.Plays(), std::vector<std::string>{path});
    // The wave first, then the beep, then the focus change.
    std::vector<sim::Event::Kind> order;
    for (const sim::Event& e : desk.Log())
        if (e.kind == sim::Event::Mci || e.kind == sim::Event::Beep ||
            e.kind == sim::Event::Foreground)
            order.push_back(e.kind);
    // The three MCI events are close, open and play; other kinds of event are filtered out above.
    std::vector<sim::Event::Kind> want = {sim::Event::Mci, sim::Event::Mci, sim::Event::Mci,
                                          sim::Event::Beep, sim::Event::Foreground};
    EXPECT_EQ(order, want);
}

TEST_F(SoundTest, ALongestPathOf143BytesMakesA157ByteCommand) {
    std::string path = dir + "/";
    // The filler takes what the folder and ".wav" leave of 143 bytes: a 60-byte prefix gets 79
    // letters. The prefix must not exceed 139 bytes, or the unsigned subtraction wraps round.
    path += std::string(143 - path.size() - 4, 'w') + ".wav";
    ASSERT_EQ(path.size(), 143u);
    WriteWave(path);
    UseWave(true, path);
    OpenWave();
    auto cmds = Commands();
    ASSERT_EQ(cmds.size(), 2u);
    // 5 bytes of "open ", 143 of path and 9 of " alias wa".
    EXPECT_EQ(cmds[1].size(), 157u);
    EXPECT_EQ(Results()[1], 0u);
    ActivateTarget(target);
    EXPECT_EQ(desk.Plays(), std::vector<std::string>{path});
}

TEST_F(SoundTest, TurningTheSoundOffLeavesTheFileOpenUntilItIsTurnedOnAgain) {
    std::string first = dir + "/first.wav", second = dir + "/second.wav";
    WriteWave(first);
    WriteWave(second);
    UseWave(true, first);
    OpenWave();
    UseWave(false, first);
    desk.ClearLog();
    // With the flag off this sends nothing, not even a close, so the alias stays open.
    OpenWave();
    ActivateTarget(target);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(zp::mci::SystemDevice().IsOpen("wa"));

    UseWave(true, second);
    OpenWave();
    auto cmds = Commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0], "close wa");
    // Success shows that the first file was still open; closing it frees the alias for the second.
    EXPECT_EQ(Results()[0], 0u);
    EXPECT_EQ(cmds[1], "open " + second + " alias wa");
    EXPECT_EQ(Results()[1], 0u);
}

TEST_F(SoundTest, NoSoundForExcludedMinimisedMdiOrStartButtonActions) {
    std::string path = dir + "/a.wav";
    WriteWave(path);
    UseWave(true, path);
    // A valid file is opened first, so that a wrongly sent play would really sound and be logged.
    OpenWave();
    desk.ClearLog();

    // Excluded by its title.
    strcpy(apprList.slots[0].text, "Tar");
    // len has to match the text and count has to cover the slot for the entry to be consulted.
    // "Tar" then matches "Target" as a prefix.
    apprList.slots[0].len = 3;
    apprList.count = 1;
    ActivateTarget(target);

    // A minimised window, in every icon mode.
    HWND icon = AddWindow("Icon", RECT{0, 0, 50, 50});
    desk.Minimize(icon, true);
    // Modes 3 and 4 activate or restore the window, and even these must stay silent.
    for (LONG mode = 1; mode <= 4; ++mode) {
        cfg.IconMode = mode;
        ApplyIconMode(icon);
    }

    // An MDI child under the pointer.
    cfg.MDIActivate = 1;
    HWND frame = AddWindow("Frame", RECT{600, 0, 900, 300});
    sim::WindowSpec client;
    client.cls = "MDIClient";
    client.parent = frame;
    client.rect = RECT{610, 30, 890, 290};
    client.style = WS_VISIBLE | WS_CHILD;
    HWND mdiClient = desk.Add(client);
    sim::WindowSpec child;
    child.cls = "DocWindow";
    // The child sits in an MDIClient window inside a frame, the nesting that makes it an MDI
    // child.
    child.parent = mdiClient;
    child.rect = RECT{620, 40, 800, 200};
    child.style = WS_VISIBLE | WS_CHILD;
    TryMdiChild(desk.Add(child));

    // The Start button.
    HWND bar = AddTaskbar();
    // SetUp starts the program without a taskbar, so the globals that describe one are set by
    // hand.
    hwndTaskbar = bar;
    trayPresent = 1;
    cfg.startbuttonflag = 1;
    cfg.programmenuflag = 1;
    TryStartButton(startButton);

    // The log was not cleared between the four actions, so this one check covers them all.
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(desk.Plays().empty());
}

}  // namespace
