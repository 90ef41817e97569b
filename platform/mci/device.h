// The MCI command-string device: the interpreter behind mciSendStringA.
//
// Commands (command words, keywords and names compare without regard to the
// letter case of ASCII letters; blanks are spaces and tabs):
//   open PATH [alias NAME]   PATH is everything between "open " and the last
//                            " alias ", blanks and all, trimmed at both ends;
//                            or a "quoted path". Without an alias the path
//                            itself is the name. The file is decoded now.
//   play NAME [from 0]       starts the sound from its beginning, replacing
//                            whatever this device plays; returns at once.
//   stop NAME                stops it if it is what plays.
//   close NAME | close all   stops it if it plays and forgets it.
// A NAME may be "quoted". PATH is a file name only: it is never run, never
// expanded, and never parsed for further commands.
//
// Results (0 on success):
//   MCIERR_MISSING_COMMAND_STRING  null or blank command
//   MCIERR_UNRECOGNIZED_COMMAND    a command word other than the four above
//   MCIERR_MISSING_DEVICE_NAME     no path (open) or no name (play, stop, close)
//   MCIERR_MISSING_STRING_ARGUMENT "alias" with no name after it
//   MCIERR_NO_CLOSING_QUOTE        a quote that is not closed
//   MCIERR_EXTRA_CHARACTERS        text glued to a closing quote
//   MCIERR_UNRECOGNIZED_KEYWORD    any other word after the name
//   MCIERR_MISSING_PARAMETER       "from" with no value
//   MCIERR_BAD_INTEGER             "from" with a value that is not a number
//   MCIERR_DUPLICATE_FLAGS         "from" given twice
//   MCIERR_UNSUPPORTED_FUNCTION    "from" other than 0: a play always starts at 0
//   MCIERR_CANNOT_USE_ALL          "all" as an alias, or play/stop all
//   MCIERR_DUPLICATE_ALIAS         open under a name already open
//   MCIERR_DEVICE_OPEN             open without alias of a path already open under that name
//   MCIERR_FILE_NOT_FOUND          the file cannot be opened (or its name is not valid CP932)
//   MCIERR_INVALID_FILE            not a complete, decodable wave file
//   MCIERR_OUT_OF_MEMORY           the file is over the decoding limits
//   MCIERR_INVALID_DEVICE_NAME     play, stop or close of a name not open
//   MCIERR_HARDWARE                the player has no usable output
// A failed command changes nothing, except that a play refused by the
// player for want of output (MCIERR_HARDWARE) counts as what plays, so a
// later stop or close still stops it.
#ifndef ZEPHINE32_PLATFORM_MCI_DEVICE_H
#define ZEPHINE32_PLATFORM_MCI_DEVICE_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/mci/player.h"
#include "platform/mci/wave_file.h"
#include "platform/win32.h"

namespace zp::mci {

class Device {
  public:
    // Told every command (as given; empty for a null one) with its result,
    // after it has run and outside the device's lock.
    using Note = std::function<void(std::string_view command, MCIERROR result)>;

    // `player` must outlive the device.
    explicit Device(Player& player, Note note = {}, DecodeLimits limits = {});
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Runs one command. Writes the (always empty) return text into
    // `ret` when it is not null and retLength is not 0; never writes more than
    // retLength bytes. Returns 0 or an MCIERR_ code listed above. Safe to call
    // from any thread.
    MCIERROR Send(const char* command, char* ret, UINT retLength);

    // Forgets every name, without telling `note`; stops what plays unless
    // `stopPlayer` is false (the player belongs to a backend that is gone).
    void CloseAll(bool stopPlayer = true);
    // Whether `name` is open, by the same comparison the commands use.
    bool IsOpen(std::string_view name) const;

  private:
    MCIERROR Run(std::string_view command);
    MCIERROR Open(std::string_view rest);
    MCIERROR Play(std::string_view rest);
    MCIERROR Stop(std::string_view rest);
    MCIERROR Close(std::string_view rest);

    Player& player_;
    Note note_;
    DecodeLimits limits_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Sound>> open_;  // by folded name
    std::string playing_;  // folded name of what was last started; empty: none
};

// The device behind mciSendStringA: its player is the backend's
// SoundPlayer() and its note the backend's NoteMci, both looked up at each
// command; with no backend a play fails with MCIERR_HARDWARE and nothing is
// noted. Defined in zp_mci's send_string.cpp, which links zp_core.
Device& SystemDevice();
// Forgets every name the program opened: for a new desktop (Core::Reset),
// whose backend never saw them.
void ResetSystemDevice();

}  // namespace zp::mci

#endif  // ZEPHINE32_PLATFORM_MCI_DEVICE_H
