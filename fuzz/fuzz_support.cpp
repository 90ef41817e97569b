/*
 * Keeps one private directory tree per process and offers small file helpers beside it. The first
 * ConfigDir() call builds the tree through Home(); later calls reuse it and only set the variable
 * again. ClearConfig() takes the same path, so it may come first. Failed setup or writes end in
 * Violation().
 */
#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/registry/registry.h"

namespace zpfuzz {

namespace {

struct PrivateHome {
    std::string home;
    std::string dir;
    PrivateHome() {
        std::string base = "/tmp";
        struct stat st {};
        if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        std::string tmpl = base + "/zephine32-fuzz-XXXXXX";
        // mkdtemp overwrites the X's in tmpl itself, so home can be copied only after this call.
        if (!mkdtemp(tmpl.data())) Violation("cannot make a private directory", tmpl);
        home = tmpl;
        dir = home + "/zephine32";
        if (mkdir(dir.c_str(), 0700) != 0) Violation("cannot make", dir);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    ~PrivateHome() {
        // Close the store before the directory under it is removed.
        zp::reg::CloseStore();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
};

PrivateHome& Home() {
    static PrivateHome h;
    return h;
}

}  // namespace

const std::string& ConfigDir() {
    PrivateHome& h = Home();
    // A target that builds a simulated desktop points the variable elsewhere
    // for the desktop's life; the store must come back here afterwards.
    setenv("XDG_CONFIG_HOME", h.home.c_str(), 1);
    return h.dir;
}

void ClearConfig() {
    const std::string& dir = ConfigDir();
    zp::reg::CloseStore();
    zp::reg::RefuseCreates(false);
    std::error_code ec;
    // Empties the directory but keeps it, so the path ConfigDir() returned stays usable.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(e.path(), ec);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes buffered bytes, so the test below also catches a late write error.
    out.close();
    if (!out) Violation("cannot write", path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    // A directory counts as existing too.
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

void Violation(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz oracle violated: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    // abort() skips static destructors, so the private directory stays on disk after a violation.
    std::abort();
}

}  // namespace zpfuzz
