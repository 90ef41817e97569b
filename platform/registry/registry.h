// The registry store behind the Reg* functions of platform/win32.h, and the
// few extra entry points the platform, its tests and zephine32-reg need.
//
// HKEY_CURRENT_USER lives in ConfigDir()/registry.db, a SQLite database.
// The store opens it on first use and keeps it open until CloseStore. A
// read never creates the database or its directory: a missing file is an
// empty store. A database that is corrupt, locked, unreadable or not one of
// ours makes every call fail with an ERROR_ code, and is never written,
// truncated or deleted.
//
// The files are the user's own: the store is used only when its directory
// and the database (and the journal, -wal and -shm files beside it) belong
// to the user running it, and on opening it makes the directory 0700 and the
// database 0600 (a database its owner made read-only keeps its mode). A
// symbolic link at any of those names is never followed; links above the
// zephine32 directory are the user's layout and are followed, and nothing
// above that directory is ever changed. Each refusal fails the call
// (ERROR_ACCESS_DENIED or ERROR_CANTOPEN), and its reason is kept for
// StoreProblem and said once on stderr.
//
// A store that can be read but not written (a full disk, a read-only file
// system, a database without write permission, or damage found on opening)
// is opened for reading: reads work, and every write fails, changing
// nothing, with ERROR_DISK_FULL, ERROR_WRITE_PROTECT or ERROR_BADDB. That is
// said once on stderr, with what to do about damage. A later write looks
// again, so a disk that has room again or a file made writable is used.
//
// Contention: the store keeps a write-ahead log, so readers are never held
// up by a writer in another process, and they see what was last committed.
// A writer waits for another process's write to end for up to 5 seconds
// (SetBusyTimeout), and then fails with ERROR_LOCK_VIOLATION, changing
// nothing.
//
// Keys go at most kMaxKeyDepth levels below HKEY_CURRENT_USER: creating one
// deeper fails with ERROR_INVALID_PARAMETER and creates nothing. Deeper keys
// that a damaged store holds can still be opened, read and deleted.
#ifndef ZEPHINE32_PLATFORM_REGISTRY_REGISTRY_H
#define ZEPHINE32_PLATFORM_REGISTRY_REGISTRY_H

#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace zp::reg {

inline constexpr size_t kMaxKeyDepth = 512;

// The database file HKEY_CURRENT_USER lives in, from the environment as it
// is now; "" when there is no config directory.
std::string DatabasePath();

// Closes the database and invalidates every open key handle (they then give
// ERROR_INVALID_HANDLE; their numbers are not issued again). The next call
// opens the database named by the environment as it is then.
void CloseStore();

// Test hook: while on, RegCreateKeyExA fails with ERROR_ACCESS_DENIED and
// changes nothing, whether or not the key exists. CloseStore leaves it as is.
void RefuseCreates(bool refuse);

// How long a write waits for another process's write, in milliseconds
// (5,000 unless changed); applies at once. For tests.
void SetBusyTimeout(int ms);

// Why the store could not be used the last time it was tried ("" when it
// was opened, or never refused): which path, and why.
std::string StoreProblem();
// What every write to the open store fails with, ERROR_SUCCESS when writes
// can land or the store is not open; why, in StoreProblem's words, into why.
LSTATUS WritesRefused(std::string* why = nullptr);
// On by default; a tool that prints StoreProblem itself turns it off.
void ReportProblemsOnStderr(bool on);
// Each problem said on stderr is also handed to `notice` (none: stderr
// only), for a desktop that can show it to a user who never sees stderr.
// Called from within whatever registry call met the problem.
void ShowProblemsWith(std::function<void(const std::string&)> notice);

// The most bytes of data one value can hold: what SQLite takes in one row,
// less room for the longest names. RegSetValueExA refuses more with
// ERROR_FILE_TOO_LARGE, changing nothing.
size_t MaxValueBytes();

struct Value {
    std::string name;  // as created, CP932 bytes; "" is the default value
    DWORD type = REG_NONE;
    std::string data;  // the stored bytes, exactly
};

// The subkey names of an open key, in the order RegEnumKeyExA gives them.
// Returns ERROR_SUCCESS or the error RegEnumKeyExA would give.
LSTATUS ListSubkeys(HKEY key, std::vector<std::string>& names);

// The values of an open key, in the order RegEnumValueA gives them. Needs
// KEY_QUERY_VALUE. Returns ERROR_SUCCESS or the error RegEnumValueA would give.
LSTATUS ListValues(HKEY key, std::vector<Value>& values);

// Deletes subkey (a path below parent, not empty) with everything below it.
// Returns ERROR_FILE_NOT_FOUND when it is not there; on any failure nothing
// is deleted.
LSTATUS DeleteTree(HKEY parent, LPCSTR subkey);

// Groups writes so that they land together or not at all. Begin creates the
// database when it is missing. Transactions do not nest. Rollback of a
// transaction that is not open does nothing.
LSTATUS BeginTransaction();
LSTATUS CommitTransaction();
void RollbackTransaction();

// Rolls back on destruction unless Commit succeeded.
class Transaction {
  public:
    Transaction() : status_(BeginTransaction()) {}
    ~Transaction() {
        if (status_ == ERROR_SUCCESS && !committed_) RollbackTransaction();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // The result of beginning it.
    LSTATUS Status() const { return status_; }
    LSTATUS Commit() {
        if (status_ != ERROR_SUCCESS) return status_;
        LSTATUS rc = CommitTransaction();
        if (rc == ERROR_SUCCESS) committed_ = true;
        return rc;
    }

  private:
    LSTATUS status_;
    bool committed_ = false;
};

}  // namespace zp::reg

#endif  // ZEPHINE32_PLATFORM_REGISTRY_REGISTRY_H
