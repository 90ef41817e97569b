// MCI command strings: the sound device's interpreter over any commands,
// against wave files the input also supplies.
//
// Input: a byte for the player (refuses or takes plays), a wave file's bytes
// (written as "in.wav"; "ok.wav" is always a valid one), then commands, one
// per line. Oracles: the return text is empty and never longer than its
// buffer; a result is 0 or one of the codes the device lists; a name a
// successful open gave is open, and a successful close of it closes it.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/mci/device.h"

namespace {

class FakePlayer : public zp::mci::Player {
  public:
    bool accept = true;
    bool Play(std::shared_ptr<const zp::mci::Sound> sound) override {
        if (!sound || sound->channels <= 0 || sound->rate <= 0)
            zpfuzz::Violation("the device played a sound that was never decoded");
        return accept;
    }
    void Stop() override {}
};

bool Listed(MCIERROR e) {
    static const MCIERROR kCodes[] = {
        0,
        MCIERR_MISSING_COMMAND_STRING,
        MCIERR_UNRECOGNIZED_COMMAND,
        MCIERR_MISSING_DEVICE_NAME,
        MCIERR_MISSING_STRING_ARGUMENT,
        MCIERR_NO_CLOSING_QUOTE,
        MCIERR_EXTRA_CHARACTERS,
        MCIERR_UNRECOGNIZED_KEYWORD,
        MCIERR_MISSING_PARAMETER,
        MCIERR_BAD_INTEGER,
        MCIERR_DUPLICATE_FLAGS,
        MCIERR_UNSUPPORTED_FUNCTION,
        MCIERR_CANNOT_USE_ALL,
        MCIERR_DUPLICATE_ALIAS,
        MCIERR_DEVICE_OPEN,
        MCIERR_FILE_NOT_FOUND,
        MCIERR_INVALID_FILE,
        MCIERR_OUT_OF_MEMORY,
        MCIERR_INVALID_DEVICE_NAME,
        MCIERR_HARDWARE,
    };
    for (MCIERROR c : kCodes)
        if (c == e) return true;
    return false;
}

// A minimal valid wave file: mono 8 kHz 16-bit PCM, four samples.
std::string ValidWave() {
    const unsigned char bytes[] = {
        'R', 'I', 'F', 'F', 44, 0, 0,    0,    'W', 'A', 'V',  'E',  'f', 'm',  't',  ' ',  16, 0,
        0,   0,   1,   0,   1,  0, 0x40, 0x1F, 0,   0,   0x80, 0x3E, 0,   0,    2,    0,    16, 0,
        'd', 'a', 't', 'a', 8,  0, 0,    0,    0,   0,   0xFF, 0x7F, 0,   0x80, 0x10, 0x00,
    };
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zpfuzz::Reader in(data, size);
    const std::string& dir = zpfuzz::ConfigDir();
    static bool once = [&] {
        zpfuzz::WriteFile(dir + "/ok.wav", ValidWave());
        return true;
    }();
    (void)once;
    // Relative paths in the commands resolve in the private directory; the
    // fuzzer's own relative paths (corpus, artifacts) need the old one back.
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || chdir(dir.c_str()) != 0)
        zpfuzz::Violation("cannot enter the private directory");

    FakePlayer player;
    player.accept = in.Byte() & 1;
    zpfuzz::WriteFile(dir + "/in.wav", in.Bytes(2048));
    zp::mci::DecodeLimits limits;
    limits.maxFileBytes = 1 << 16;
    limits.maxSamples = 1 << 16;
    zp::mci::Device device(player, {}, limits);

    std::string script = in.Rest();
    size_t pos = 0;
    for (int n = 0; n < 32 && pos <= script.size(); ++n) {
        size_t eol = script.find('\n', pos);
        std::string command =
            script.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? script.size() + 1 : eol + 1;
        command = command.substr(0, command.find('\0'));  // what the C string holds

        // Return buffers of 0 to 3 bytes, each exactly that size.
        UINT room = UINT(n % 4);
        std::unique_ptr<char[]> ret(room ? new char[room] : nullptr);
        if (room) std::memset(ret.get(), 'x', room);
        MCIERROR e = device.Send(n == 7 ? nullptr : command.c_str(), ret.get(), room);
        if (!Listed(e)) zpfuzz::Violation("a result the device does not list", std::to_string(e));
        if (room && ret[0] != '\0') zpfuzz::Violation("the return text is not empty");

        // "open PATH alias NAME" and "close NAME" with a plain name.
        size_t alias = command.rfind(" alias ");
        if (e == 0 && command.compare(0, 5, "open ") == 0 && alias != std::string::npos) {
            std::string name = command.substr(alias + 7);
            if (!name.empty() && name.find_first_of(" \t\r\n\"") == std::string::npos &&
                !device.IsOpen(name))
                zpfuzz::Violation("an alias just opened is not open", name);
        }
        if (e == 0 && command.compare(0, 6, "close ") == 0) {
            std::string name = command.substr(6);
            if (!name.empty() && name.find_first_of(" \t\r\n\"") == std::string::npos &&
                device.IsOpen(name))
                zpfuzz::Violation("a name just closed is still open", name);
        }
    }
    device.CloseAll();
    if (fchdir(here) != 0) zpfuzz::Violation("cannot go back to the working directory");
    close(here);
    return 0;
}
