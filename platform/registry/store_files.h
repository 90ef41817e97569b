// The files the registry store lives in, looked at before SQLite is let
// near any of them: where they are, whose they are, whether they can be
// written. Internal to platform/registry.
#ifndef ZEPHINE32_PLATFORM_REGISTRY_STORE_FILES_H
#define ZEPHINE32_PLATFORM_REGISTRY_STORE_FILES_H

#include <sys/types.h>

#include <string>

#include "platform/win32.h"

namespace zp::reg::files {

// Defined by the store: keeps why it cannot be used (StoreProblem) and says
// it once on stderr. Returns rc.
LSTATUS Refuse(LSTATUS rc, const std::string& why);

// Where the store lies, with every symbolic link above our own directory
// resolved: dotfile managers link ~/.config (or the home itself) elsewhere,
// and SQLite, told never to follow a link, would refuse the whole path.
struct StorePlace {
    std::string dir;      // .../zephine32, ours
    std::string path;     // dir + "/registry.db"
    bool absent = false;  // the directory above ours is not there (and was not made)
};

// Finds the place from the environment as it is now. With create, makes the
// missing levels above our directory (0700 each, as a new ~/.config is
// made); without, sets absent when they are missing. Existing levels are
// never changed.
LSTATUS LocateStore(bool create, StorePlace& place);

// Our own directory is used only when it is ours and no link, and then it
// is made private (0700). Nothing above it is ever changed.
LSTATUS SecureDir(const std::string& dir);

struct StoreFile {
    bool exists = false;
    // The owner took away its own write permission: the user's choice, kept.
    bool userReadOnly = false;
    mode_t mode = 0;
};

// What may stand at a path of the store: nothing, or a regular file of
// ours, which is made 0600 unless its owner made it read-only. A symbolic
// link is refused, never followed, wherever it points.
LSTATUS CheckStoreFile(const std::string& path, StoreFile& file);
// The same for the files SQLite keeps beside the database, which it would
// open by name.
LSTATUS CheckSidecars(const std::string& path);

// Why a store that can be read cannot be written just now, in the user's
// terms: the disk (sysErrno ENOSPC, or no room left), the file system, or
// the file's own mode; detail is what SQLite said, for anything else.
// Returns ERROR_WRITE_PROTECT, ERROR_DISK_FULL or ERROR_CANTWRITE.
LSTATUS WhyNotWritable(const StorePlace& place, int sysErrno, const std::string& detail,
                       std::string& why);

// Why path cannot be reached: for ENOTDIR, which part of it is a file.
std::string Reason(const std::string& path, int err);
// A mode as the user writes it: "0400".
std::string Octal(mode_t mode);

}  // namespace zp::reg::files

#endif  // ZEPHINE32_PLATFORM_REGISTRY_STORE_FILES_H
