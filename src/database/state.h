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
// keeping the guard until its database work is done. A body that only reads
// takes lock_read() (the parameter kind db_read()): one of two connections
// of its own to the same file, query-only, so a read never waits behind a
// write of this program — above all not behind one that waits for another
// program's write lock — and a short read (a search) not behind a long one
// (the whole list) either. A guard that is
// destroyed while an exception unwinds through its holder marks the state
// broken for the rest of the program: every later lock() answers
// "poisoned lock: another task failed inside".
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "database/sqlite.h"
#include "records/result.h"

namespace brevaan {

inline constexpr const char* kNoDatabaseText = "Database niet beschikbaar. Herstart de app.";
inline constexpr const char* kPoisonedText = "poisoned lock: another task failed inside";
// The file the connections opened is no longer the one at its path (moved,
// replaced or removed while the program runs): neither a read nor a write
// goes on, so the two can never show different files.
inline constexpr const char* kDatabaseFileGoneText =
    "Het bestand van de administratie (brevaan.db) is verplaatst, vervangen of verwijderd terwijl de app "
    "openstond. Herstart de app.";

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
  // else with kNoDatabaseText when no database is open, else with
  // kDatabaseFileGoneText when the database's path no longer names the file
  // that was opened (one stat of the path, before any work).
  Result<Guard> lock();

  // Never waits: nothing when either lock is busy, the state is broken or
  // there is no database (the telemetry counts).
  std::optional<Guard> try_lock();

  // One of the read connections, held until the guard ends; or, where there
  // is none (a database without a file, or one a reader could not open),
  // the shared guard.
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& o) noexcept
        : shared_(std::move(o.shared_)), state_(std::exchange(o.state_, nullptr)), slot_(o.slot_) {}
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard();
    db::Connection& connection() { return shared_ ? shared_->connection() : state_->readers_[slot_].conn; }

   private:
    friend class DatabaseState;
    explicit ReadGuard(Guard shared) : shared_(std::move(shared)) {}
    ReadGuard(DatabaseState* state, std::size_t slot);

    std::optional<Guard> shared_;
    DatabaseState* state_ = nullptr;
    std::size_t slot_ = 0;
  };

  // Waits only while every read connection is busy with another read. A
  // read connection is opened when a read finds none free, to the file the
  // shared connection has open, and never writes (PRAGMA query_only) and
  // waits at most db::kReadBusyTimeoutMs for another program's lock. Fails
  // as lock() does.
  Result<ReadGuard> lock_read();
  // How many reads can run side by side.
  static constexpr std::size_t kReaders = 2;

  // Runs `read` on each read connection that is free and has not run it
  // since it was opened (opening one where there is none yet), one after the
  // other, so that the pages it reads are in that connection's cache when a
  // screen's next read asks for them: a cold cache reads every page from the
  // file into memory of its own, and on a virtual machine that costs a
  // search at 100,000 invoices three times its warm time. A connection in
  // use is waited for at most kWarmWait and then passed over, except
  // `asking`, the connection of the read that asks for this (it ends just
  // after asking), which is waited for up to kAskingReadWait. Without read
  // connections nothing runs. For one kind of read only (the invoice
  // search's index and the list it keeps): a connection counts as warm once
  // it has run it, until cool_readers(). `read` is also given the
  // connection it ran on just before, still held (nothing when there is
  // none, or when this one had to be waited for), so that what it worked out
  // there can be handed on.
  void warm_readers(const std::function<void(db::Connection&, db::Connection*)>& read,
                    const db::Connection* asking = nullptr);
  // Has every read connection count as cold again: what they keep from the
  // warming read no longer holds (the file changed).
  void cool_readers() { coolings_.fetch_add(1); }
  static constexpr std::chrono::milliseconds kWarmWait{50};
  static constexpr std::chrono::milliseconds kAskingReadWait{10'000};

  // Takes only the outer lock and puts `conn` in place of the current
  // connection, which is closed; `while_locked` runs before the lock is
  // released. Fails with kPoisonedText (and closes `conn`) when broken.
  Status replace(db::Connection conn, const std::function<void()>& while_locked = {});

  // A state without a database because another program held the file when
  // it was opened: the next lock() (or lock_read()) tries `open` again and
  // keeps what it gives. Until one succeeds, the calls answer what the try
  // answered (db::kBusyText) instead of kNoDatabaseText, and calls that
  // waited while a try ran take its answer rather than waiting for one of
  // their own. A try that fails otherwise ends the retries.
  using Opener = std::function<Result<db::Connection>()>;
  void open_later(Opener open);
  // True while such a retry is pending (no database yet).
  bool awaiting_open();

  bool broken() const { return broken_.load(); }

 private:
  std::mutex outer_;
  std::unique_ptr<Handle> handle_;
  std::atomic<bool> broken_{false};
  // The pending retry of open_later() and when its last failed try ended
  // (both under outer_).
  Opener reopen_;
  std::chrono::steady_clock::time_point last_try_end_{};
  Status try_reopen(std::chrono::steady_clock::time_point asked);
  void install(db::Connection conn);
  // The read connections (each in use by at most one guard, `busy`), their
  // file (empty: no file to read apart) and the lock over both. While
  // `closing_readers_`, install() waits for the reads in progress and no new
  // one starts. Lock order: outer_ before reader_mutex_.
  struct Reader {
    db::Connection conn;
    bool busy = false;
    // The count of cool_readers() when it ran warm_readers()' read, since
    // it was opened; nothing when it has not.
    std::optional<uint64_t> warm_at;
  };
  std::atomic<uint64_t> coolings_{0};
  bool is_warm(const Reader& reader) const { return reader.warm_at == coolings_.load(); }
  // Opens `reader` to reader_path_ (under reader_mutex_); false when it would not open.
  bool open_reader(Reader& reader);
  std::mutex reader_mutex_;
  std::condition_variable reader_freed_;
  bool closing_readers_ = false;
  std::string reader_path_;
  std::array<Reader, kReaders> readers_;
  // The opened file's path and identity (device and inode), set with the
  // handle; changed only while holding both outer_ and reader_mutex_, so
  // either lock is enough to read them. An empty path: nothing to compare.
  struct FileIdentity {
    std::string path;
    unsigned long long device = 0;
    unsigned long long inode = 0;
  };
  FileIdentity file_;
  void remember_file(const db::Connection& conn);
  Status check_file() const;
};

}  // namespace brevaan
