// The program on the simulated desktop, with what a user does in the setup
// dialogs: open the launcher, click, type, press keys, and read back what the
// dialogs stored in the registry.
#ifndef ZEPHINE32_TESTS_DIALOGS_DIALOG_FIXTURE_H
#define ZEPHINE32_TESTS_DIALOGS_DIALOG_FIXTURE_H

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/win32.h"
#include "res/resource.h"
#include "tests/support/program_fixture.h"

namespace dialogs_test {

// Below HKEY_CURRENT_USER.
inline constexpr const char* kCfgKey = "Software\\Velmora\\Zephine32\\CFG";
inline constexpr const char* kApprKey = "Software\\Velmora\\Zephine32\\Appr";

// One way of leaving a dialog without its OK, for the cancel tables.
struct CancelWay {
    const char* name;
    std::function<void(sim::Desktop&, HWND)> cancel;
};

// One stored value: its type and its bytes, exactly.
struct Stored {
    DWORD type = REG_NONE;
    std::string data;
    bool operator==(const Stored&) const = default;
};
Stored Number(LONG value);
Stored Flag(bool on);                    // "True" or "False" with the NUL
Stored PlainText(const std::string& s);  // REG_SZ without the NUL
Stored ListText(const std::string& s);   // REG_SZ with the NUL
std::string Printable(const Stored& s);
void PrintTo(const Stored& s, std::ostream* os);

// Every value of a key, by name as stored.
using KeyValues = std::map<std::string, Stored>;

class DialogTest : public ProgramTest {
  protected:
    // Before StartProgram: values the program then loads.
    void Put(const char* key, const char* name, const Stored& value);
    std::optional<Stored> Get(const char* key, const char* name);
    KeyValues All(const char* key);

    // Takes every message waiting in the queue and dispatches it, as the
    // program's own loop would; a message that opens a dialog runs its
    // modal loop, which takes the scripted steps.
    void Pump();
    // The user clicks the banner (tray mode: first shows it from the tray
    // icon), and the launcher runs until the script closes it.
    void RunLauncher();

    // Script steps, each taken when the modal loop in front would wait.
    void Step(std::function<void(HWND dialog)> action);  // the dialog in front
    void ThenClick(int id);
    void ThenDoubleClick(int id);
    // Clicks the field, then (in later steps, once the click has put the
    // focus there) erases its text with Backspace and types `text`.
    void ThenReplaceText(int id, const std::string& text);
    void ThenKey(int vk);
    // Checks the caption of the dialog in front, so a script that went
    // astray fails where it went astray.
    void ThenExpectDialog(const std::string& caption);
    // Opens DOUSA or APPR from the launcher.
    void ThenOpenDousa();
    void ThenOpenAppr();
    // Closes the launcher with its button.
    void ThenCloseLauncher();

    // The item index of text in a list box of the dialog in front, or -1.
    static int FindItem(HWND dialog, int listId, const std::string& text);
    static std::vector<std::string> Items(HWND dialog, int listId);
    static std::string Text(HWND window);
    static bool Checked(HWND dialog, int id);
    static bool Enabled(HWND dialog, int id);
    // Selects the item showing text in list listId, as a click on it.
    void ThenSelectItem(int listId, const std::string& text, bool doubleClick = false);

    // POLL_TIMER as the core holds it.
    const zp::Core::Timer* PollTimer();
};

}  // namespace dialogs_test

#endif  // ZEPHINE32_TESTS_DIALOGS_DIALOG_FIXTURE_H
