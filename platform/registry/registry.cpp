// HKEY_CURRENT_USER over SQLite.
//
// Keys form a tree in one table (parent id, name as created, folded name);
// values hang off their key's id. The root has id 0 and no row. Key ids come
// from AUTOINCREMENT so that a deleted key's id never comes back, which is
// what lets an open handle of a deleted key be told apart from a new key.
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "platform/registry/config_dir.h"
#include "platform/registry/names.h"
#include "platform/registry/store_files.h"

namespace zp::reg {

namespace {

constexpr int kApplicationId = 0x5A503332;  // "ZP32" in the database header
constexpr int kSchemaVersion = 1;
constexpr uint32_t kFirstHandle = 0x10000000;
constexpr uint32_t kLastHandle = 0x7FFFFFFF;
// Long enough to ride out another process's commit or a short import, short
// enough that a store held for longer does not freeze the program's one
// thread for good; the caller then hears ERROR_LOCK_VIOLATION.
constexpr int kDefaultBusyTimeoutMs = 5000;
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
// The root has no row. A row that claims its id (only damage makes one) is
// no key: every query that goes from a parent to its children skips it, or
// it would make the root its own descendant and every walk down endless.
constexpr int64_t kRoot = 0;
// Internal result: the database does not exist (or holds nothing yet), so
// every key but the root is missing. Never returned to callers.
constexpr LSTATUS kEmptyStore = -1;

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

LSTATUS FromSqlite(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return ERROR_SUCCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_LOCK_VIOLATION;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_SCHEMA:
            return ERROR_BADDB;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_CANTOPEN:
            return ERROR_CANTOPEN;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_TOOBIG:
            return ERROR_FILE_TOO_LARGE;
        case SQLITE_IOERR:
            return ERROR_CANTWRITE;
        default:
            return ERROR_REGISTRY_CORRUPT;
    }
}

// Prepared statements of the open store, kept for its lifetime: preparing
// costs more than running most of them, and an import runs them a million
// times. Keyed by the address of the SQL literal.
struct CachedStatement {
    Stmt stmt;
    bool inUse = false;
};
using StatementCache = std::map<const char*, CachedStatement>;
StatementCache* ActiveCache(sqlite3* db);

// One statement. A failure to prepare or bind is kept and comes back from
// Step, so call sites check one result. On the open store a statement comes
// from the cache (unless the same one is already running further up the
// stack) and goes back to it reset.
class Query {
  public:
    Query(sqlite3* db, const char* sql) {
        if (StatementCache* cache = ActiveCache(db)) {
            CachedStatement& entry = (*cache)[sql];
            if (!entry.inUse) {
                if (!entry.stmt) {
                    sqlite3_stmt* raw = nullptr;
                    rc_ = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
                    entry.stmt.reset(raw);
                }
                if (entry.stmt) {
                    entry.inUse = true;
                    cached_ = &entry;
                    stmt_ = entry.stmt.get();
                }
                return;
            }
        }
        sqlite3_stmt* raw = nullptr;
        rc_ = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        own_.reset(raw);
        stmt_ = raw;
    }
    ~Query() {
        if (!cached_) return;
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        cached_->inUse = false;
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& Bind(int i, int64_t v) {
        if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Query& Bind(int i, std::string_view blob) {
        // A null pointer would bind SQL NULL; an empty value is an empty blob.
        static const char kNothing = 0;
        if (rc_ == SQLITE_OK)
            rc_ = sqlite3_bind_blob64(stmt_, i, blob.empty() ? &kNothing : blob.data(), blob.size(),
                                      SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() {
        if (rc_ != SQLITE_OK) return rc_;
        if (!stmt_) return SQLITE_ERROR;
        return sqlite3_step(stmt_);
    }
    int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
    std::string Blob(int col) {
        const void* p = sqlite3_column_blob(stmt_, col);
        int n = sqlite3_column_bytes(stmt_, col);
        return p && n > 0 ? std::string(static_cast<const char*>(p), size_t(n)) : std::string();
    }

  private:
    Stmt own_;
    CachedStatement* cached_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

// One statement that returns no rows.
LSTATUS Exec(sqlite3* db, const char* sql) {
    Query q(db, sql);
    int step = q.Step();
    return step == SQLITE_DONE || step == SQLITE_ROW ? ERROR_SUCCESS : FromSqlite(step);
}

struct OpenKey {
    int64_t id = kRoot;
    REGSAM access = 0;
    size_t depth = 0;  // levels below HKEY_CURRENT_USER
};

struct State {
    Db db;
    // Declared after db, so destroyed before it.
    StatementCache statements;
    int busyTimeoutMs = kDefaultBusyTimeoutMs;
    bool hasSchema = false;
    bool inTransaction = false;
    bool refuseCreates = false;
    bool problemsOnStderr = true;
    std::function<void(const std::string&)> notice;
    // ERROR_SUCCESS, or what every write to the open store fails with.
    LSTATUS cannotWrite = ERROR_SUCCESS;
    std::string cannotWriteWhy;
    std::string problem;
    std::set<std::string> reported;
    std::map<uint32_t, OpenKey> handles;
    uint32_t nextHandle = kFirstHandle;
};

void CloseAtExit();

// Never destroyed, since CloseStore may run from another static object's
// destructor at exit; but closed at exit, so that the database is whole in
// its own file again and its -wal and -shm files are gone.
State& S() {
    static State& state = []() -> State& {
        static State* made = new State;
        std::atexit(CloseAtExit);
        return *made;
    }();
    return state;
}

StatementCache* ActiveCache(sqlite3* db) {
    State& s = S();
    return db && db == s.db.get() ? &s.statements : nullptr;
}

}  // namespace

namespace {

// Once per reason, since the program itself reports nothing: on stderr, and
// where the desktop can show it, as a notice, for nobody reads the stderr of
// a program started from the menu.
void TellOnce(const std::string& line) {
    State& s = S();
    if (!s.problemsOnStderr || !s.reported.insert(line).second) return;
    std::fprintf(stderr, "zephine32: %s\n", line.c_str());
    if (s.notice) s.notice(line);
}

}  // namespace

LSTATUS files::Refuse(LSTATUS rc, const std::string& why) {
    S().problem = why;
    TellOnce(why);
    return rc;
}

namespace {

using files::CheckSidecars;
using files::CheckStoreFile;
using files::LocateStore;
using files::Octal;
using files::Reason;
using files::Refuse;
using files::SecureDir;
using files::StoreFile;
using files::StorePlace;
using files::WhyNotWritable;

void TellOnce(const std::string& line);

// The one place that tells the user the store is only read.
void SayChangesCannotBeSaved(const std::string& why) {
    TellOnce(why + "; the stored settings are used, but changes cannot be saved");
}

enum class Need { Read, Write };

// The write-ahead log lets readers go on while another process writes, so
// a long import never keeps the program from its settings. A store that
// cannot switch (held by another process just now) works as it is and
// switches on a later open.
void UseWriteAheadLog(sqlite3* db) {
    {
        // Reset before the switch, which a running statement would block.
        Query mode(db, "PRAGMA journal_mode");
        if (mode.Step() == SQLITE_ROW && zp::names::SameName(mode.Blob(0), "wal")) return;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
}

// Reads what tells our databases from others. Fails on a file that is not
// a database, or is locked.
LSTATUS ReadHeader(sqlite3* db, int64_t& appId, int64_t& version, bool& anyTables) {
    Query a(db, "PRAGMA application_id");
    int rc = a.Step();
    if (rc != SQLITE_ROW) return FromSqlite(rc);
    appId = a.Int(0);
    Query v(db, "PRAGMA user_version");
    rc = v.Step();
    if (rc != SQLITE_ROW) return FromSqlite(rc);
    version = v.Int(0);
    Query t(db, "SELECT 1 FROM sqlite_master LIMIT 1");
    rc = t.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FromSqlite(rc);
    anyTables = rc == SQLITE_ROW;
    return ERROR_SUCCESS;
}

// ERROR_SUCCESS when the header is ours (hasSchema set), kEmptyStore when
// the database is empty, ERROR_BADDB when it belongs to something else.
LSTATUS CheckHeader(sqlite3* db, bool& hasSchema) {
    int64_t appId = 0, version = 0;
    bool anyTables = false;
    if (LSTATUS rc = ReadHeader(db, appId, version, anyTables); rc != ERROR_SUCCESS) return rc;
    if (appId == kApplicationId && version == kSchemaVersion) {
        hasSchema = true;
        return ERROR_SUCCESS;
    }
    if (appId == 0 && version == 0 && !anyTables) {
        hasSchema = false;
        return kEmptyStore;
    }
    return ERROR_BADDB;
}

LSTATUS CreateSchema(sqlite3* db) {
    if (LSTATUS rc = Exec(db, "BEGIN IMMEDIATE"); rc != ERROR_SUCCESS) return rc;
    bool hasSchema = false;
    LSTATUS rc = CheckHeader(db, hasSchema);
    if (rc == kEmptyStore) {
        rc = FromSqlite(
            sqlite3_exec(db,
                         "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " parent INTEGER NOT NULL, name BLOB NOT NULL, fold BLOB NOT NULL,"
                         " UNIQUE(parent, fold));"
                         "CREATE TABLE vals(key INTEGER NOT NULL, name BLOB NOT NULL,"
                         " fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
                         " UNIQUE(key, fold));"
                         "PRAGMA application_id=1515205426;"
                         "PRAGMA user_version=1;",
                         nullptr, nullptr, nullptr));
        static_assert(kApplicationId == 1515205426 && kSchemaVersion == 1);
    }
    if (rc == ERROR_SUCCESS) rc = Exec(db, "COMMIT");
    if (rc != ERROR_SUCCESS) Exec(db, "ROLLBACK");
    return rc;
}

// Opens path and reads its header. readOnly opens it for reading only; a
// store whose log cannot be set up (a read-only file system, a full disk)
// and that has no log to lose is then read as it lies in its file.
LSTATUS OpenDatabase(const std::string& path, bool readOnly, Db& db, bool& hasSchema) {
    State& s = S();
    auto attempt = [&](const std::string& name, int flags) {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(name.c_str(), &raw,
                                 flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
        db.reset(raw);
        if (rc != SQLITE_OK) return FromSqlite(rc);
        sqlite3_busy_timeout(raw, s.busyTimeoutMs);
        hasSchema = false;
        return CheckHeader(raw, hasSchema);
    };
    if (!readOnly) return attempt(path, SQLITE_OPEN_READWRITE);
    LSTATUS rc = attempt(path, SQLITE_OPEN_READONLY);
    if (rc == ERROR_SUCCESS || rc == kEmptyStore || rc == ERROR_BADDB || rc == ERROR_LOCK_VIOLATION)
        return rc;
    // Read as it lies, the file must hold everything: not with a log or a
    // journal beside it that would add to it or take back from it.
    for (const char* suffix : {"-wal", "-journal"}) {
        struct stat side {};
        if (lstat((path + suffix).c_str(), &side) == 0 && side.st_size > 0) return rc;
    }
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return attempt(uri + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

bool HasUniqueIndex(sqlite3* db, const char* sql) {
    Query q(db, sql);
    return q.Step() == SQLITE_ROW;
}

// A store of ours holds one key per parent and name and one value per key
// and name, and every walk relies on it: a second row would let a deleted
// key live on, or a value land where it cannot be seen. Damage that breaks
// that is found here, once, and the store is then never written. A store
// made without the constraints gets them, if nothing breaks them yet.
LSTATUS CheckSound(sqlite3* db, bool canWrite, std::string& damage) {
    {
        Query q(db, "PRAGMA integrity_check(1)");
        int step = q.Step();
        if (step != SQLITE_ROW) {
            if (FromSqlite(step) == ERROR_LOCK_VIOLATION) return ERROR_LOCK_VIOLATION;
            damage = sqlite3_errmsg(db);
            return ERROR_BADDB;
        }
        std::string verdict = q.Blob(0);
        if (verdict != "ok") {
            // One line for stderr and the tools' messages.
            const std::string noise = "*** in database main ***\n";
            if (verdict.compare(0, noise.size(), noise) == 0) verdict.erase(0, noise.size());
            for (char& c : verdict)
                if (c == '\n') c = ' ';
            damage = verdict;
            return ERROR_BADDB;
        }
    }
    static const struct {
        const char* hasIndex;
        const char* duplicates;
        const char* makeIndex;
        const char* what;
    } kRules[] = {
        {"SELECT 1 FROM pragma_index_list('keys') AS l WHERE l.\"unique\" AND"
         " (SELECT group_concat(name) FROM pragma_index_info(l.name))='parent,fold'",
         "SELECT 1 FROM keys NOT INDEXED WHERE id<>0 GROUP BY parent, fold HAVING count(*)>1"
         " LIMIT 1",
         "CREATE UNIQUE INDEX keys_one_per_name ON keys(parent, fold)",
         "two keys of the same name below one key"},
        {"SELECT 1 FROM pragma_index_list('vals') AS l WHERE l.\"unique\" AND"
         " (SELECT group_concat(name) FROM pragma_index_info(l.name))='key,fold'",
         "SELECT 1 FROM vals NOT INDEXED GROUP BY key, fold HAVING count(*)>1 LIMIT 1",
         "CREATE UNIQUE INDEX vals_one_per_name ON vals(key, fold)",
         "two values of the same name in one key"},
    };
    std::vector<const char*> missing;
    for (const auto& rule : kRules) {
        if (HasUniqueIndex(db, rule.hasIndex)) continue;
        Query dup(db, rule.duplicates);
        int step = dup.Step();
        if (step == SQLITE_ROW) {
            damage = rule.what;
            return ERROR_BADDB;
        }
        if (step != SQLITE_DONE) return FromSqlite(step);
        missing.push_back(rule.makeIndex);
    }
    // Until it has the constraints the store cannot be written; reading it
    // needs none. Only a store found sound throughout gets them.
    if (canWrite)
        for (const char* makeIndex : missing) Exec(db, makeIndex);
    return ERROR_SUCCESS;
}

// Opens the database for the call about to run. For a read, a database
// that does not exist yet is kEmptyStore and nothing is created; for a
// write, our directory (0700) and the file (0600) are created first. An
// existing file is only ever opened, never created over. A store that can
// be read but not written is opened for reading, and s.cannotWrite says
// why writes fail.
LSTATUS OpenStore(Need need) {
    State& s = S();
    StorePlace place;
    if (LSTATUS rc = LocateStore(need == Need::Write, place); rc != ERROR_SUCCESS) return rc;
    if (place.absent) return kEmptyStore;
    StoreFile file;
    if (LSTATUS rc = CheckStoreFile(place.path, file); rc != ERROR_SUCCESS) return rc;
    if (!file.exists) {
        if (need == Need::Read) return kEmptyStore;
        if (mkdir(place.dir.c_str(), 0700) != 0 && errno != EEXIST)
            return Refuse(ERROR_CANTOPEN, "cannot create the configuration directory " + place.dir +
                                              ": " + Reason(place.dir, errno));
        if (LSTATUS rc = SecureDir(place.dir); rc != ERROR_SUCCESS) return rc;
        int fd =
            open(place.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) {
            int err = errno;
            if (err == EROFS || err == ENOSPC || err == EDQUOT) {
                std::string why;
                LSTATUS rc = WhyNotWritable(place, err, "", why);
                return Refuse(rc, why + "; settings cannot be saved");
            }
            return Refuse(ERROR_CANTOPEN,
                          "cannot create " + place.path + ": " + Reason(place.path, err));
        }
        if (fd >= 0) close(fd);
        // Whatever won a race to the name is judged like any other file.
        if (LSTATUS rc = CheckStoreFile(place.path, file); rc != ERROR_SUCCESS) return rc;
    } else if (LSTATUS rc = SecureDir(place.dir); rc != ERROR_SUCCESS) {
        return rc;
    }
    if (LSTATUS rc = CheckSidecars(place.path); rc != ERROR_SUCCESS) return rc;

    LSTATUS cannotWrite = ERROR_SUCCESS;
    std::string why;
    if (file.userReadOnly) {
        cannotWrite = ERROR_WRITE_PROTECT;
        why = place.path + " is read-only (mode " + Octal(file.mode) + ")";
    }
    Db db;
    bool hasSchema = false;
    LSTATUS hdr = OpenDatabase(place.path, cannotWrite != ERROR_SUCCESS, db, hasSchema);
    if (cannotWrite == ERROR_SUCCESS && hdr != ERROR_SUCCESS && hdr != kEmptyStore &&
        hdr != ERROR_BADDB && hdr != ERROR_LOCK_VIOLATION) {
        cannotWrite = WhyNotWritable(place, db ? sqlite3_system_errno(db.get()) : 0,
                                     db ? sqlite3_errmsg(db.get()) : "", why);
        hdr = OpenDatabase(place.path, true, db, hasSchema);
    }
    if (hdr == ERROR_LOCK_VIOLATION)
        return Refuse(hdr,
                      place.path + " is held by another program; the registry could not be read");
    if (hdr == ERROR_BADDB)
        return Refuse(ERROR_BADDB, place.path +
                                       " is damaged or was not made by Zephine32; it is left as"
                                       " it is and not used");
    if (hdr != ERROR_SUCCESS && hdr != kEmptyStore)
        return Refuse(hdr, "cannot open the registry database " + place.path + ": " +
                               (db ? sqlite3_errmsg(db.get()) : "unknown error"));
    if (hasSchema) {
        std::string damage;
        LSTATUS sound = CheckSound(db.get(), cannotWrite == ERROR_SUCCESS, damage);
        if (sound == ERROR_LOCK_VIOLATION) return sound;
        if (sound != ERROR_SUCCESS) {
            cannotWrite = ERROR_BADDB;
            why = place.path + " is damaged (" + damage +
                  "); nothing is written to it. Export what can still be read"
                  " (zephine32-reg export), then move the file aside";
            // Read only from here on: not even a checkpoint touches it.
            if (OpenDatabase(place.path, true, db, hasSchema) != ERROR_SUCCESS) db.reset();
            if (!db) return Refuse(ERROR_BADDB, why);
        }
    }
    if (hasSchema && cannotWrite == ERROR_SUCCESS) UseWriteAheadLog(db.get());
    s.db = std::move(db);
    s.hasSchema = hasSchema;
    s.cannotWrite = cannotWrite;
    s.cannotWriteWhy = why;
    s.problem.clear();
    if (cannotWrite != ERROR_SUCCESS) SayChangesCannotBeSaved(why);
    return ERROR_SUCCESS;
}

LSTATUS EnsureOpen(Need need) {
    State& s = S();
    if (s.db && need == Need::Write && s.cannotWrite != ERROR_SUCCESS &&
        s.cannotWrite != ERROR_BADDB && !s.inTransaction) {
        // Space may have been freed, or the file made writable, since: look
        // again, keeping the open keys (the file is the same).
        s.statements.clear();
        s.db.reset();
        s.hasSchema = false;
    }
    if (!s.db)
        if (LSTATUS rc = OpenStore(need); rc != ERROR_SUCCESS) return rc;
    if (need == Need::Write && s.cannotWrite != ERROR_SUCCESS) {
        s.problem = s.cannotWriteWhy;
        return s.cannotWrite;
    }
    if (!s.hasSchema) {
        // Another process may have set the database up since we looked.
        LSTATUS hdr = CheckHeader(s.db.get(), s.hasSchema);
        if (hdr != ERROR_SUCCESS && hdr != kEmptyStore) return hdr;
    }
    if (!s.hasSchema) {
        if (need == Need::Read) return kEmptyStore;
        UseWriteAheadLog(s.db.get());
        if (LSTATUS rc = CreateSchema(s.db.get()); rc != ERROR_SUCCESS) return rc;
        s.hasSchema = true;
    }
    return ERROR_SUCCESS;
}

// Several statements that land together. Nests inside an open transaction.
class Savepoint {
  public:
    explicit Savepoint(sqlite3* db) : db_(db), outer_(sqlite3_get_autocommit(db) != 0) {
        status_ = Exec(db_, "SAVEPOINT zp_write");
    }
    ~Savepoint() {
        if (status_ != ERROR_SUCCESS || released_) return;
        if (outer_) {
            Exec(db_, "ROLLBACK");
        } else {
            Exec(db_, "ROLLBACK TO zp_write");
            Exec(db_, "RELEASE zp_write");
        }
    }
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    LSTATUS Status() const { return status_; }
    LSTATUS Release() {
        LSTATUS rc = Exec(db_, "RELEASE zp_write");
        if (rc == ERROR_SUCCESS) released_ = true;
        return rc;
    }

  private:
    sqlite3* db_;
    bool outer_;
    LSTATUS status_;
    bool released_ = false;
};

LSTATUS Resolve(HKEY h, OpenKey& key) {
    if (h == HKEY_CURRENT_USER) {
        key = OpenKey{kRoot, KEY_ALL_ACCESS, 0};
        return ERROR_SUCCESS;
    }
    uintptr_t n = reinterpret_cast<uintptr_t>(h);
    if (n < kFirstHandle || n > kLastHandle) return ERROR_INVALID_HANDLE;
    auto it = S().handles.find(static_cast<uint32_t>(n));
    if (it == S().handles.end()) return ERROR_INVALID_HANDLE;
    key = it->second;
    return ERROR_SUCCESS;
}

// Resolves the handle and opens the store. Returns kEmptyStore only for
// the root; a handle of a key that has gone gives ERROR_KEY_DELETED.
LSTATUS Prepare(HKEY h, Need need, OpenKey& key) {
    if (LSTATUS rc = Resolve(h, key); rc != ERROR_SUCCESS) return rc;
    LSTATUS rc = EnsureOpen(need);
    if (rc == kEmptyStore) return key.id == kRoot ? kEmptyStore : ERROR_KEY_DELETED;
    if (rc != ERROR_SUCCESS) return rc;
    if (key.id == kRoot) return ERROR_SUCCESS;
    Query q(S().db.get(), "SELECT 1 FROM keys WHERE id=?1");
    int step = q.Bind(1, key.id).Step();
    if (step == SQLITE_ROW) return ERROR_SUCCESS;
    if (step == SQLITE_DONE) return ERROR_KEY_DELETED;
    return FromSqlite(step);
}

// found = 0 when the child is missing.
LSTATUS FindChild(int64_t parent, const std::string& name, int64_t& found) {
    Query q(S().db.get(), "SELECT id FROM keys WHERE parent=?1 AND fold=?2 AND id<>0");
    int step = q.Bind(1, parent).Bind(2, names::Fold(name)).Step();
    found = 0;
    if (step == SQLITE_ROW) found = q.Int(0);
    if (step == SQLITE_ROW || step == SQLITE_DONE) return ERROR_SUCCESS;
    return FromSqlite(step);
}

LSTATUS WalkPath(int64_t from, const std::vector<std::string>& parts, int64_t& id) {
    id = from;
    for (const std::string& part : parts) {
        int64_t child = 0;
        if (LSTATUS rc = FindChild(id, part, child); rc != ERROR_SUCCESS) return rc;
        if (child == 0) return ERROR_FILE_NOT_FOUND;
        id = child;
    }
    return ERROR_SUCCESS;
}

LSTATUS ParsePath(LPCSTR path, std::vector<std::string>& parts) {
    if (!names::SplitPath(path ? path : "", parts)) return ERROR_INVALID_PARAMETER;
    for (const std::string& part : parts)
        if (part.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

LSTATUS IssueHandle(int64_t id, REGSAM access, size_t depth, PHKEY out) {
    State& s = S();
    if (s.nextHandle > kLastHandle || s.nextHandle < kFirstHandle) return ERROR_NOT_ENOUGH_MEMORY;
    uint32_t n = s.nextHandle++;
    s.handles[n] = OpenKey{id, access, depth};
    *out = reinterpret_cast<HKEY>(static_cast<uintptr_t>(n));
    return ERROR_SUCCESS;
}

bool Allows(const OpenKey& key, REGSAM right) {
    return (key.access & right) == right;
}

LSTATUS HasSubkeys(int64_t id, bool& any) {
    Query q(S().db.get(), "SELECT 1 FROM keys WHERE parent=?1 AND id<>0 LIMIT 1");
    int step = q.Bind(1, id).Step();
    any = step == SQLITE_ROW;
    return step == SQLITE_ROW || step == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(step);
}

// Subkeys are listed only when their name can be opened again: a name that
// is empty or holds a NUL (only damage makes one) would reach a caller's
// C-string open as the parent itself, and a walk down the tree would go
// round for ever.
LSTATUS SubkeyAt(int64_t parent, DWORD index, std::string& name) {
    Query q(S().db.get(),
            "SELECT name FROM keys WHERE parent=?1 AND id<>0 AND length(name)>0"
            " AND instr(name, x'00')=0 ORDER BY fold, id LIMIT 1 OFFSET ?2");
    int step = q.Bind(1, parent).Bind(2, int64_t(index)).Step();
    if (step == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (step != SQLITE_ROW) return FromSqlite(step);
    name = q.Blob(0);
    return ERROR_SUCCESS;
}

LSTATUS ValueAt(int64_t key, DWORD index, Value& value) {
    Query q(S().db.get(),
            "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    int step = q.Bind(1, key).Bind(2, int64_t(index)).Step();
    if (step == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (step != SQLITE_ROW) return FromSqlite(step);
    value.name = q.Blob(0);
    value.type = static_cast<DWORD>(q.Int(1));
    value.data = q.Blob(2);
    return ERROR_SUCCESS;
}

}  // namespace

std::string DatabasePath() {
    std::string dir = ConfigDir();
    return dir.empty() ? std::string() : dir + "/registry.db";
}

void CloseStore() {
    State& s = S();
    if (s.db && s.inTransaction) Exec(s.db.get(), "ROLLBACK");
    s.inTransaction = false;
    s.statements.clear();
    s.db.reset();
    s.hasSchema = false;
    s.cannotWrite = ERROR_SUCCESS;
    s.cannotWriteWhy.clear();
    s.handles.clear();
}

void RefuseCreates(bool refuse) {
    S().refuseCreates = refuse;
}

namespace {
void CloseAtExit() {
    CloseStore();
}
}  // namespace

void SetBusyTimeout(int ms) {
    State& s = S();
    s.busyTimeoutMs = ms;
    if (s.db) sqlite3_busy_timeout(s.db.get(), ms);
}

void ReportProblemsOnStderr(bool on) {
    S().problemsOnStderr = on;
}

void ShowProblemsWith(std::function<void(const std::string&)> notice) {
    S().notice = std::move(notice);
}

std::string StoreProblem() {
    return S().problem;
}

size_t MaxValueBytes() {
    static const size_t limit = [] {
        sqlite3* raw = nullptr;
        int length = 1000000000;  // SQLite's own default
        if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            length = sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, -1);
        sqlite3_close_v2(raw);
        // The row holds the name and its folded form beside the data.
        size_t room = 2 * kMaxValueName + 64;
        return size_t(length) > room ? size_t(length) - room : 0;
    }();
    return limit;
}

LSTATUS WritesRefused(std::string* why) {
    State& s = S();
    if (why) *why = s.db ? s.cannotWriteWhy : std::string();
    return s.db ? s.cannotWrite : ERROR_SUCCESS;
}

LSTATUS ListSubkeys(HKEY h, std::vector<std::string>& out) {
    out.clear();
    OpenKey key;
    if (LSTATUS rc = Resolve(h, key); rc != ERROR_SUCCESS) return rc;
    if (!Allows(key, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    LSTATUS rc = Prepare(h, Need::Read, key);
    if (rc == kEmptyStore) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    Query q(S().db.get(),
            "SELECT name FROM keys WHERE parent=?1 AND id<>0 AND length(name)>0"
            " AND instr(name, x'00')=0 ORDER BY fold, id");
    q.Bind(1, key.id);
    int step;
    while ((step = q.Step()) == SQLITE_ROW) out.push_back(q.Blob(0));
    if (step != SQLITE_DONE) {
        out.clear();
        return FromSqlite(step);
    }
    return ERROR_SUCCESS;
}

LSTATUS ListValues(HKEY h, std::vector<Value>& out) {
    out.clear();
    OpenKey key;
    if (LSTATUS rc = Resolve(h, key); rc != ERROR_SUCCESS) return rc;
    if (!Allows(key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    LSTATUS rc = Prepare(h, Need::Read, key);
    if (rc == kEmptyStore) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    Query q(S().db.get(), "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY rowid");
    q.Bind(1, key.id);
    int step;
    while ((step = q.Step()) == SQLITE_ROW)
        out.push_back(Value{q.Blob(0), static_cast<DWORD>(q.Int(1)), q.Blob(2)});
    if (step != SQLITE_DONE) {
        out.clear();
        return FromSqlite(step);
    }
    return ERROR_SUCCESS;
}

LSTATUS DeleteTree(HKEY parent, LPCSTR subkey) {
    std::vector<std::string> parts;
    if (LSTATUS rc = ParsePath(subkey, parts); rc != ERROR_SUCCESS) return rc;
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LSTATUS rc = Prepare(parent, Need::Read, key);
    if (rc == kEmptyStore) return ERROR_FILE_NOT_FOUND;
    if (rc != ERROR_SUCCESS) return rc;
    int64_t id = 0;
    if (rc = WalkPath(key.id, parts, id); rc != ERROR_SUCCESS) return rc;
    if (rc = EnsureOpen(Need::Write); rc != ERROR_SUCCESS) return rc;
    sqlite3* db = S().db.get();
    Savepoint sp(db);
    if (sp.Status() != ERROR_SUCCESS) return sp.Status();
        // UNION, not UNION ALL: a damaged index can report a key as its own
        // descendant, and only dropping ids already seen ends the walk then.
        // Literals, not built strings: the statement cache goes by address.
#define ZP_KEY_TREE                               \
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION" \
    " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id WHERE keys.id<>0) "
    Query vals(db, ZP_KEY_TREE "DELETE FROM vals WHERE key IN tree");
    int step = vals.Bind(1, id).Step();
    if (step != SQLITE_DONE) return FromSqlite(step);
    Query keys(db, ZP_KEY_TREE "DELETE FROM keys WHERE id IN tree");
#undef ZP_KEY_TREE
    step = keys.Bind(1, id).Step();
    if (step != SQLITE_DONE) return FromSqlite(step);
    return sp.Release();
}

LSTATUS BeginTransaction() {
    State& s = S();
    if (s.inTransaction) return ERROR_INVALID_PARAMETER;
    if (LSTATUS rc = EnsureOpen(Need::Write); rc != ERROR_SUCCESS) return rc;
    if (LSTATUS rc = Exec(s.db.get(), "BEGIN IMMEDIATE"); rc != ERROR_SUCCESS) return rc;
    s.inTransaction = true;
    return ERROR_SUCCESS;
}

LSTATUS CommitTransaction() {
    State& s = S();
    if (!s.inTransaction || !s.db) return ERROR_INVALID_PARAMETER;
    LSTATUS rc = Exec(s.db.get(), "COMMIT");
    if (rc != ERROR_SUCCESS) Exec(s.db.get(), "ROLLBACK");
    s.inTransaction = false;
    return rc;
}

void RollbackTransaction() {
    State& s = S();
    if (!s.inTransaction) return;
    if (s.db) Exec(s.db.get(), "ROLLBACK");
    s.inTransaction = false;
}

}  // namespace zp::reg

using zp::reg::Value;
using namespace zp::reg;

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired,
                             PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::string> parts;
    if (LSTATUS rc = ParsePath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    OpenKey key;
    LSTATUS rc = Prepare(hKey, Need::Read, key);
    if (rc == kEmptyStore) {
        if (!parts.empty()) return ERROR_FILE_NOT_FOUND;
        rc = ERROR_SUCCESS;
    }
    if (rc != ERROR_SUCCESS) return rc;
    int64_t id = key.id;
    if (!parts.empty())
        if (rc = WalkPath(key.id, parts, id); rc != ERROR_SUCCESS) return rc;
    return IssueHandle(id, samDesired, key.depth + parts.size(), phkResult);
}

LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                               const LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (S().refuseCreates) return ERROR_ACCESS_DENIED;
    std::vector<std::string> parts;
    if (LSTATUS rc = ParsePath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    OpenKey key;
    if (parts.empty()) {
        // Nothing to create: a new handle to the same key, and no database
        // made for it.
        LSTATUS rc = Prepare(hKey, Need::Read, key);
        if (rc != ERROR_SUCCESS && rc != kEmptyStore) return rc;
        if (lpdwDisposition) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
        return IssueHandle(key.id, samDesired, key.depth, phkResult);
    }
    if (LSTATUS rc = Prepare(hKey, Need::Write, key); rc != ERROR_SUCCESS) return rc;
    sqlite3* db = S().db.get();
    Savepoint sp(db);
    if (sp.Status() != ERROR_SUCCESS) return sp.Status();
    int64_t id = key.id;
    bool created = false;
    size_t depth = key.depth;
    for (const std::string& part : parts) {
        int64_t child = 0;
        ++depth;
        if (LSTATUS rc = FindChild(id, part, child); rc != ERROR_SUCCESS) return rc;
        if (child == 0) {
            // The savepoint takes back the levels made above this one.
            if (depth > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
            Query q(db, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
            int step = q.Bind(1, id).Bind(2, part).Bind(3, zp::names::Fold(part)).Step();
            if (step != SQLITE_DONE) return FromSqlite(step);
            child = sqlite3_last_insert_rowid(db);
            created = true;
        }
        id = child;
    }
    if (LSTATUS rc = sp.Release(); rc != ERROR_SUCCESS) return rc;
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return IssueHandle(id, samDesired, depth, phkResult);
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LSTATUS rc = Resolve(hKey, key); rc != ERROR_SUCCESS) return rc;
    if (!Allows(key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    LSTATUS rc = Prepare(hKey, Need::Read, key);
    if (rc == kEmptyStore) return ERROR_FILE_NOT_FOUND;
    if (rc != ERROR_SUCCESS) return rc;
    Query q(S().db.get(), "SELECT type, data FROM vals WHERE key=?1 AND fold=?2");
    int step = q.Bind(1, key.id).Bind(2, zp::names::Fold(lpValueName ? lpValueName : "")).Step();
    if (step == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (step != SQLITE_ROW) return FromSqlite(step);
    std::string data = q.Blob(1);
    if (lpType) *lpType = static_cast<DWORD>(q.Int(0));
    if (!lpcbData) return ERROR_SUCCESS;
    DWORD need = static_cast<DWORD>(data.size());
    if (lpData && *lpcbData < need) {
        *lpcbData = need;
        return ERROR_MORE_DATA;
    }
    if (lpData && need) std::memcpy(lpData, data.data(), need);
    *lpcbData = need;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType,
                              const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    std::string_view name = lpValueName ? lpValueName : "";
    if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
    if (cbData > MaxValueBytes()) return ERROR_FILE_TOO_LARGE;
    OpenKey key;
    if (LSTATUS rc = Resolve(hKey, key); rc != ERROR_SUCCESS) return rc;
    if (!Allows(key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (LSTATUS rc = Prepare(hKey, Need::Write, key); rc != ERROR_SUCCESS) return rc;
    // The name keeps the letter case it was first written with.
    Query q(S().db.get(),
            "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
            " ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
    std::string_view data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
    int step = q.Bind(1, key.id)
                   .Bind(2, name)
                   .Bind(3, zp::names::Fold(name))
                   .Bind(4, int64_t(dwType))
                   .Bind(5, data)
                   .Step();
    return step == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(step);
}

LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    std::vector<std::string> parts;
    if (LSTATUS rc = ParsePath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    // Deleting "" would mean the key itself; the caller must name a subkey.
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LSTATUS rc = Prepare(hKey, Need::Read, key);
    if (rc == kEmptyStore) return ERROR_FILE_NOT_FOUND;
    if (rc != ERROR_SUCCESS) return rc;
    int64_t id = 0;
    if (rc = WalkPath(key.id, parts, id); rc != ERROR_SUCCESS) return rc;
    bool any = false;
    if (rc = HasSubkeys(id, any); rc != ERROR_SUCCESS) return rc;
    // As on Windows NT: a key with subkeys is not deleted.
    if (any) return ERROR_ACCESS_DENIED;
    if (rc = EnsureOpen(Need::Write); rc != ERROR_SUCCESS) return rc;
    sqlite3* db = S().db.get();
    Savepoint sp(db);
    if (sp.Status() != ERROR_SUCCESS) return sp.Status();
    Query vals(db, "DELETE FROM vals WHERE key=?1");
    int step = vals.Bind(1, id).Step();
    if (step != SQLITE_DONE) return FromSqlite(step);
    Query keys(db, "DELETE FROM keys WHERE id=?1");
    step = keys.Bind(1, id).Step();
    if (step != SQLITE_DONE) return FromSqlite(step);
    return sp.Release();
}

LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    OpenKey key;
    if (LSTATUS rc = Resolve(hKey, key); rc != ERROR_SUCCESS) return rc;
    if (!Allows(key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    LSTATUS rc = Prepare(hKey, Need::Read, key);
    if (rc == kEmptyStore) return ERROR_FILE_NOT_FOUND;
    if (rc != ERROR_SUCCESS) return rc;
    if (rc = EnsureOpen(Need::Write); rc != ERROR_SUCCESS) return rc;
    Query q(S().db.get(), "DELETE FROM vals WHERE key=?1 AND fold=?2");
    int step = q.Bind(1, key.id).Bind(2, zp::names::Fold(lpValueName ? lpValueName : "")).Step();
    if (step != SQLITE_DONE) return FromSqlite(step);
    return sqlite3_changes(S().db.get()) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD,
                             LPSTR lpClass, LPDWORD lpcchClass, void*) {
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LSTATUS rc = Resolve(hKey, key); rc != ERROR_SUCCESS) return rc;
    if (!Allows(key, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    LSTATUS rc = Prepare(hKey, Need::Read, key);
    if (rc == kEmptyStore) return ERROR_NO_MORE_ITEMS;
    if (rc != ERROR_SUCCESS) return rc;
    std::string name;
    if (rc = SubkeyAt(key.id, dwIndex, name); rc != ERROR_SUCCESS) return rc;
    if (*lpcchName < name.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), name.size() + 1);
    *lpcchName = static_cast<DWORD>(name.size());
    // Keys carry no class text.
    if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = '\0';
    if (lpcchClass) *lpcchClass = 0;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LSTATUS rc = Resolve(hKey, key); rc != ERROR_SUCCESS) return rc;
    if (!Allows(key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    LSTATUS rc = Prepare(hKey, Need::Read, key);
    if (rc == kEmptyStore) return ERROR_NO_MORE_ITEMS;
    if (rc != ERROR_SUCCESS) return rc;
    Value value;
    if (rc = ValueAt(key.id, dwIndex, value); rc != ERROR_SUCCESS) return rc;
    if (*lpcchValueName < value.name.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(lpValueName, value.name.c_str(), value.name.size() + 1);
    *lpcchValueName = static_cast<DWORD>(value.name.size());
    if (lpType) *lpType = value.type;
    if (!lpcbData) return ERROR_SUCCESS;
    DWORD need = static_cast<DWORD>(value.data.size());
    if (lpData && *lpcbData < need) {
        *lpcbData = need;
        return ERROR_MORE_DATA;
    }
    if (lpData && need) std::memcpy(lpData, value.data.data(), need);
    *lpcbData = need;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    if (hKey == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    uintptr_t n = reinterpret_cast<uintptr_t>(hKey);
    if (n < kFirstHandle || n > kLastHandle) return ERROR_INVALID_HANDLE;
    return S().handles.erase(static_cast<uint32_t>(n)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
