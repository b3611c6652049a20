#include "database/state.h"

#include <exception>

namespace brevaan {

DatabaseState::DatabaseState(db::Connection conn) : handle_(std::make_unique<Handle>(std::move(conn))) {}

DatabaseState::Guard::Guard(DatabaseState* state, std::unique_lock<std::mutex> outer, Handle* handle,
                            std::unique_lock<std::mutex> inner, int exceptions)
    : state_(state),
      outer_(std::move(outer)),
      handle_(handle),
      inner_(std::move(inner)),
      exceptions_(exceptions) {}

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
  if (inner_.owns_lock()) inner_.unlock();
  if (outer_.owns_lock()) outer_.unlock();
}

Result<DatabaseState::Guard> DatabaseState::lock() {
  const int exceptions = std::uncaught_exceptions();
  std::unique_lock outer(outer_);
  if (broken_.load()) return Error{kPoisonedText};
  if (!handle_) return Error{kNoDatabaseText};
  std::unique_lock inner(handle_->inner);
  return Guard(this, std::move(outer), handle_.get(), std::move(inner), exceptions);
}

std::optional<DatabaseState::Guard> DatabaseState::try_lock() {
  const int exceptions = std::uncaught_exceptions();
  std::unique_lock outer(outer_, std::try_to_lock);
  if (!outer.owns_lock() || broken_.load() || !handle_) return std::nullopt;
  std::unique_lock inner(handle_->inner, std::try_to_lock);
  if (!inner.owns_lock()) return std::nullopt;
  return Guard(this, std::move(outer), handle_.get(), std::move(inner), exceptions);
}

Status DatabaseState::replace(db::Connection conn, const std::function<void()>& while_locked) {
  std::unique_lock outer(outer_);
  if (broken_.load()) {
    conn.close();
    return Error{kPoisonedText};
  }
  // No one holds the old handle's inner lock without the outer one.
  handle_ = std::make_unique<Handle>(std::move(conn));
  if (while_locked) while_locked();
  return ok_status();
}

}  // namespace brevaan
