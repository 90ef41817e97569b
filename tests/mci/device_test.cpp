// The command-string interpreter, over a player that only records.
#include "platform/mci/device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <random>

#include "mci_test_util.h"

namespace {

using mcitest::FakePlayer;
using zp::mci::Device;

// Sound files shared by every row, made once.
class DeviceTest : public ::testing::Test {
  protected:
    // Fills paths_ with one entry per key; the test rows write these keys in braces and Expand
    // puts the paths in. The files are made once and shared, so a test must not change them.
    static void SetUpTestSuite() {
        dir_ = new mcitest::TempDir;
        auto& d = *dir_;
        auto& p = paths_;
        p["wav"] = d / "tone.wav";
        p["other"] = d / "other.wav";
        std::filesystem::create_directories(d / "My Sounds");
        // The two blanks in a row show whether the path is taken as it stands: splitting the
        // command into words and joining them with one blank would name another file.
        p["blank"] = d / "My Sounds/focus  change.wav";
        p["aliasdir"] = d / "x alias y.wav";
        // With this path, "open {fake} alias wa" holds " alias " twice. Cutting at the first would
        // look for x.wav, while cutting at the last gives the real file name and wa. The name does
        // not end in .wav, which WriteTone allows because the format comes from SF_INFO.
        p["fake"] = d / "x.wav alias wb";
        p["missing"] = d / "absent.wav";
        p["trunc"] = d / "truncated.wav";
        p["text"] = d / "readme.wav";
        p["empty"] = d / "empty.wav";
        p["dir"] = d / "folder.wav";
        for (const char* k : {"wav", "other", "blank", "aliasdir", "fake"})
            ASSERT_TRUE(mcitest::WriteTone(p[k]));
        std::string whole = mcitest::ReadBytes(p["wav"]);
        // The default tone is 800 frames of 2 bytes, so half the file keeps the header, which
        // promises 1600 bytes of samples, with only about half of them present.
        mcitest::WriteBytes(p["trunc"], whole.substr(0, whole.size() / 2));
        mcitest::WriteBytes(p["text"], "This is not a sound.\r\nJust text.\r\n");
        mcitest::WriteBytes(p["empty"], "");
        std::filesystem::create_directories(p["dir"]);

        // 143 characters, the longest path the settings hold.
        std::string longPath = d / "";
        while (longPath.size() < 143 - 12) longPath += "d/";
        // 131 characters of folders plus the 12 of "/long143.wav" make 143. The loop adds two
        // characters at a time and may stop at 132, hence the cut. A slash left at the end becomes
        // a letter, or the file name would follow a double slash: a start of 19 characters reaches
        // 131 ending in "d/", which turns into "de".
        longPath.resize(143 - 12);
        if (longPath.back() == '/') longPath.back() = 'e';
        longPath += "/long143.wav";
        std::filesystem::create_directories(std::filesystem::path(longPath).parent_path());
        ASSERT_EQ(longPath.size(), 143u);
        ASSERT_TRUE(mcitest::WriteTone(longPath));
        p["long143"] = longPath;

        // The program names files in CP932; on disk the name is UTF-8. The
        // second byte of "ソ" (0x83 0x5C) is a backslash in ASCII.
        ASSERT_TRUE(mcitest::WriteTone(d / "\xe3\x82\xb5\xe3\x82\xbd\xe3\x83\xb3\xe3\x83\x89.wav"));
        // The entry holds the name as a command carries it, and the log must show the same bytes.
        // No file has this name on disk, so open succeeds only if the device converts it to UTF-8
        // before looking.
        p["cp932"] = d / "\x83\x54\x83\x5c\x83\x93\x83\x68.wav";
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // "{key}" becomes the path of that file.
    static std::string Expand(std::string s) {
        // Each mark is searched again from the start until none is left, so a key may appear more
        // than once; this ends because a path does not contain its own mark. Text without a known
        // mark stays as it is. Commands and expected log entries both pass through here, so they
        // name the same paths.
        for (const auto& [key, path] : paths_) {
            std::string mark = "{" + key + "}";
            for (size_t at; (at = s.find(mark)) != std::string::npos;)
                s.replace(at, mark.size(), path);
        }
        return s;
    }

    static inline mcitest::TempDir* dir_ = nullptr;
    static inline std::map<std::string, std::string> paths_;
};

struct Step {
    const char* command;
    MCIERROR result;
};
// One scenario on a fresh device and player. The steps build on each other, so their order
// matters. The player list is compared with the whole log, and in these rows a command that is
// refused adds nothing to it.
struct Row {
    const char* what;
    std::vector<Step> steps;
    std::vector<const char*> player;  // what the player was asked, in order
};

TEST_F(DeviceTest, CommandsGiveWindowsResultsAndDriveThePlayer) {
    // An example of reading the logs: in "close and stop stop only the alias that plays", a plays,
    // so closing b adds nothing, the first stop adds "stop", and the second stop and "close all"
    // add nothing. A repeated play adds "play" with no "stop" before it; restarting is the
    // player's job. In "malformed commands" the last step shows that none of the refused opens
    // left wa behind.
    const Row rows[] = {
        {"open, play, close",
         {{"open {wav} alias wa", 0}, {"play wa from 0", 0}, {"close wa", 0}},
         {"play {wav}", "stop"}},
        {"the program's own sequence at start and at each focus change",
         {{"close wa", MCIERR_INVALID_DEVICE_NAME},
          {"open {wav} alias wa", 0},
          {"play wa from 0", 0},
          {"play wa from 0", 0}},
         {"play {wav}", "play {wav}"}},
        {"blanks in the path need no quotes",
         {{"open {blank} alias wa", 0}, {"play wa from 0", 0}},
         {"play {blank}"}},
        {"a quoted path",
         {{"open \"{blank}\" alias wa", 0}, {"play wa from 0", 0}},
         {"play {blank}"}},
        {"blanks around the path and between words",
         {{"  open   {wav}  \talias   wa  ", 0}, {"play\twa  from  0 ", 0}},
         {"play {wav}"}},
        {"\" alias \" inside the path: the last one names the alias",
         {{"open {aliasdir} alias wa", 0}, {"play wa from 0", 0}},
         {"play {aliasdir}"}},
        {"a path that reads like a second alias stays a file name",
         {{"open {fake} alias wa", 0},
          {"play wb from 0", MCIERR_INVALID_DEVICE_NAME},
          {"play wa from 0", 0}},
         {"play {fake}"}},
        {"command words, keywords and aliases ignore letter case",
         {{"OPEN {wav} ALIAS Wa", 0}, {"Play WA From 0", 0}, {"CLOSE wA", 0}},
         {"play {wav}", "stop"}},
        {"a 143-character path",
         {{"open {long143} alias wa", 0}, {"play wa from 0", 0}},
         {"play {long143}"}},
        {"a CP932 file name",
         {{"open {cp932} alias wa", 0}, {"play wa from 0", 0}},
         {"play {cp932}"}},
        {"unknown alias",
         {{"play wa from 0", MCIERR_INVALID_DEVICE_NAME},
          {"stop wa", MCIERR_INVALID_DEVICE_NAME},
          {"close wa", MCIERR_INVALID_DEVICE_NAME}},
         {}},
        {"unknown command",
         {{"open {wav} alias wa", 0},
          {"fly wa", MCIERR_UNRECOGNIZED_COMMAND},
          {"status wa mode", MCIERR_UNRECOGNIZED_COMMAND},
          {"playwa from 0", MCIERR_UNRECOGNIZED_COMMAND}},
         {}},
        {"a missing file leaves the alias closed",
         {{"open {missing} alias wa", MCIERR_FILE_NOT_FOUND},
          {"play wa from 0", MCIERR_INVALID_DEVICE_NAME}},
         {}},
        {"a truncated file", {{"open {trunc} alias wa", MCIERR_INVALID_FILE}}, {}},
        {"a text file named .wav", {{"open {text} alias wa", MCIERR_INVALID_FILE}}, {}},
        {"an empty file", {{"open {empty} alias wa", MCIERR_INVALID_FILE}}, {}},
        {"a folder named .wav", {{"open {dir} alias wa", MCIERR_INVALID_FILE}}, {}},
        {"reopen after close, on another file",
         {{"open {wav} alias wa", 0},
          {"close wa", 0},
          {"open {other} alias wa", 0},
          {"play wa from 0", 0}},
         {"play {other}"}},
        {"close of nothing", {{"close wa", MCIERR_INVALID_DEVICE_NAME}, {"close all", 0}}, {}},
        {"a duplicate alias keeps the first file",
         {{"open {wav} alias wa", 0},
          {"open {other} alias wa", MCIERR_DUPLICATE_ALIAS},
          {"play wa from 0", 0}},
         {"play {wav}"}},
        {"without an alias the path is the name",
         {{"open {wav}", 0},
          {"play {wav} from 0", 0},
          {"open {wav}", MCIERR_DEVICE_OPEN},
          {"close {wav}", 0},
          {"play {wav}", MCIERR_INVALID_DEVICE_NAME}},
         {"play {wav}", "stop"}},
        {"close and stop stop only the alias that plays",
         {{"open {wav} alias a", 0},
          {"open {other} alias b", 0},
          {"play a", 0},
          {"close b", 0},
          {"stop a", 0},
          {"stop a", 0},
          {"close all", 0}},
         {"play {wav}", "stop"}},
        {"close all stops and forgets everything",
         {{"open {wav} alias a", 0},
          {"open {other} alias b", 0},
          {"play b from 0", 0},
          {"close all", 0},
          {"play a", MCIERR_INVALID_DEVICE_NAME},
          {"play b", MCIERR_INVALID_DEVICE_NAME}},
         {"play {other}", "stop"}},
        {"play's keywords",
         {{"open {wav} alias wa", 0},
          {"play wa", 0},
          {"play wa from 00", 0},
          {"play wa from 5", MCIERR_UNSUPPORTED_FUNCTION},
          {"play wa from x", MCIERR_BAD_INTEGER},
          {"play wa from -1", MCIERR_BAD_INTEGER},
          {"play wa from 99999999999999999999999", MCIERR_BAD_INTEGER},
          {"play wa from", MCIERR_MISSING_PARAMETER},
          {"play wa from 0 from 0", MCIERR_DUPLICATE_FLAGS},
          {"play wa at 0", MCIERR_UNRECOGNIZED_KEYWORD},
          {"play wa from 0 wait", MCIERR_UNRECOGNIZED_KEYWORD},
          {"close wa now", MCIERR_UNRECOGNIZED_KEYWORD},
          {"stop wa now", MCIERR_UNRECOGNIZED_KEYWORD}},
         {"play {wav}", "play {wav}"}},
        {"malformed commands",
         {{"", MCIERR_MISSING_COMMAND_STRING},
          {" \t ", MCIERR_MISSING_COMMAND_STRING},
          {"open", MCIERR_MISSING_DEVICE_NAME},
          {"open   ", MCIERR_MISSING_DEVICE_NAME},
          {"open  alias wa", MCIERR_MISSING_DEVICE_NAME},
          {"open \"\" alias wa", MCIERR_MISSING_DEVICE_NAME},
          {"open {wav} alias", MCIERR_MISSING_STRING_ARGUMENT},
          {"open {wav} alias   ", MCIERR_MISSING_STRING_ARGUMENT},
          {"open \"{wav}\" alias \"\"", MCIERR_MISSING_STRING_ARGUMENT},
          {"open \"{wav} alias wa", MCIERR_NO_CLOSING_QUOTE},
          {"open \"{wav}\"x alias wa", MCIERR_EXTRA_CHARACTERS},
          {"open \"{wav}\" alias wa type waveaudio", MCIERR_UNRECOGNIZED_KEYWORD},
          {"open \"{wav}\" alias wa alias wb", MCIERR_DUPLICATE_FLAGS},
          {"open {wav} alias all", MCIERR_CANNOT_USE_ALL},
          {"play", MCIERR_MISSING_DEVICE_NAME},
          {"play all", MCIERR_CANNOT_USE_ALL},
          {"close", MCIERR_MISSING_DEVICE_NAME},
          {"close \"wa", MCIERR_NO_CLOSING_QUOTE},
          {"play wa", MCIERR_INVALID_DEVICE_NAME}},
         {}},
        {"a quoted alias",
         {{"open {wav} alias \"my sound\"", 0}, {"play \"MY SOUND\" from 0", 0}},
         {"play {wav}"}},
        // The second byte of ア (0x83 0x41) is 'A' and of ャ (0x83 0x61) 'a':
        // folding letter case must not make them one name.
        {"CP932 aliases are not folded inside a character",
         {{"open {wav} alias \x83\x41", 0},
          {"play \x83\x61", MCIERR_INVALID_DEVICE_NAME},
          {"play \x83\x41", 0}},
         {"play {wav}"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // New objects per row keep aliases from leaking between rows. The device works on the
        // player by reference, so the player is declared first and destroyed last.
        FakePlayer player;
        Device device(player);
        for (const Step& step : row.steps) {
            std::string command = Expand(step.command);
            EXPECT_EQ(device.Send(command.c_str(), nullptr, 0), step.result) << command;
        }
        std::vector<std::string> expected;
        for (const char* p : row.player) expected.push_back(Expand(p));
        // Checked while the device still exists, so whatever its destruction asks of the player is
        // not part of the expected log.
        EXPECT_EQ(player.log, expected);
    }
}

TEST_F(DeviceTest, TheOpenCommandOfA143CharacterPathIs157Characters) {
    std::string command = "open " + paths_["long143"] + " alias wa";
    // 5 for "open ", 143 for the path and 9 for " alias wa".
    EXPECT_EQ(command.size(), 157u);
    FakePlayer player;
    Device device(player);
    EXPECT_EQ(device.Send(command.c_str(), nullptr, 0), 0u);
    // Opened as wa: this lookup must ignore letter case just as the commands do.
    EXPECT_TRUE(device.IsOpen("WA"));
}

TEST_F(DeviceTest, PlayHandsOverTheDecodedSoundAndReportsAMissingOutput) {
    FakePlayer player;
    Device device(player);
    ASSERT_EQ(device.Send(Expand("open {wav} alias wa").c_str(), nullptr, 0), 0u);
    ASSERT_EQ(device.Send("play wa from 0", nullptr, 0), 0u);
    // last is null until Play is called, and the lines below dereference it, so a failure must end
    // the test here.
    ASSERT_TRUE(player.last);
    mcitest::Decoded want = mcitest::ReadWave(paths_["wav"]);
    EXPECT_EQ(player.last->channels, want.channels);
    EXPECT_EQ(player.last->rate, want.rate);
    EXPECT_EQ(player.last->samples, want.samples);

    // No output: the play fails, but what was handed over still counts as
    // playing, so close stops it.
    player.output = false;
    EXPECT_EQ(device.Send("play wa from 0", nullptr, 0), MCIERROR(MCIERR_HARDWARE));
    EXPECT_EQ(device.Send("close wa", nullptr, 0), 0u);
    EXPECT_EQ(player.log.back(), "stop");
}

TEST_F(DeviceTest, EveryCommandIsNotedWithItsResultAndTheReturnTextIsEmpty) {
    FakePlayer player;
    std::vector<std::pair<std::string, MCIERROR>> notes;
    // The callback copies the command into a string, because the text behind a string_view may not
    // outlive the call. notes is captured by reference and so is declared before the device.
    Device device(player, [&](std::string_view c, MCIERROR r) { notes.emplace_back(c, r); });

    char ret[100];
    // The filling makes the bytes that Send writes stand out from those it leaves alone.
    std::memset(ret, 'x', sizeof ret);
    std::string open = Expand("open {wav} alias wa");
    EXPECT_EQ(device.Send(open.c_str(), ret, sizeof ret), 0u);
    EXPECT_EQ(ret[0], '\0');
    EXPECT_EQ(ret[1], 'x') << "only the terminator is written";

    std::memset(ret, 'x', sizeof ret);
    // A buffer of one byte has room for the terminator alone, and a failed command must write it
    // too.
    EXPECT_EQ(device.Send("bogus", ret, 1), MCIERROR(MCIERR_UNRECOGNIZED_COMMAND));
    EXPECT_EQ(ret[0], '\0');

    std::memset(ret, 'x', sizeof ret);
    EXPECT_EQ(device.Send("play wa from 0", ret, 0), 0u);
    EXPECT_EQ(ret[0], 'x') << "a zero length allows no byte at all";

    // Both pointers are null: the length of 100 must not lead to a write, and the command is
    // treated like an empty one and noted as "".
    EXPECT_EQ(device.Send(nullptr, nullptr, 100), MCIERROR(MCIERR_MISSING_COMMAND_STRING));

    std::vector<std::pair<std::string, MCIERROR>> want = {
        {open, 0},
        {"bogus", MCIERR_UNRECOGNIZED_COMMAND},
        {"play wa from 0", 0},
        {"", MCIERR_MISSING_COMMAND_STRING},
    };
    EXPECT_EQ(notes, want);
}

TEST_F(DeviceTest, CloseAllForgetsNamesAndStopsOnlyWhenAsked) {
    FakePlayer player;
    Device device(player);
    ASSERT_EQ(device.Send(Expand("open {wav} alias wa").c_str(), nullptr, 0), 0u);
    ASSERT_EQ(device.Send("play wa", nullptr, 0), 0u);
    // false drops the names without asking the player to stop, so the log still holds just the
    // play. The alias is free again at once: the next open of wa returns 0 and not
    // MCIERR_DUPLICATE_ALIAS.
    device.CloseAll(false);
    EXPECT_FALSE(device.IsOpen("wa"));
    EXPECT_EQ(player.log, std::vector<std::string>{"play " + paths_["wav"]});
    ASSERT_EQ(device.Send(Expand("open {wav} alias wa").c_str(), nullptr, 0), 0u);
    ASSERT_EQ(device.Send("play wa", nullptr, 0), 0u);
    device.CloseAll();
    EXPECT_EQ(player.log.back(), "stop");
}

TEST_F(DeviceTest, AFifoNamedAsTheSoundDoesNotHangOpen) {
    std::string fifo = *dir_ / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FakePlayer player;
    Device device(player);
    // Nothing has the write end open, so a plain blocking open for reading would wait without end.
    // A regression shows as a hang, not as a failed expectation.
    EXPECT_EQ(device.Send(("open " + fifo + " alias wa").c_str(), nullptr, 0),
              MCIERROR(MCIERR_INVALID_FILE));
}

// Random commands built from the device's own words, quotes, blanks, real
// paths and stray bytes: whatever arrives, the device answers with a code
// and asks the player only to play files it opened.
TEST_F(DeviceTest, RandomCommandsNeverCrashOrPlayWhatWasNotOpened) {
    // Of the listed paths only wav and blank can be opened; missing and text are refused. That is
    // why the log check at the end accepts plays of just these two.
    const std::vector<std::string> words = {"open",
                                            "play",
                                            "stop",
                                            "close",
                                            "alias",
                                            "from",
                                            "all",
                                            "wa",
                                            "wb",
                                            "0",
                                            "1",
                                            "x",
                                            "\"",
                                            "\"wa\"",
                                            " ",
                                            "\t",
                                            "OPEN",
                                            "Alias",
                                            paths_["wav"],
                                            paths_["blank"],
                                            paths_["missing"],
                                            paths_["text"],
                                            "\x83",
                                            "\x83\x41",
                                            "\xff",
                                            std::string(300, 'a')};
    // The fixed seed gives the same commands in each run, so a failure can be repeated. One device
    // serves all 4000 rounds, and later commands therefore meet aliases and sounds left by earlier
    // ones.
    std::mt19937 rng(1234);
    FakePlayer player;
    Device device(player);
    char ret[8];
    for (int i = 0; i < 4000; ++i) {
        std::string command;
        // 0 to 6 words, so empty commands occur too.
        int n = int(rng() % 7);
        for (int w = 0; w < n; ++w) {
            command += words[rng() % words.size()];
            // About one word in three is glued to the next, giving commands such as "playwa" or a
            // path run into a keyword.
            if (rng() % 3) command += ' ';
        }
        MCIERROR r = device.Send(command.c_str(), ret, sizeof ret);
        // Success or a code from MCIERR_BASE + 1 to MCIERR_BASE + 99 passes; which code is right
        // for a given command is left to the other tests.
        EXPECT_TRUE(r == 0 || (r > MCIERR_BASE && r < MCIERR_BASE + 100)) << command;
        EXPECT_EQ(ret[0], '\0');
    }
    for (const std::string& entry : player.log)
        EXPECT_TRUE(entry == "stop" || entry == "play " + paths_["wav"] ||
                    entry == "play " + paths_["blank"])
            << entry;
}

}  // namespace
