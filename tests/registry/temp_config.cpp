/*
 * Gives a test its own configuration tree by pointing XDG_CONFIG_HOME into a new temporary
 * directory, and restores the environment afterwards. The store is closed after the variable
 * changes on the way in and before it changes on the way out, so no open store outlasts its
 * directory.
 */
#include "tests/registry/temp_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/registry/registry.h"

TempConfig::TempConfig() {
    char tmpl[] = "/tmp/zp-registry-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    home_ = root_ + "/config";
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        hadXdg_ = true;
        oldXdg_ = old;
    }
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    zp::reg::CloseStore();
}

TempConfig::~TempConfig() {
    zp::reg::CloseStore();
    if (hadXdg_)
        setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
}

std::string TempConfig::Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(Dir());
    std::string path = Dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // The mask also keeps the set-id and sticky bits, so these count in a comparison with 0644.
    return st.st_mode & 07777;
}
