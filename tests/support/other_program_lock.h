// Another program holding the administration's lock: a second plain SQLite
// connection to the same file that begins a transaction and writes, so no one
// else writes (IMMEDIATE) or even reads (EXCLUSIVE) until it lets go.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace brevaan::testing {

class OtherProgramLock {
 public:
  OtherProgramLock() = default;
  OtherProgramLock(const OtherProgramLock&) = delete;
  OtherProgramLock& operator=(const OtherProgramLock&) = delete;
  ~OtherProgramLock() { release(); }

  // `begin` is "BEGIN IMMEDIATE" or "BEGIN EXCLUSIVE".
  void hold(const std::filesystem::path& file, const char* begin) {
    ASSERT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    const std::string sql = std::string(begin) + "; UPDATE companies SET name = name;";
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void release() {
    if (!db_) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace brevaan::testing
