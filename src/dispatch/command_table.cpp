/*
 * Keeps the registered commands and runs the one a call names. add checks a name and files its
 * entry under the name's length, find looks only in that bucket, and dispatch picks the thread by
 * the entry's mode and flags. Whichever thread it is, the handler runs inside run_handler, which
 * turns an escaping exception into an answer. No lock guards the table, so registration must be
 * over before calls are dispatched.
 */
#include "dispatch/command_table.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "base/crash_log.h"
#include "base/log.h"

namespace brevaan::shell {

namespace detail {

void answer_exception(Call& call, std::string_view what) {
  std::string where = "in command " + call.command;
  log_error("Command " + call.command + " failed with an unexpected error: " + std::string(what));
  // Log line and crash report are written before the reply, which is dropped if the call was
  // already answered when the exception came.
  write_crash_report(where, what);
  call.reply.err("command " + call.command + " failed: " + std::string(what));
}

}  // namespace detail

std::optional<std::string> unknown_arg_text(const Call& call, const std::vector<std::string>& keys) {
  // Raw bytes and arguments that are not an object have no keys to compare, so they pass here and
  // are left to the parameter readers.
  if (call.bytes_payload || !call.args.is_object()) return std::nullopt;
  for (const auto& [name, value] : call.args.as_object()) {
    if (std::find(keys.begin(), keys.end(), name) == keys.end()) {
      return wrap_arg_error(name, call.command, "the command takes no argument of that name");
    }
  }
  return std::nullopt;
}

void run_handler(const CommandTable::Entry& entry, App& app, Call& call) {
  // Nothing a body does may leave the call unanswered. A body that held the
  // database when it threw has left DatabaseState broken on the way out.
  try {
    entry.handler(app, call);
  } catch (const std::exception& e) {
    detail::answer_exception(call, e.what());
  } catch (...) {
    detail::answer_exception(call, "unknown exception");
  }
}

namespace {
bool valid_name(std::string_view name) {
  if (name.size() < CommandTable::kMinName || name.size() > CommandTable::kMaxName) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}
}  // namespace

void CommandTable::add(std::string_view name, Mode mode, Handler handler, std::vector<std::string> keys,
                       bool reads_only) {
  if (!valid_name(name)) throw std::logic_error("invalid command name: " + std::string(name));
  if (find(name)) throw std::logic_error("command registered twice: " + std::string(name));
  entries_.push_back(Entry{std::string(name), mode, std::move(handler), std::move(keys), reads_only});
  // The pointer stays valid as later commands are added, since a deque does not move its elements
  // when it grows at the end. Queued calls hold such pointers too, so the table must outlive them.
  by_length_[name.size()].push_back(&entries_.back());
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  // by_length_ has kMaxName + 1 buckets, so a longer name coming from a page would index past its
  // end.
  if (name.size() < kMinName || name.size() > kMaxName) return nullptr;
  for (const Entry* e : by_length_[name.size()]) {
    // Names in one bucket all have the length of the one sought, so comparing that many bytes is a
    // full comparison.
    if (std::memcmp(e->name.data(), name.data(), name.size()) == 0) return e;
  }
  return nullptr;
}

std::vector<std::string_view> CommandTable::names() const {
  std::vector<std::string_view> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.name);
  return out;
}

std::string CommandTable::list_json() const {
  // Pointers are sorted instead of entries, which leaves the registration order that names()
  // returns as it is.
  std::vector<const Entry*> sorted;
  sorted.reserve(entries_.size());
  for (const auto& e : entries_) sorted.push_back(&e);
  std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->name < b->name; });
  std::string out = "[";
  for (size_t i = 0; i < sorted.size(); ++i) {
    const Entry& e = *sorted[i];
    if (i) out += ',';
    out += "{\"name\":";
    json::write_string(out, e.name);
    out += e.mode == Mode::Sync ? ",\"mode\":\"sync\"" : ",\"mode\":\"async\"";
    out += ",\"keys\":[";
    for (size_t k = 0; k < e.keys.size(); ++k) {
      if (k) out += ',';
      json::write_string(out, e.keys[k]);
    }
    out += "]}";
  }
  out += ']';
  return out;
}

bool CommandTable::dispatch(App& app, Call& call) const {
  const Entry* entry = find(call.command);
  if (!entry) return false;
  if (entry->mode == Mode::Sync) {
    // A reading command falls back to the sync thread when there is no read thread; with neither,
    // apart is null and the command runs right here.
    ThreadPool* apart = entry->reads_only && app.read_thread() ? app.read_thread() : app.sync_thread();
    if (apart) {
      apart->submit([entry, &app, c = std::move(call)]() mutable { run_handler(*entry, app, c); });
    } else {
      run_handler(*entry, app, call);
    }
    return true;
  }
  // Nothing of the call is read here: the task takes it whole.
  Task task([entry, &app, c = std::move(call)]() mutable { run_handler(*entry, app, c); });
  if (entry->blocking) {
    app.runtime().spawn_blocking(std::move(task));
  } else {
    app.runtime().spawn(std::move(task));
  }
  return true;
}

bool CommandTable::dispatch_read_here(App& app, Call& call) const {
  const Entry* entry = find(call.command);
  if (!entry || entry->mode != Mode::Sync || !entry->reads_only) return false;
  // Connection threads can be in this call at the same moment, so the body of a reading command
  // must not change state of its own without a lock.
  run_handler(*entry, app, call);
  return true;
}

}  // namespace brevaan::shell
