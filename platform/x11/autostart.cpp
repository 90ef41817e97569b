#include "platform/x11/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zp::x11 {

namespace {

// More than any entry of ours; a longer file is someone else's anyway.
constexpr size_t kLongestEntry = 64 * 1024;

bool Given(const char* v) {
    return v != nullptr && *v != '\0';
}

bool HasLine(std::string_view text, std::string_view line) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l == line) return true;
        at = end + 1;
    }
    return false;
}

enum class Found { Absent, Ours, Other };

// What is at `path`, never following a link there: only a plain file that
// carries our mark is ours to replace or remove. `text` gets what a plain
// file holds.
Found Inspect(const std::string& path, std::string* text) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Found::Absent : Found::Other;
    if (!S_ISREG(st.st_mode) || size_t(st.st_size) > kLongestEntry) return Found::Other;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Found::Other;
    std::string got;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, size_t(n));
        if (got.size() > kLongestEntry) break;
    }
    close(fd);
    if (text) *text = got;
    return HasLine(got, kAutostartMark) ? Found::Ours : Found::Other;
}

// The first system-wide entry the session would read, when it starts the
// program (one that says Hidden=true is as good as none).
std::string EnabledSystemEntry(const AutostartDirs& dirs) {
    for (const std::string& dir : dirs.system) {
        std::string path = dir + "/" + kAutostartFile;
        std::string text;
        Found f = Inspect(path, &text);
        if (f == Found::Absent) continue;
        return HasLine(text, "Hidden=true") ? std::string() : path;
    }
    return {};
}

// mkdir -p, new folders private as the XDG folders should be.
bool MakeFolders(const std::string& dir) {
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whole or not at all: written beside the entry, then renamed over it, so
// a session starting meanwhile reads the old entry or the new one. Where
// there was none, a file that appeared since is kept: the rename then
// refuses to replace anything.
bool WriteEntry(const std::string& dir, const std::string& text, bool replace, std::string* why) {
    if (!MakeFolders(dir)) {
        *why = std::strerror(errno);
        return false;
    }
    std::string path = dir + "/" + kAutostartFile;
    std::string temp = path + ".XXXXXX";  // not read by the session: no .desktop ending
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    int error = fchmod(fd, 0644) == 0 ? 0 : errno;
    for (size_t done = 0; error == 0 && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error = errno;
        else if (n == 0)
            error = EIO;
        else
            done += size_t(n);
    }
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0) {
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(),
                      replace ? 0 : RENAME_NOREPLACE) == 0)
            return true;
        error = errno;
        // A file system without the no-replace rename: a hard link refuses
        // to replace just as well.
        if (!replace && (error == EINVAL || error == ENOSYS)) {
            if (link(temp.c_str(), path.c_str()) == 0) {
                unlink(temp.c_str());
                return true;
            }
            error = errno;
        }
    }
    *why = std::strerror(error);
    unlink(temp.c_str());
    return false;
}

// An Exec argument as the desktop entry format reads it: quoted when it
// holds a reserved character, `"`, `` ` ``, `$` and `\` escaped inside the
// quotes, then every backslash doubled for the string value, and `%`
// doubled so it is no field code.
std::string ExecArgument(const std::string& arg) {
    bool quote = arg.find_first_of(" \t\"'\\><~|&;$*?#()`") != std::string::npos;
    std::string quoted;
    if (quote) quoted += '"';
    for (char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
    }
    if (quote) quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

std::string StringValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

AutostartDirs FindAutostartDirs(const char* xdgConfigHome, const char* home,
                                const char* xdgConfigDirs) {
    AutostartDirs d;
    // The base directory rules ignore a relative path in these variables.
    if (Given(xdgConfigHome) && xdgConfigHome[0] == '/')
        d.user = std::string(xdgConfigHome) + "/autostart";
    else if (Given(home) && home[0] == '/')
        d.user = std::string(home) + "/.config/autostart";
    std::string_view dirs = Given(xdgConfigDirs) ? xdgConfigDirs : "/etc/xdg";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string_view::npos) end = dirs.size();
        std::string_view one = dirs.substr(at, end - at);
        if (!one.empty() && one[0] == '/') d.system.push_back(std::string(one) + "/autostart");
        at = end + 1;
    }
    return d;
}

std::string AutostartEntry(const std::string& program, bool hidden) {
    if (program.empty() || program[0] != '/') return {};
    for (unsigned char c : program)
        if (c < 0x20 || c == 0x7F) return {};
    std::string e =
        "# Written by zephine32 --autostart=on; zephine32 --autostart=off removes it.\n"
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Zephine32\n"
        "Comment=Give the keyboard focus to the window under the mouse pointer\n";
    e += "TryExec=" + StringValue(program) + "\n";
    // Started with the session, the panel with the tray may come up later.
    e += "Exec=" + ExecArgument(program) + " --wait-for-panel=15\n";
    e += "Icon=zephine32\nTerminal=false\nNoDisplay=true\n";
    if (hidden) e += "Hidden=true\n";
    e += std::string(kAutostartMark) + "\n";
    return e;
}

int SetAutostart(bool on, const AutostartDirs& dirs, const std::string& program, FILE* out,
                 FILE* err) {
    if (dirs.user.empty()) {
        std::fputs("zephine32: neither XDG_CONFIG_HOME nor HOME names a folder to write to\n", err);
        return 1;
    }
    const std::string path = dirs.user + "/" + kAutostartFile;
    Found found = Inspect(path, nullptr);
    if (found == Found::Other) {
        std::fprintf(err,
                     "zephine32: %s was not written by zephine32 --autostart; it is left as it "
                     "is (edit or remove it yourself)\n",
                     path.c_str());
        return 1;
    }
    std::string system = on ? std::string() : EnabledSystemEntry(dirs);
    if (!on && system.empty()) {
        if (found == Found::Ours && unlink(path.c_str()) != 0) {
            std::fprintf(err, "zephine32: cannot remove %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return 1;
        }
        std::fprintf(out, "zephine32: does not start with your session (%s %s)\n", path.c_str(),
                     found == Found::Ours ? "removed" : "was not there");
        return 0;
    }
    std::string entry = AutostartEntry(program, !on);
    if (entry.empty()) {
        std::fprintf(err, "zephine32: cannot name this program in an autostart entry: %s\n",
                     program.c_str());
        return 1;
    }
    std::string why;
    if (!WriteEntry(dirs.user, entry, found == Found::Ours, &why)) {
        std::fprintf(err, "zephine32: cannot write %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    if (on)
        std::fprintf(out, "zephine32: starts with your session from now on (%s)\n", path.c_str());
    else
        std::fprintf(out,
                     "zephine32: does not start with your session (%s says Hidden=true, which "
                     "overrides %s)\n",
                     path.c_str(), system.c_str());
    return 0;
}

}  // namespace zp::x11
