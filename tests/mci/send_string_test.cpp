// mciSendStringA over the core's backend: the backend's player plays, and
// the backend is told every command with its result.
#include <gtest/gtest.h>

#include "mci_test_util.h"
#include "platform/core/core.h"
#include "platform/mci/device.h"
#include "platform/win32.h"

namespace {

// Only what the MCI device reaches: the sound player and the note.
class SoundOnlyBackend final : public zp::Backend {
  public:
    uint64_t Now() override { return 0; }
    void Wait(uint64_t) override {}
    POINT CursorPos() override { return {}; }
    bool SetCursorPos(int, int) override { return false; }
    SHORT KeyState(int, bool) override { return 0; }
    SIZE ScreenSize() override { return {640, 480}; }
    bool Activate(zp::Window&) override { return false; }
    bool ShowForeign(zp::Window&, int) override { return false; }
    bool PostForeign(zp::Window&, UINT, WPARAM, LPARAM) override { return true; }
    LRESULT SendForeign(zp::Window&, UINT, WPARAM, LPARAM) override { return 0; }
    void Beep(UINT) override {}
    bool Tray(DWORD, const NOTIFYICONDATAA&) override { return false; }
    // The view is copied into a string because the tests read the notes after the call that passed
    // it has returned.
    void NoteMci(std::string_view command, MCIERROR result) override {
        notes.emplace_back(std::string(command), result);
    }
    zp::mci::Player& SoundPlayer() override { return player; }

    mcitest::FakePlayer player;
    std::vector<std::pair<std::string, MCIERROR>> notes;
};

// The MCI device and the core are shared by the whole process, so each test resets the device
// before it starts and clears both after it ends.
class SendStringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        zp::mci::ResetSystemDevice();
        // The name has a space in it and goes into the open command without quotes, so a
        // successful open shows that the file name runs up to " alias ".
        wav_ = dir_ / "focus sound.wav";
        ASSERT_TRUE(mcitest::WriteTone(wav_));
    }
    void TearDown() override {
        // The backend was a local of the test body and is already destroyed here, so the core has
        // to let go of its pointer before another test uses it.
        zp::Core::Get().Reset(nullptr);
        zp::mci::ResetSystemDevice();
    }
    MCIERROR Send(const std::string& command) {
        char ret[100];
        return mciSendStringA(command.c_str(), ret, sizeof ret, nullptr);
    }

    mcitest::TempDir dir_;
    std::string wav_;
};

TEST_F(SendStringTest, TheProgramsCommandsPlayOnTheBackendAndAreNoted) {
    SoundOnlyBackend backend;
    zp::Core::Get().Reset(&backend);
    // Nothing is open under this name yet. The command fails, yet it appears in the notes with its
    // error like the ones that succeed.
    EXPECT_EQ(Send("close wa"), MCIERROR(MCIERR_INVALID_DEVICE_NAME));
    EXPECT_EQ(Send("open " + wav_ + " alias wa"), 0u);
    EXPECT_EQ(Send("play wa from 0"), 0u);
    EXPECT_EQ(Send("close wa"), 0u);
    // Closing the alias while it plays is what puts "stop" in the log; the failed close at the
    // start reached no player.
    EXPECT_EQ(backend.player.log, (std::vector<std::string>{"play " + wav_, "stop"}));
    std::vector<std::pair<std::string, MCIERROR>> want = {
        {"close wa", MCIERR_INVALID_DEVICE_NAME},
        {"open " + wav_ + " alias wa", 0},
        {"play wa from 0", 0},
        {"close wa", 0},
    };
    EXPECT_EQ(backend.notes, want);
}

TEST_F(SendStringTest, WithoutABackendPlayFailsAndNothingIsNoted) {
    zp::Core::Get().Reset(nullptr);
    // Opening needs no player, so it succeeds without a backend; only play reports the missing
    // hardware.
    EXPECT_EQ(Send("open " + wav_ + " alias wa"), 0u);
    EXPECT_EQ(Send("play wa from 0"), MCIERROR(MCIERR_HARDWARE));
    EXPECT_EQ(Send("close wa"), 0u);
    EXPECT_EQ(mciSendStringA(nullptr, nullptr, 0, nullptr),
              MCIERROR(MCIERR_MISSING_COMMAND_STRING));

    // A backend that arrives later is used from then on.
    SoundOnlyBackend backend;
    zp::Core::Get().Reset(&backend);
    EXPECT_EQ(Send("open " + wav_ + " alias wa"), 0u);
    EXPECT_EQ(Send("play wa from 0"), 0u);
    EXPECT_EQ(backend.player.log, std::vector<std::string>{"play " + wav_});
    // Just the open and the play above are noted, as the earlier commands ran with no backend set.
    // There is no "stop" in the log because the alias is still open.
    EXPECT_EQ(backend.notes.size(), 2u);
}

TEST_F(SendStringTest, ResetForgetsTheNamesOfTheDesktopBefore) {
    SoundOnlyBackend first;
    zp::Core::Get().Reset(&first);
    ASSERT_EQ(Send("open " + wav_ + " alias wa"), 0u);
    zp::mci::ResetSystemDevice();
    SoundOnlyBackend second;
    zp::Core::Get().Reset(&second);
    // The alias was opened before the reset, so it is now unknown, and neither the old nor the new
    // player is asked for anything.
    EXPECT_EQ(Send("play wa from 0"), MCIERROR(MCIERR_INVALID_DEVICE_NAME));
    EXPECT_TRUE(first.player.log.empty());
    EXPECT_TRUE(second.player.log.empty());
}

}  // namespace
