// The command table and its handlers. A command group registers each of its
// commands once, with its parameters in the order the handler takes them and
// its body:
//
//   table.sync("get_monthly_revenue",
//              params(db_conn(), arg<int32_t>("year"), arg<std::optional<int32_t>>("quarter"),
//                     arg<std::optional<int32_t>>("month")),
//              [](db::Connection& conn, int32_t year, std::optional<int32_t> q,
//                 std::optional<int32_t> m) { return get_monthly_revenue(conn, year, q, m); });
//
// The handler takes the parameters in that order and stops at the first one
// it cannot take (a state not under management, an argument missing or of the
// wrong form): that failure answers the call and the body never runs. The
// body's result is written as JSON; its error text is answered unchanged.
//
// Parameter kinds:
//   app_handle()                    App&
//   state<S>("db")                  S& (db_state(): DatabaseState& as "db")
//   db_conn()                       db::Connection&: the DatabaseState "db",
//                                   locked once every other parameter has been
//                                   taken; the guard is held while the body
//                                   runs and released before the answer is
//                                   written. Its failures ("state not managed",
//                                   no database, poisoned) answer the call as
//                                   the body's own lock would have. A body that
//                                   must let go of the lock early takes
//                                   db_state() and locks itself.
//   db_read()                       db::Connection&, for a body that only
//                                   reads: DatabaseState::lock_read()'s
//                                   connection, taken and held as db_conn()'s.
//                                   Where the app runs its synchronous commands
//                                   apart, such a command runs on a thread of
//                                   its own beside them, so it never waits
//                                   behind a write.
//   arg<std::string>("k")           a JSON string
//   arg<int32_t>("k")               a JSON integer within the signed 32-bit range
//                                   (5.0, "5" and 2^31 are refused)
//   arg<bool>("k")                  true or false
//   arg<std::optional<T>>("k")      as T; absent and null are both std::nullopt
//   added_arg<T>("k")               std::optional<T> (T text, int32_t or bool)
//                                   for an argument the program added to a
//                                   command: read as arg<std::optional<T>>
//   arg<json::Value>("k")           any JSON value, null included, unchanged
//   arg<std::optional<json::Value>>("k")  any value but null; absent/null: nullopt
//   arg<Record>("k")                a record's object or array form
//   arg<std::vector<Line>>("k")     a JSON array of records
//
// Results: Result<T> or T, where T is Unit (null), bool, std::string (a JSON
// string), int32_t/int64_t, JsonText (already JSON), json::Value, a record,
// std::optional<X> (X or null), or std::vector<X>.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "dispatch/app.h"
#include "dispatch/decoders.h"
#include "records/json.h"
#include "records/record.h"
#include "records/result.h"

namespace brevaan::shell {

enum class Mode { Sync, Async };

// A result that is JSON text already (bodies that write their own answer).
struct JsonText {
  std::string text;
};

// What a parameter reader sees of the call.
struct Invocation {
  App& app;
  Call& call;
  CommandCall view;  // the argument decoders' view of the call
};

// ------------------------------------------------------------- parameters

struct AppParam {
  using value_type = App*;
  Result<App*> read(Invocation& inv) const { return &inv.app; }
  static App& pass(App* a) { return *a; }
};

template <class S>
struct StateParam {
  std::string_view name;
  using value_type = S*;
  Result<S*> read(Invocation& inv) const {
    if (S* s = inv.app.template state<S>()) return s;
    return Error{state_not_managed_text(name, inv.call.command)};
  }
  static S& pass(S* s) { return *s; }
};

// The locked connection of a state S with `Result<S::Guard> lock()` (the
// DatabaseState; this header knows it only by name, so S stays a template
// parameter and the command files that use it include database/state.h);
// with `kReads`, the read connection of its `lock_read()`.
template <bool kReads, class S>
auto lock_for(S& s) {
  if constexpr (kReads) return s.lock_read();
  else return s.lock();
}

template <class S, bool kReads = false>
struct ConnParam {
  std::string_view name;
  struct Held {
    S* state = nullptr;
    std::optional<std::remove_cvref_t<decltype(lock_for<kReads>(std::declval<S&>()).value())>> guard;
  };
  using value_type = Held;
  Result<Held> read(Invocation& inv) const {
    if (S* s = inv.app.template state<S>()) return Held{s, std::nullopt};
    return Error{state_not_managed_text(name, inv.call.command)};
  }
  // After every parameter has been read, just before the body runs.
  static Status acquire(Held& h) {
    auto g = lock_for<kReads>(*h.state);
    if (!g) return std::move(g).take_error();
    h.guard.emplace(std::move(g).value());
    return ok_status();
  }
  static void release(Held& h) { h.guard.reset(); }
  static auto& pass(Held& h) { return h.guard->connection(); }
};

template <class P> struct is_read_param : std::false_type {};
template <class S> struct is_read_param<ConnParam<S, true>> : std::true_type {};

template <class T>
struct ArgParam {
  std::string_view key;
  using value_type = T;
  Result<T> read(Invocation& inv) const { return decode_arg<T>(inv.view, key); }
  static T&& pass(T& v) { return std::move(v); }
};

// An optional argument the program's screens add to a command, read as
// every optional argument is (decode_added_arg); passed to the body as
// std::optional<T>.
template <class T>
struct AddedArgParam {
  std::string_view key;
  using value_type = std::optional<T>;
  Result<std::optional<T>> read(Invocation& inv) const { return decode_added_arg<T>(inv.view, key); }
  static std::optional<T>&& pass(std::optional<T>& v) { return std::move(v); }
};

inline AppParam app_handle() { return {}; }
template <class S>
StateParam<S> state(std::string_view name) {
  return {name};
}
inline StateParam<DatabaseState> db_state(std::string_view name = "db") { return {name}; }
template <class S = DatabaseState>
ConnParam<S> db_conn(std::string_view name = "db") {
  return {name};
}
template <class S = DatabaseState>
ConnParam<S, true> db_read(std::string_view name = "db") {
  return {name};
}
template <class T>
ArgParam<T> arg(std::string_view key) {
  return {key};
}
template <class T>
AddedArgParam<T> added_arg(std::string_view key) {
  return {key};
}
template <class... Ps>
std::tuple<Ps...> params(Ps... ps) {
  return std::tuple<Ps...>(std::move(ps)...);
}

// ---------------------------------------------------------------- answers

namespace detail {

using brevaan::detail::is_optional;
using brevaan::detail::is_vector;

template <class T> struct is_result : std::false_type {};
template <class T> struct is_result<Result<T>> : std::true_type {};

template <class T>
void write_answer(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, Unit>) {
    out += "null";
  } else if constexpr (std::is_same_v<T, JsonText>) {
    out += v.text;
  } else if constexpr (std::is_same_v<T, json::Value>) {
    json::write_value(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    json::write_bool(out, v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    json::write_string(out, v);
  } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
    json::write_i64(out, v);
  } else if constexpr (is_optional<T>::value) {
    if (v) write_answer(out, *v);
    else out += "null";
  } else if constexpr (is_vector<T>::value) {
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      write_answer(out, v[i]);
    }
    out += ']';
  } else {
    static_assert(records::is_record<T>::value, "unsupported result type");
    records::write(out, v);
  }
}

// The answer text of a result. A JsonText is moved as it is: a big list is
// never copied on its way to the reply.
template <class T>
std::string answer_text(T&& v) {
  if constexpr (std::is_same_v<std::remove_cvref_t<T>, JsonText>) {
    return std::move(v.text);
  } else {
    std::string out;
    write_answer(out, v);
    return out;
  }
}

// Runs the body, lets go of what the parameters hold (the database lock)
// and answers the call with its result or its error text.
template <class Release, class Body, class... Args>
void run_body(Call& call, Release& release, Body& body, Args&&... args) {
  using R = std::invoke_result_t<Body&, Args...>;
  if constexpr (std::is_void_v<R>) {
    body(std::forward<Args>(args)...);
    release();
    call.reply.ok("null");
  } else if constexpr (is_result<R>::value) {
    R r = body(std::forward<Args>(args)...);
    release();
    if (!r) {
      call.reply.err(r.error());
      return;
    }
    call.reply.ok(answer_text(std::move(r).value()));
  } else {
    R r = body(std::forward<Args>(args)...);
    release();
    call.reply.ok(answer_text(std::move(r)));
  }
}

template <size_t I, class Params, class Values>
bool read_params(Invocation& inv, const Params& ps, Values& vs) {
  if constexpr (I == std::tuple_size_v<Params>) {
    return true;
  } else {
    auto r = std::get<I>(ps).read(inv);
    if (!r) {
      inv.call.reply.err(r.error());
      return false;
    }
    std::get<I>(vs).emplace(std::move(r).value());
    return read_params<I + 1>(inv, ps, vs);
  }
}

// The second step of the parameters that have one (the database lock),
// in parameter order, once every parameter has been read.
template <size_t I, class Params, class Values>
bool acquire_params(Invocation& inv, Values& vs) {
  if constexpr (I == std::tuple_size_v<Params>) {
    return true;
  } else {
    using P = std::tuple_element_t<I, Params>;
    if constexpr (requires { P::acquire(*std::get<I>(vs)); }) {
      Status s = P::acquire(*std::get<I>(vs));
      if (!s) {
        inv.call.reply.err(s.error());
        return false;
      }
    }
    return acquire_params<I + 1, Params>(inv, vs);
  }
}

template <class Params, class Values, size_t... Is>
void release_params(Values& vs, std::index_sequence<Is...>) {
  [[maybe_unused]] auto one = [](auto p, auto& v) {
    using P = typename decltype(p)::type;
    if constexpr (requires { P::release(*v); }) P::release(*v);
  };
  (one(std::type_identity<std::tuple_element_t<Is, Params>>{}, std::get<Is>(vs)), ...);
}

template <class Params, class Body, class Values, size_t... Is>
void invoke_body(Call& call, Body& body, Values& vs, std::index_sequence<Is...> seq) {
  auto release = [&vs, seq] { release_params<Params>(vs, seq); };
  run_body(call, release, body, std::tuple_element_t<Is, Params>::pass(*std::get<Is>(vs))...);
}

// Called when an exception escapes a body: logs it, leaves a crash report and
// answers the call with an error text.
void answer_exception(Call& call, std::string_view what);

}  // namespace detail

// The refusal of a call whose argument object holds a key outside `keys`
// (the first such key, by name), or nullopt.
std::optional<std::string> unknown_arg_text(const Call& call, const std::vector<std::string>& keys);

// One command's handler: takes the call, answers it exactly once.
using Handler = std::function<void(App&, Call&)>;

class CommandTable {
 public:
  static constexpr size_t kMinName = 11;
  static constexpr size_t kMaxName = 29;

  template <class... Ps, class Body>
  void sync(std::string_view name, std::tuple<Ps...> ps, Body body) {
    std::vector<std::string> keys = arg_keys(ps);
    add(name, Mode::Sync, make_handler(std::move(ps), std::move(body)), std::move(keys),
        (is_read_param<Ps>::value || ...));
  }
  template <class... Ps, class Body>
  void async(std::string_view name, std::tuple<Ps...> ps, Body body) {
    std::vector<std::string> keys = arg_keys(ps);
    add(name, Mode::Async, make_handler(std::move(ps), std::move(body)), std::move(keys));
  }
  // An asynchronous command whose body spends its time waiting on a file or
  // a process: its task runs on the blocking pool from the start, so it
  // waits there itself instead of a worker handing the work over and
  // waiting for it to come back.
  template <class... Ps, class Body>
  void async_blocking(std::string_view name, std::tuple<Ps...> ps, Body body) {
    std::vector<std::string> keys = arg_keys(ps);
    add(name, Mode::Async, make_handler(std::move(ps), std::move(body)), std::move(keys));
    entries_.back().blocking = true;
  }
  // Throws std::logic_error for a name outside 11..29 bytes, one with other
  // characters than a-z, 0-9 and '_', or one registered twice. `keys` are
  // the argument keys the handler takes, in parameter order.
  // `reads_only`: a synchronous command that only reads (it takes db_read()).
  void add(std::string_view name, Mode mode, Handler handler, std::vector<std::string> keys = {},
           bool reads_only = false);

  // The command-channel entry: false when no command has the call's name
  // (the call is left untouched); true when the call was taken: answered
  // before the return (synchronous, unless the app runs them apart: then
  // queued on that thread) or handed to a runtime task (asynchronous).
  bool dispatch(App& app, Call& call) const;
  // A synchronous command that only reads, answered on the calling thread
  // before the return (true); any other call is left untouched (false).
  bool dispatch_read_here(App& app, Call& call) const;

  struct Entry {
    std::string name;
    Mode mode;
    Handler handler;
    std::vector<std::string> keys;  // the arg<...>("key") parameters, in order
    bool reads_only = false;
    bool blocking = false;  // asynchronous, run on the blocking pool
  };
  const Entry* find(std::string_view name) const;
  size_t size() const { return entries_.size(); }
  std::vector<std::string_view> names() const;

  // Every command as one JSON array sorted by name:
  // [{"name":"...","mode":"sync"|"async","keys":["..."]}, …]
  std::string list_json() const;

 private:
  template <class... Ps>
  static std::vector<std::string> arg_keys(const std::tuple<Ps...>& ps) {
    std::vector<std::string> keys;
    std::apply(
        [&](const auto&... p) {
          [[maybe_unused]] auto one = [&](const auto& param) {
            if constexpr (requires { param.key; }) keys.emplace_back(param.key);
          };
          (one(p), ...);
        },
        ps);
    return keys;
  }

  template <class... Ps, class Body>
  static Handler make_handler(std::tuple<Ps...> ps, Body body) {
    std::vector<std::string> keys = arg_keys(ps);
    return [ps = std::move(ps), body = std::move(body), keys = std::move(keys)](App& app, Call& call) mutable {
      // A key the command does not take is refused, never dropped: a value
      // the caller meant to pass would otherwise be lost without a word.
      if (auto unknown = unknown_arg_text(call, keys)) {
        call.reply.err(*unknown);
        return;
      }
      Invocation inv{app, call, CommandCall{call.command, &call.args, call.bytes_payload}};
      std::tuple<std::optional<typename Ps::value_type>...> values;
      if (!detail::read_params<0>(inv, ps, values)) return;
      if (!detail::acquire_params<0, std::tuple<Ps...>>(inv, values)) return;
      detail::invoke_body<std::tuple<Ps...>>(call, body, values, std::index_sequence_for<Ps...>{});
    };
  }

  std::deque<Entry> entries_;  // stable addresses
  std::array<std::vector<const Entry*>, kMaxName + 1> by_length_{};
};

// Runs a handler with the exception boundary around it.
void run_handler(const CommandTable::Entry& entry, App& app, Call& call);

}  // namespace brevaan::shell
