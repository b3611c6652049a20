#include "database/state.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>

#include <sqlite3.h>

namespace brevaan {

namespace {

// The file a connection has open, or "" for one without a file (in memory,
// a temporary database), which another connection cannot reach.
std::string file_of(const db::Connection& conn) {
  if (!conn.is_open()) return {};
  const char* name = sqlite3_db_filename(conn.raw(), "main");
  return name ? std::string(name) : std::string();
}

}  // namespace

DatabaseState::DatabaseState(db::Connection conn)
    : handle_(std::make_unique<Handle>(std::move(conn))), reader_path_(file_of(handle_->conn)) {
  remember_file(handle_->conn);
}

void DatabaseState::remember_file(const db::Connection& conn) {
  file_ = FileIdentity{file_of(conn)};
  struct stat st {};
  if (file_.path.empty() || ::stat(file_.path.c_str(), &st) != 0) {
    file_.path.clear();
    return;
  }
  file_.device = static_cast<unsigned long long>(st.st_dev);
  file_.inode = static_cast<unsigned long long>(st.st_ino);
}

Status DatabaseState::check_file() const {
  if (file_.path.empty()) return ok_status();
  struct stat st {};
  if (::stat(file_.path.c_str(), &st) != 0) {
    // Gone from its path; any other fault of the look-up (a folder without
    // access) is left to the statement, which says what it meets.
    if (errno == ENOENT || errno == ENOTDIR) return Error{kDatabaseFileGoneText};
    return ok_status();
  }
  if (static_cast<unsigned long long>(st.st_dev) != file_.device ||
      static_cast<unsigned long long>(st.st_ino) != file_.inode) {
    return Error{kDatabaseFileGoneText};
  }
  return ok_status();
}

DatabaseState::Guard::Guard(DatabaseState* state, std::unique_lock<std::mutex> outer, Handle* handle,
                            std::unique_lock<std::mutex> inner, int exceptions)
    : state_(state),
      outer_(std::move(outer)),
      handle_(handle),
      inner_(std::move(inner)),
      exceptions_(exceptions) {
  if (handle_) handle_->conn.begin_wait_budget();
}

DatabaseState::Guard::Guard(Guard&& o) noexcept
    : state_(std::exchange(o.state_, nullptr)),
      outer_(std::move(o.outer_)),
      handle_(std::exchange(o.handle_, nullptr)),
      inner_(std::move(o.inner_)),
      exceptions_(o.exceptions_) {}

DatabaseState::Guard::~Guard() {
  if (!state_) return;
  // More exceptions in flight than when the guard was taken: its holder is
  // being unwound, so whatever it was doing on the database is unfinished.
  if (std::uncaught_exceptions() > exceptions_) state_->broken_.store(true);
  if (handle_) handle_->conn.end_wait_budget();
  if (inner_.owns_lock()) inner_.unlock();
  if (outer_.owns_lock()) outer_.unlock();
}

Result<DatabaseState::Guard> DatabaseState::lock() {
  const int exceptions = std::uncaught_exceptions();
  const auto asked = std::chrono::steady_clock::now();
  std::unique_lock outer(outer_);
  if (broken_.load()) return Error{kPoisonedText};
  if (!handle_ && reopen_) {
    if (auto opened = try_reopen(asked); !opened) return std::move(opened).take_error();
  }
  if (!handle_) return Error{kNoDatabaseText};
  if (auto same = check_file(); !same) return std::move(same).take_error();
  std::unique_lock inner(handle_->inner);
  return Guard(this, std::move(outer), handle_.get(), std::move(inner), exceptions);
}

std::optional<DatabaseState::Guard> DatabaseState::try_lock() {
  const int exceptions = std::uncaught_exceptions();
  std::unique_lock outer(outer_, std::try_to_lock);
  if (!outer.owns_lock() || broken_.load() || !handle_ || !check_file()) return std::nullopt;
  std::unique_lock inner(handle_->inner, std::try_to_lock);
  if (!inner.owns_lock()) return std::nullopt;
  return Guard(this, std::move(outer), handle_.get(), std::move(inner), exceptions);
}

DatabaseState::ReadGuard::ReadGuard(DatabaseState* state, std::size_t slot) : state_(state), slot_(slot) {
  state_->readers_[slot_].conn.begin_wait_budget();
}

DatabaseState::ReadGuard::~ReadGuard() {
  if (!state_) return;
  Reader& reader = state_->readers_[slot_];
  reader.conn.end_wait_budget();
  {
    std::lock_guard lock(state_->reader_mutex_);
    reader.busy = false;
  }
  state_->reader_freed_.notify_all();
}

bool DatabaseState::open_reader(Reader& reader) {
  auto opened = db::Connection::open_existing(reader_path_);
  if (!opened || !db::execute_batch(*opened, "PRAGMA query_only = ON")) return false;
  reader.conn = std::move(opened).value();
  reader.conn.set_busy_timeout(std::min(db::busy_timeout_ms(), db::kReadBusyTimeoutMs));
  reader.warm_at.reset();
  return true;
}

void DatabaseState::warm_readers(const std::function<void(db::Connection&, db::Connection*)>& read,
                                 const db::Connection* asking) {
  // The connection warmed just before, held while the next one is warmed
  // when that one is free at once.
  std::optional<ReadGuard> previous;
  for (std::size_t i = 0; i < kReaders; ++i) {
    {
      std::unique_lock lock(reader_mutex_);
      Reader& reader = readers_[i];
      if (is_warm(reader)) continue;
      if (reader.busy && previous) {
        // Never wait while holding another connection (its guard takes this lock).
        lock.unlock();
        previous.reset();
        lock.lock();
      }
      // The read that asks for this ends just after asking: its connection
      // is waited for, another read's only a moment.
      const auto wait = &reader.conn == asking ? kAskingReadWait : kWarmWait;
      reader_freed_.wait_for(lock, wait, [&] { return !reader.busy || closing_readers_; });
      if (broken_.load() || closing_readers_ || reader_path_.empty()) return;
      if (reader.busy || is_warm(reader) || !check_file()) continue;
      if (!reader.conn.is_open() && !open_reader(reader)) continue;
      reader.busy = true;
      reader.warm_at = coolings_.load();
    }
    ReadGuard guard(this, i);
    read(guard.connection(), previous ? &previous->connection() : nullptr);
    previous.emplace(std::move(guard));
  }
}

Result<DatabaseState::ReadGuard> DatabaseState::lock_read() {
  std::unique_lock lock(reader_mutex_);
  // A free connection that is open, else a free place to open one.
  const auto free_slot = [&]() -> std::optional<std::size_t> {
    std::optional<std::size_t> closed;
    for (std::size_t i = 0; i < kReaders; ++i) {
      if (readers_[i].busy) continue;
      if (readers_[i].conn.is_open()) return i;
      if (!closed) closed = i;
    }
    return closed;
  };
  std::optional<std::size_t> slot;
  for (;;) {
    if (broken_.load()) return Error{kPoisonedText};
    if (auto same = check_file(); !same) return std::move(same).take_error();
    if (reader_path_.empty()) break;
    if (!closing_readers_ && (slot = free_slot())) break;
    reader_freed_.wait(lock);
  }
  if (slot) {
    Reader& reader = readers_[*slot];
    if (!reader.conn.is_open() && !open_reader(reader) && *slot == 0) {
      reader_path_.clear();  // read through the shared connection from now on
    }
    if (reader.conn.is_open()) {
      reader.busy = true;
      return ReadGuard(this, *slot);
    }
    // A second connection that would not open: wait for the first.
    while (!reader_path_.empty() && (readers_[0].busy || closing_readers_)) reader_freed_.wait(lock);
    if (!reader_path_.empty() && readers_[0].conn.is_open()) {
      readers_[0].busy = true;
      return ReadGuard(this, 0);
    }
  }
  lock.unlock();  // the lock order: never wait for the outer lock holding this one
  auto shared = this->lock();
  if (!shared) return std::move(shared).take_error();
  return ReadGuard(std::move(shared).value());
}

void DatabaseState::install(db::Connection conn) {
  {
    // The reads in progress end on the old file; the next read opens the new one.
    std::unique_lock lock(reader_mutex_);
    closing_readers_ = true;
    reader_freed_.wait(lock, [&] {
      for (const Reader& r : readers_) {
        if (r.busy) return false;
      }
      return true;
    });
    for (Reader& r : readers_) {
      r.conn.close();
      r.warm_at.reset();
    }
    reader_path_ = file_of(conn);
    remember_file(conn);
    closing_readers_ = false;
  }
  reader_freed_.notify_all();
  // No one holds the old handle's inner lock without the outer one.
  handle_ = std::make_unique<Handle>(std::move(conn));
  reopen_ = nullptr;
}

Status DatabaseState::replace(db::Connection conn, const std::function<void()>& while_locked) {
  std::unique_lock outer(outer_);
  if (broken_.load()) {
    conn.close();
    return Error{kPoisonedText};
  }
  install(std::move(conn));
  if (while_locked) while_locked();
  return ok_status();
}

void DatabaseState::open_later(Opener open) {
  std::unique_lock outer(outer_);
  if (!handle_) reopen_ = std::move(open);
}

bool DatabaseState::awaiting_open() {
  std::unique_lock outer(outer_);
  return !handle_ && reopen_ != nullptr;
}

Status DatabaseState::try_reopen(std::chrono::steady_clock::time_point asked) {
  // A call that was already waiting when the last try failed takes that
  // answer: a screen's several reads wait for one try, not one each.
  if (asked < last_try_end_) return Error{db::kBusyText};
  auto opened = reopen_();
  if (opened) {
    install(std::move(opened).value());
    return ok_status();
  }
  last_try_end_ = std::chrono::steady_clock::now();
  if (opened.error() != db::kBusyText) reopen_ = nullptr;
  return std::move(opened).take_error();
}

}  // namespace brevaan
