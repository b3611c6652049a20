/*
 * Opens SQLite databases, compiles and caches statements, binds and runs them, wraps transactions,
 * and turns SQLite's error codes into texts for the user. A Statement is taken from its
 * connection's cache or compiled, then bound and stepped, and goes back to the cache when it is
 * released. Failures travel as Error values, and file faults such as a lock or a full disk are
 * recognised before other messages are used. While SQLite meets a lock, the busy handler decides
 * how long to keep trying.
 */
#include "database/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

// sqlite3_error_offset (prepare failures), RETURNING and the other features
// the statements use need SQLite 3.38 or later.
static_assert(SQLITE_VERSION_NUMBER >= 3038000, "SQLite 3.38 or later is required");

namespace brevaan::db {

// The busy handler and the Statements hold plain pointers to this object. It lives on the heap so
// that moving a Connection leaves its address unchanged, and it must outlive every Statement
// prepared from it.
struct Connection::Impl {
  sqlite3* db = nullptr;
  // The wait for another process's lock (the busy handler below): at most
  // busy_ms for one lock; while a command's budget is armed, at most busy_ms
  // for all the locks of that command together.
  int busy_ms = kBusyTimeoutMs;
  bool budget_armed = false;
  // Time already spent sleeping on locks, measured by the clock.
  std::chrono::steady_clock::duration waited{};
  // Idle prepared statements, least recently used first.
  std::vector<std::pair<std::string, sqlite3_stmt*>> cache;
  // Destroyed after the destructor's body has closed db, so its own destructor can no longer use
  // the handle.
  std::unique_ptr<Connection::Kept> kept;

  ~Impl() {
    // Statements go first: sqlite3_close_v2 keeps a connection alive until its last statement is
    // finalized.
    for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
    cache.clear();
    if (db) sqlite3_close_v2(db);
  }

  // The entry leaves the cache while in use, so two live Statements with the same SQL never share
  // one sqlite3_stmt; the second is compiled anew or takes another idle copy.
  sqlite3_stmt* take_cached(std::string_view sql) {
    for (auto it = cache.rbegin(); it != cache.rend(); ++it) {
      if (it->first == sql) {
        sqlite3_stmt* s = it->second;
        // A reverse iterator's base() lies one past its element, so the base of the next one is
        // the element itself: for index 2 of three entries, it.base() is index 3 and
        // std::next(it).base() is index 2.
        cache.erase(std::next(it).base());
        return s;
      }
    }
    return nullptr;
  }

  // The reset ends the statement's run, so an idle entry holds no read open, and clearing drops
  // the bound values. The entry joins at the back as the newest, and the oldest are finalized once
  // the cache is over its limit.
  void give_back(std::string sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    cache.emplace_back(std::move(sql), stmt);
    while (cache.size() > kStatementCacheSize) {
      sqlite3_finalize(cache.front().second);
      cache.erase(cache.begin());
    }
  }
};

std::string error_string(int code) { return sqlite3_errstr(code); }

namespace {

// The column a CHECK constraint message names ("CHECK constraint failed:
// status IN (...)" gives "status"), in words the user knows.
std::string check_text(std::string_view message) {
  static constexpr std::pair<const char*, const char*> kColumns[] = {
      {"status", "Onbekende status."},
      {"payment_method", "Onbekende betaalwijze."},
      {"gender", "Onbekend geslacht."},
      {"legal_form", "Onbekende rechtsvorm."},
  };
  const size_t colon = message.find(": ");
  if (colon != std::string_view::npos) {
    std::string_view rest = message.substr(colon + 2);
    for (const auto& [column, text] : kColumns) {
      const std::string_view c(column);
      // The name must end the text or be followed by a space: "status IN (...)" has a space at
      // position 6 and matches, while "status_code IN (...)" does not.
      if (rest.substr(0, c.size()) == c && (rest.size() == c.size() || rest[c.size()] == ' ')) return text;
    }
  }
  return kValueNotAllowedText;
}

bool starts_with_word(std::string_view sql, std::string_view word) {
  while (!sql.empty() && (sql.front() == ' ' || sql.front() == '\n' || sql.front() == '\t')) sql.remove_prefix(1);
  if (sql.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    // Setting bit 0x20 lowers an ASCII capital, so 'D' (0x44) becomes 'd' (0x64); word must
    // therefore be given in lower case.
    if ((sql[i] | 0x20) != word[i]) return false;
  }
  return true;
}

}  // namespace

// The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xff is 5, SQLITE_BUSY. A null answer means the code is no file fault and the caller words it
// itself; running out of memory during I/O is one such case.
const char* file_fault_text(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kBusyText;
    case SQLITE_FULL:
      return kDiskFullText;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return kReadOnlyText;
    case SQLITE_IOERR:
      // A write the disk had no room for comes back as an I/O fault on some
      // file systems.
      return code == SQLITE_IOERR_NOMEM ? nullptr : kDiskErrorText;
    case SQLITE_CANTOPEN:
      return kCannotOpenText;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return kDamagedText;
    default:
      return nullptr;
  }
}

// Call this straight after the failing call, before another call on db replaces the error. The sql
// matters just for foreign keys, where the same code can mean a row still referred to or a
// reference to nothing.
std::string failure_text(sqlite3* db, std::string_view sql) {
  if (!db) return "database connection is closed";
  const int code = sqlite3_extended_errcode(db);
  if (const char* fault = file_fault_text(code)) return fault;
  const std::string message = sqlite3_errmsg(db);
  switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
      // The switch is on the full code, because the primary code does not tell the kinds of
      // constraint apart.
      switch (code) {
        case SQLITE_CONSTRAINT_FOREIGNKEY:
          return starts_with_word(sql, "delete") ? kStillInUseText : kUnknownReferenceText;
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
          return kAlreadyExistsText;
        case SQLITE_CONSTRAINT_CHECK:
          return check_text(message);
        case SQLITE_CONSTRAINT_NOTNULL:
          return kMissingValueText;
        default:
          return message;
      }
    default:
      return message;
  }
}

// ------------------------------------------------------------ Connection

namespace {
// Copied into each connection as it opens; a later change does not reach connections already open.
std::atomic<int> g_busy_timeout_ms{kBusyTimeoutMs};
}  // namespace

void set_busy_timeout_ms(int ms) { g_busy_timeout_ms.store(ms); }
int busy_timeout_ms() { return g_busy_timeout_ms.load(); }

Connection::Connection() = default;
Connection::~Connection() = default;
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;

sqlite3* Connection::raw() const { return impl_ ? impl_->db : nullptr; }

// Destroys the Impl, after which raw() is null, total_changes() is 0 and prepare fails with an
// error. Release the connection's Statements first.
void Connection::close() { impl_.reset(); }

int64_t Connection::total_changes() const { return impl_ && impl_->db ? sqlite3_total_changes64(impl_->db) : 0; }

// The pointer is borrowed: it ends when keep stores another value or the connection closes.
Connection::Kept* Connection::kept() const { return impl_ ? impl_->kept.get() : nullptr; }

void Connection::keep(std::unique_ptr<Kept> value) {
  if (impl_) impl_->kept = std::move(value);
}

namespace {

// SQLite's own steps between tries, then 100 ms each.
int busy_wait(void* p, int count) {
  auto* impl = static_cast<Connection::Impl*>(p);
  // SQLite passes count 0 at the first try for a lock. Without a budget the clock restarts there;
  // with one it runs on, so with a limit of 1000 ms and 700 spent on one lock, the next gets 300.
  if (count == 0 && !impl->budget_armed) impl->waited = {};
  const auto limit = std::chrono::milliseconds(impl->busy_ms);
  // Returning 0 makes SQLite give up with SQLITE_BUSY; 1 makes it try again.
  if (impl->waited >= limit) return 0;
  static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(limit - impl->waited);
  // The sleep is cut to what is left: at count 5 the step is 20 ms, but with 7 ms remaining it is
  // 7. A remainder under 1 ms truncates to 0 and is raised to 1, so the loop does not spin without
  // sleeping.
  const int step = std::max<int>(1, std::min<int>(count < 12 ? kDelays[count] : 100, static_cast<int>(remaining.count())));
  const auto start = std::chrono::steady_clock::now();
  sqlite3_sleep(step);
  // The measured time is added, not the step, since a sleep can last longer than asked.
  impl->waited += std::chrono::steady_clock::now() - start;
  return 1;
}

}  // namespace

void Connection::set_busy_timeout(int ms) {
  if (impl_) impl_->busy_ms = ms;
}

// Calling this again while armed starts the budget afresh.
void Connection::begin_wait_budget() {
  if (!impl_) return;
  impl_->budget_armed = true;
  impl_->waited = {};
}

// The time waited may stay as it is, because busy_wait clears it at the next lock's first try.
void Connection::end_wait_budget() {
  if (impl_) impl_->budget_armed = false;
}

std::string Connection::last_error() const {
  if (!impl_ || !impl_->db) return "database connection is closed";
  if (const char* fault = file_fault_text(sqlite3_extended_errcode(impl_->db))) return fault;
  return sqlite3_errmsg(impl_->db);
}

Result<Connection> Connection::open(const std::string& path) { return open_with(path, SQLITE_OPEN_CREATE); }

Result<Connection> Connection::open_existing(const std::string& path) { return open_with(path, 0); }

Result<Connection> Connection::open_with(const std::string& path, int create_flag) {
  // c_str() would end at the NUL, and SQLite would open a different, shorter path.
  if (path.find('\0') != std::string::npos) {
    return Error{"invalid database path: it contains a NUL character"};
  }
  sqlite3* db = nullptr;
  // Without the create flag a missing file is an error. NOMUTEX leaves out SQLite's connection
  // lock, so one connection must not be used by two threads at once.
  int flags = SQLITE_OPEN_READWRITE | create_flag | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails; it carries the error and must
    // still be closed. The text is copied before that, and the handle is null if it could not be
    // allocated.
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const char* fault = file_fault_text(code);
    std::string text = fault ? fault : db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return Error{std::move(text)};
  }
  sqlite3_extended_result_codes(db, 1);
  // A page cache that holds the tables the lists read (SQLite's default is
  // 2 MB, less than the invoices of a long-running administration), so a
  // list read again comes from memory. Pages are taken only as they are read.
  // The pragma reads the schema; it does so before the busy timeout is set,
  // so a file another program holds costs no wait here (the cache then stays
  // at SQLite's size).
  sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
  Connection c;
  c.impl_ = std::make_unique<Impl>();
  c.impl_->db = db;
  c.impl_->busy_ms = busy_timeout_ms();
  // The handler gets the Impl's address, not that of c, which is moved out to the caller.
  sqlite3_busy_handler(db, busy_wait, c.impl_.get());
  return c;
}

// ------------------------------------------------------------ Statement

Statement::Statement(Connection::Impl* owner, sqlite3_stmt* stmt, std::string sql)
    : owner_(owner), stmt_(stmt), sql_(std::move(sql)) {}

Statement::~Statement() { release(); }

// The source is left without a statement, so its destructor does nothing and the statement is
// given back once.
Statement::Statement(Statement&& o) noexcept
    : owner_(std::exchange(o.owner_, nullptr)),
      stmt_(std::exchange(o.stmt_, nullptr)),
      sql_(std::move(o.sql_)) {}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    release();
    owner_ = std::exchange(o.owner_, nullptr);
    stmt_ = std::exchange(o.stmt_, nullptr);
    sql_ = std::move(o.sql_);
  }
  return *this;
}

void Statement::release() {
  if (!stmt_) return;
  // An empty sql_ marks a statement that has no cache key, as prepare_uncached makes them; it is
  // finalized instead.
  if (owner_ && !sql_.empty()) owner_->give_back(std::move(sql_), stmt_);
  else sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  owner_ = nullptr;
}

namespace {

Result<sqlite3_stmt*> compile(sqlite3* db, std::string_view sql, unsigned flags) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed because a string_view need not end in a NUL. Just the first statement in
  // sql is compiled.
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    // Compiling reads the schema: a busy or unreadable file fails here too.
    if (const char* fault = file_fault_text(sqlite3_extended_errcode(db))) {
      sqlite3_finalize(stmt);
      return Error{fault};
    }
    std::string text = sqlite3_errmsg(db);
    // The offset is -1 when the error points at no particular place. It and the message are read
    // before the finalize, while they still describe this failure.
    int offset = sqlite3_error_offset(db);
    if (offset >= 0) {
      text += " in ";
      text.append(sql);
      text += " at offset " + std::to_string(offset);
    }
    sqlite3_finalize(stmt);
    return Error{std::move(text)};
  }
  // SQLite reports success with a null statement for text that is blank or only a comment.
  if (!stmt) return Error{"empty statement: " + std::string(sql)};
  return stmt;
}

}  // namespace

Result<Statement> Statement::prepare(Connection& conn, std::string_view sql) {
  if (!conn.impl_) return Error{"database connection is closed"};
  // The key is the exact text, so a difference in spacing or case compiles a second statement. A
  // cached one was already reset and cleared by give_back.
  if (sqlite3_stmt* cached = conn.impl_->take_cached(sql)) {
    return Statement(conn.impl_.get(), cached, std::string(sql));
  }
  auto s = compile(conn.impl_->db, sql, SQLITE_PREPARE_PERSISTENT);
  if (!s) return std::move(s).take_error();
  return Statement(conn.impl_.get(), *s, std::string(sql));
}

Result<Statement> Statement::prepare_uncached(Connection& conn, std::string_view sql) {
  if (!conn.impl_) return Error{"database connection is closed"};
  auto s = compile(conn.impl_->db, sql, 0);
  if (!s) return std::move(s).take_error();
  return Statement(conn.impl_.get(), *s, std::string());
}

int Statement::parameter_count() const { return stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0; }

void Statement::reset() {
  if (stmt_) sqlite3_reset(stmt_);
}

Status Statement::bind(const Params& params) {
  // SQLite refuses to bind to a statement in mid-run, so the reset comes first; clearing then
  // keeps values of an earlier use from leaking into this one.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  const int n = parameter_count();
  // Stops at the shorter of the two counts, and a mismatch is reported below: three values for two
  // placeholders bind two and then fail.
  for (size_t i = 0; i < params.size() && static_cast<int>(i) < n; ++i) {
    const int pos = static_cast<int>(i) + 1;
    int rc = std::visit(
        [&](const auto& v) -> int {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::nullptr_t>) {
            return sqlite3_bind_null(stmt_, pos);
          } else if constexpr (std::is_same_v<V, int64_t>) {
            return sqlite3_bind_int64(stmt_, pos, v);
          } else if constexpr (std::is_same_v<V, double>) {
            return sqlite3_bind_double(stmt_, pos, v);
          } else {
            // SQLITE_TRANSIENT makes SQLite copy the text, so params need not live until the step.
            return sqlite3_bind_text64(stmt_, pos, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          }
        },
        params[i].storage());
    if (rc != SQLITE_OK) return Error{sqlite3_errmsg(sqlite3_db_handle(stmt_))};
  }
  if (static_cast<int>(params.size()) != n) {
    return Error{"Wrong number of parameters: the statement takes " + std::to_string(n) + ", " +
                 std::to_string(params.size()) + " given"};
  }
  return ok_status();
}

// ------------------------------------------------------------ execution

Result<int64_t> execute(Connection& conn, std::string_view sql, const Params& params) {
  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::move(stmt).take_error();
  if (auto b = stmt->bind(params); !b) return std::move(b).take_error();
  for (;;) {
    int rc = sqlite3_step(stmt->raw());
    // Rows, as from a RETURNING clause, are discarded, but stepping goes on until the statement
    // has finished.
    if (rc == SQLITE_ROW) continue;
    if (rc == SQLITE_DONE) break;
    std::string text = failure_text(conn.raw(), sql);
    stmt->reset();
    return Error{std::move(text)};
  }
  stmt->reset();
  // SQLite counts the rows of the connection's latest INSERT, UPDATE or DELETE; other statements
  // leave that number as it was.
  return static_cast<int64_t>(sqlite3_changes64(conn.raw()));
}

// Runs the statements in turn and stops at the first failure. Those before it keep their effect
// unless a transaction around them is rolled back.
Status execute_batch(Connection& conn, const std::string& sql) {
  if (!conn.is_open()) return Error{"database connection is closed"};
  char* msg = nullptr;
  int rc = sqlite3_exec(conn.raw(), sql.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    const char* fault = file_fault_text(sqlite3_extended_errcode(conn.raw()));
    std::string text = fault ? std::string(fault) : msg ? std::string(msg) : std::string(sqlite3_errstr(rc));
    // The message was allocated by SQLite and must go back through sqlite3_free, after text has
    // copied it.
    sqlite3_free(msg);
    return Error{std::move(text)};
  }
  return ok_status();
}

// ------------------------------------------------------------ Transaction

Result<Transaction> Transaction::begin(Connection& conn, Mode mode) {
  // IMMEDIATE takes the write lock now, so a wait for another writer happens here and not at the
  // first write; a plain BEGIN takes no lock until a statement needs one.
  auto r = execute_batch(conn, mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  if (!r) return std::move(r).take_error();
  // The Transaction keeps the connection's address, so the Connection must stay in place while it
  // lives.
  return Transaction(&conn);
}

Status Transaction::commit() {
  if (!conn_) return Error{"transaction already finished"};
  auto r = execute_batch(*conn_, "COMMIT");
  // Cleared on success alone: after a failed COMMIT the caller may try again, or the destructor
  // rolls back.
  if (r) conn_ = nullptr;
  return r;
}

Transaction::~Transaction() {
  // Autocommit is 0 only inside an open transaction. SQLite ends one by itself on some errors,
  // such as a full disk, and then there is nothing left to roll back.
  if (conn_ && conn_->is_open() && sqlite3_get_autocommit(conn_->raw()) == 0) {
    char* msg = nullptr;
    sqlite3_exec(conn_->raw(), "ROLLBACK", nullptr, nullptr, &msg);
    sqlite3_free(msg);
  }
}

}  // namespace brevaan::db
