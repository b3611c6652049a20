// The one shared place where the open database lives.
//
// An outer lock around an optional handle; the handle holds the connection
// behind an inner lock of its own. A command body that does its database
// work under one lock takes the locked connection from the command table
// (the parameter kind db_conn()), which holds the guard while the body runs.
// A body that must let go of the lock early takes the state and does
//
//   auto db = state.lock();
//   if (!db) return std::move(db).take_error();   // no database / broken state
//   db::Connection& conn = db->connection();
//   ...                               // its database work
//
// keeping the guard until its database work is done. A guard that is
// destroyed while an exception unwinds through its holder marks the state
// broken for the rest of the program: every later lock() answers
// "poisoned lock: another task failed inside".
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "database/sqlite.h"
#include "records/result.h"

namespace brevaan {

inline constexpr const char* kNoDatabaseText = "Database niet beschikbaar. Herstart de app.";
inline constexpr const char* kPoisonedText = "poisoned lock: another task failed inside";

class DatabaseState {
  struct Handle {
    explicit Handle(db::Connection c) : conn(std::move(c)) {}
    db::Connection conn;
    std::mutex inner;
  };

 public:
  DatabaseState() = default;  // without a connection
  explicit DatabaseState(db::Connection conn);
  DatabaseState(const DatabaseState&) = delete;
  DatabaseState& operator=(const DatabaseState&) = delete;

  // Holds both locks; yields the connection.
  class Guard {
   public:
    Guard(Guard&& o) noexcept;
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard();

    db::Connection& connection() { return handle_->conn; }
    db::Connection& operator*() { return handle_->conn; }
    db::Connection* operator->() { return &handle_->conn; }

   private:
    friend class DatabaseState;
    Guard(DatabaseState* state, std::unique_lock<std::mutex> outer, Handle* handle,
          std::unique_lock<std::mutex> inner, int exceptions);

    DatabaseState* state_;
    std::unique_lock<std::mutex> outer_;
    Handle* handle_;
    std::unique_lock<std::mutex> inner_;
    int exceptions_;
  };

  // Waits for the locks. Fails with kPoisonedText when the state is broken,
  // else with kNoDatabaseText when no database is open.
  Result<Guard> lock();

  // Never waits: nothing when either lock is busy, the state is broken or
  // there is no database (the telemetry counts).
  std::optional<Guard> try_lock();

  // Takes only the outer lock and puts `conn` in place of the current
  // connection, which is closed; `while_locked` runs before the lock is
  // released. Fails with kPoisonedText (and closes `conn`) when broken.
  Status replace(db::Connection conn, const std::function<void()>& while_locked = {});

  bool broken() const { return broken_.load(); }

 private:
  std::mutex outer_;
  std::unique_ptr<Handle> handle_;
  std::atomic<bool> broken_{false};
};

}  // namespace brevaan
