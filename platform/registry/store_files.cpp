// The files the store lives in, looked at before SQLite opens any of them.
#include "platform/registry/store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/registry/config_dir.h"

namespace zp::reg::files {

// For ENOTDIR the system's text does not say which part of the path is at fault, so each proper
// prefix is tried from the top. With path /home/u/.config/zephine32 and a plain file at
// /home/u/.config, the result is "/home/u/.config is not a directory". The whole path is not
// tried, so that case falls through to the system's text.
std::string Reason(const std::string& path, int err) {
    if (err == ENOTDIR) {
        for (size_t pos = 1; pos < path.size(); ++pos) {
            if (path[pos] != '/') continue;
            std::string prefix = path.substr(0, pos);
            struct stat st {};
            if (stat(prefix.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                return prefix + " is not a directory";
        }
    }
    return std::strerror(err);
}

namespace {

std::string Uid(uid_t uid) {
    return std::to_string(static_cast<unsigned long>(uid));
}

// Creates the levels of dir that are missing, each 0700. Levels that exist,
// symbolic links among them, are the user's layout and are left as they are.
bool MakeDirs(const std::string& dir) {
    // pos runs to dir.size() inclusive so that the last level is made too: "/a/b" gives mkdir of
    // "/a", then "/a/b". The size test must come before dir[pos].
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        std::string prefix = dir.substr(0, pos);
        // EEXIST also comes back for a plain file or a dangling link; the next level's mkdir, or
        // the caller's later steps, then fail on it.
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            Refuse(ERROR_CANTOPEN, "cannot create the configuration directory " + dir + ": " +
                                       Reason(prefix, errno));
            return false;
        }
    }
    return true;
}

}  // namespace

std::string Octal(mode_t mode) {
    char buf[8];
    // The mask drops the file type bits, so 0100644 gives "0644", and four digits at most fit the
    // buffer.
    std::snprintf(buf, sizeof buf, "%04o", unsigned(mode & 07777));
    return buf;
}

LSTATUS LocateStore(bool create, StorePlace& place) {
    std::string config = ConfigDir();
    if (config.empty() || config[0] != '/')
        return Refuse(ERROR_CANTOPEN,
                      "no configuration directory: neither XDG_CONFIG_HOME nor HOME names one");
    // Only the part above the last component is resolved. The last name is appended unresolved
    // below, so a link there is still visible to SecureDir.
    std::string above = config.substr(0, config.rfind('/'));
    if (above.empty()) above = "/";
    std::unique_ptr<char, decltype(&std::free)> real(realpath(above.c_str(), nullptr), &std::free);
    place.absent = false;
    if (!real && errno == ENOENT) {
        // Set only when the directory above is missing. On this early success dir and path are not
        // filled in, so absent must be tested before they are used.
        place.absent = !create;
        if (!create) return ERROR_SUCCESS;
        if (!MakeDirs(above)) return ERROR_CANTOPEN;
        real.reset(realpath(above.c_str(), nullptr));
    }
    if (!real)
        return Refuse(ERROR_CANTOPEN, "cannot use the configuration directory " + config + ": " +
                                          Reason(above, errno));
    std::string base = real.get();
    place.dir = (base == "/" ? std::string() : base) + "/zephine32";
    place.path = place.dir + "/registry.db";
    return ERROR_SUCCESS;
}

// The store holds what the user typed.
LSTATUS SecureDir(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved because lstat may overwrite errno. The link test precedes the ENOTDIR one because
        // Linux reports ENOTDIR for a link opened with both O_DIRECTORY and O_NOFOLLOW.
        int err = errno;
        struct stat lst {};
        if (lstat(dir.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
            return Refuse(ERROR_ACCESS_DENIED,
                          dir + " is a symbolic link; the registry is not used through it");
        if (err == ENOTDIR)
            return Refuse(ERROR_CANTOPEN, "cannot use the configuration directory " + dir +
                                              ": it is not a directory");
        return Refuse(ERROR_CANTOPEN,
                      "cannot use the configuration directory " + dir + ": " + Reason(dir, err));
    }
    struct stat st {};
    LSTATUS rc = ERROR_SUCCESS;
    // Owner and mode are read and changed through the descriptor, so they concern the directory
    // that was opened even if the name is replaced meanwhile. Ownership is tested before fchmod,
    // since root could change another user's directory.
    if (fstat(fd, &st) != 0) {
        rc = Refuse(ERROR_CANTOPEN, "cannot examine " + dir + ": " + std::strerror(errno));
    } else if (st.st_uid != geteuid()) {
        rc = Refuse(ERROR_ACCESS_DENIED, "the configuration directory " + dir +
                                             " belongs to another user (uid " + Uid(st.st_uid) +
                                             "); the registry in it is not used");
    } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0 && errno != EROFS) {
        // On a read-only file system nothing can read it that could not
        // before; the store is then only read.
        rc = Refuse(ERROR_ACCESS_DENIED, "cannot make the configuration directory " + dir +
                                             " private (mode 0700): " + std::strerror(errno));
    }
    close(fd);
    return rc;
}

// A missing file is success with exists false. Run this before SQLite opens the file in this
// process: closing any descriptor of a file drops the process's POSIX locks on it, the kind SQLite
// uses on Unix.
LSTATUS CheckStoreFile(const std::string& path, StoreFile& file) {
    file = StoreFile{};
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so S_ISREG below can refuse
    // it.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        int err = errno;
        struct stat lst {};
        if (err == ENOENT) return ERROR_SUCCESS;
        if (err == ELOOP || (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)))
            return Refuse(ERROR_ACCESS_DENIED,
                          path + " is a symbolic link; the registry is not used through it");
        return Refuse(ERROR_CANTOPEN, "cannot open " + path + ": " + Reason(path, err));
    }
    file.exists = true;
    struct stat st {};
    LSTATUS rc = ERROR_SUCCESS;
    if (fstat(fd, &st) != 0) {
        rc = Refuse(ERROR_CANTOPEN, "cannot examine " + path + ": " + std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        rc = Refuse(ERROR_CANTOPEN, path + " is not a regular file; the registry is not used");
    } else if (st.st_uid != geteuid()) {
        rc = Refuse(ERROR_ACCESS_DENIED, path + " belongs to another user (uid " + Uid(st.st_uid) +
                                             "); the registry is not used");
    } else if ((st.st_mode & S_IWUSR) == 0) {
        // Taken before the fchmod branch, so a file at 0444 keeps that mode, while one at 0644
        // becomes 0600.
        file.userReadOnly = true;
    } else if ((st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0 && errno != EROFS) {
        rc = Refuse(ERROR_ACCESS_DENIED,
                    "cannot make " + path + " private (mode 0600): " + std::strerror(errno));
    }
    // This is the mode as found, before any fchmod: a file just changed from 0644 is still
    // recorded as 0644, with its type bits.
    file.mode = st.st_mode;
    close(fd);
    return rc;
}

LSTATUS CheckSidecars(const std::string& path) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        StoreFile file;
        // An absent file passes, and the first refusal ends the loop. A file without owner write
        // permission passes too, as userReadOnly is not looked at here.
        if (LSTATUS rc = CheckStoreFile(path + suffix, file); rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

// Runs from the most specific cause to the least and always returns an error, so call it only once
// a write is known to be impossible. It fills why but does not call Refuse, leaving the reporting
// to the caller.
LSTATUS WhyNotWritable(const StorePlace& place, int sysErrno, const std::string& detail,
                       std::string& why) {
    struct statvfs fs {};
    if (statvfs(place.dir.c_str(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY) {
            why = place.path + " is on a read-only file system";
            return ERROR_WRITE_PROTECT;
        }
        // ENOSPC counts even when free blocks remain, as when a file system has run out of inodes.
        if (fs.f_bavail == 0 || sysErrno == ENOSPC) {
            why = "the disk holding " + place.path + " is full";
            return ERROR_DISK_FULL;
        }
    }
    // The directory matters as well as the file, because SQLite creates its journal and -wal files
    // there. The || stops at the first failure, so errno below belongs to the check that failed.
    if (access(place.dir.c_str(), W_OK) != 0 || access(place.path.c_str(), W_OK) != 0) {
        why = place.path + " cannot be written: " + std::strerror(errno);
        return ERROR_WRITE_PROTECT;
    }
    why = place.path + " cannot be written" + (detail.empty() ? "" : ": " + detail);
    return ERROR_CANTWRITE;
}

}  // namespace zp::reg::files
