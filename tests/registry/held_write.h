// Another process in the middle of a write to the store, as a long import
// is, for tests of what the store's other users see meanwhile.
#ifndef ZEPHINE32_TESTS_REGISTRY_HELD_WRITE_H
#define ZEPHINE32_TESTS_REGISTRY_HELD_WRITE_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "platform/registry/registry.h"

// A second connection to the database with a write transaction open and
// every value changed to 9 in it, uncommitted, until Release. Exclusive, as
// a write that has outgrown its cache is: without a write-ahead log that
// keeps readers out too.
class HeldWrite {
  public:
    explicit HeldWrite(const std::string& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE; UPDATE vals SET data=x'09000000'", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    }
    ~HeldWrite() { Release(); }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;
    // Rolls the other's changes back and lets go of the store.
    void Release() {
        if (!db_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

  private:
    sqlite3* db_ = nullptr;
};

// Shortens the store's wait for other writers, for one test.
class BusyTimeout {
  public:
    explicit BusyTimeout(int ms) { zp::reg::SetBusyTimeout(ms); }
    ~BusyTimeout() { zp::reg::SetBusyTimeout(5000); }
    BusyTimeout(const BusyTimeout&) = delete;
    BusyTimeout& operator=(const BusyTimeout&) = delete;
};

#endif  // ZEPHINE32_TESTS_REGISTRY_HELD_WRITE_H
