// A private configuration directory for one test: XDG_CONFIG_HOME points
// into a fresh temporary directory and the registry store is reopened.
#ifndef ZEPHINE32_TESTS_REGISTRY_TEMP_CONFIG_H
#define ZEPHINE32_TESTS_REGISTRY_TEMP_CONFIG_H

#include <sys/types.h>

#include <string>

class TempConfig {
  public:
    TempConfig();
    ~TempConfig();
    TempConfig(const TempConfig&) = delete;
    TempConfig& operator=(const TempConfig&) = delete;

    // A scratch directory of the test's own, outside the config tree.
    const std::string& Root() const { return root_; }
    // $XDG_CONFIG_HOME; Dir() is its zephine32 directory (not created).
    const std::string& Home() const { return home_; }
    std::string Dir() const { return home_ + "/zephine32"; }
    std::string Db() const { return Dir() + "/registry.db"; }
    // Creates Dir() and writes a file there with exactly these bytes.
    std::string Write(const std::string& name, const std::string& bytes) const;

  private:
    std::string root_;
    std::string home_;
    std::string oldXdg_;
    bool hadXdg_ = false;
};

std::string ReadFileBytes(const std::string& path);
// The permission bits of what path names; a failing stat fails the test.
mode_t Mode(const std::string& path);

#endif  // ZEPHINE32_TESTS_REGISTRY_TEMP_CONFIG_H
