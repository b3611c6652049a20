// A thin RAII layer over the SQLite C API: the connection (with a small cache
// of prepared statements), statements, bound parameters, plain execution and
// the transaction guard that every multi-statement write uses.
//
//   auto tx = db::Transaction::begin(conn);
//   if (!tx) return tx.take_error();
//   if (auto r = db::execute(conn, "UPDATE ... WHERE id = ?", {id}); !r) return r.take_error();
//   if (auto c = tx->commit(); !c) return c.take_error();
//
// Anything that leaves the scope before commit() (an early return, an
// exception) rolls the transaction back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brevaan::db {

// How long a statement waits for another process that holds the database
// before it gives up with kBusyText: a few seconds, so that neither the
// write nor the calls queued behind it hang for long.
inline constexpr int kBusyTimeoutMs = 5000;

// A read gives up sooner: the screen that waits for it says so and offers to
// try again, rather than standing still behind another program's write.
inline constexpr int kReadBusyTimeoutMs = 2000;

// The wait of the connections opened from now on (kBusyTimeoutMs unless
// set; tests choose their own). The read connection waits at most
// kReadBusyTimeoutMs, and never longer than the others.
void set_busy_timeout_ms(int ms);
int busy_timeout_ms();

// The texts a failed statement answers in place of SQLite's own, so that no
// English database message reaches the user. A command that knows better
// (which relation, which invoice) says so itself before these are reached.
inline constexpr const char* kBusyText = "De administratie is bezet; probeer het opnieuw.";
inline constexpr const char* kUnknownReferenceText = "Dit verwijst naar een gegeven dat niet bestaat.";
inline constexpr const char* kStillInUseText = "Dit gegeven wordt nog gebruikt en kan niet worden verwijderd.";
inline constexpr const char* kAlreadyExistsText = "Dit gegeven bestaat al.";
inline constexpr const char* kValueNotAllowedText = "Een waarde is niet toegestaan.";
inline constexpr const char* kMissingValueText = "Een verplicht gegeven ontbreekt.";
// The file and its disk: nothing of the refused change is stored, and all
// that was stored before stays.
inline constexpr const char* kDiskFullText =
    "De schijf is vol; de wijziging is niet opgeslagen. Maak ruimte vrij op de schijf van de administratie en "
    "probeer het opnieuw.";
inline constexpr const char* kReadOnlyText =
    "De administratie kan niet worden gewijzigd: het bestand brevaan.db of de map ervan is alleen-lezen. Geef "
    "schrijfrechten of kies een andere map, en probeer het opnieuw.";
inline constexpr const char* kDiskErrorText =
    "De administratie kon niet worden gelezen of geschreven: de schijf gaf een fout. Controleer de schijf (is "
    "een USB-stick of netwerkmap losgekoppeld?) en probeer het opnieuw.";
inline constexpr const char* kCannotOpenText =
    "Het bestand van de administratie kon niet worden geopend. Controleer of de map nog bestaat en bereikbaar "
    "is, en herstart de app.";
inline constexpr const char* kDamagedText =
    "Het bestand van de administratie is beschadigd of is geen administratie. Zet een reservekopie terug.";

// The user's text of an SQLite result code (extended codes included) that
// says nothing about a particular statement: the file busy, full, read-only,
// unreadable or damaged; nothing for any other code.
const char* file_fault_text(int code);

// One bound value. Texts are copied, so a parameter list may outlive the
// strings it was made from. Booleans bind as the integers 1 and 0, an absent
// optional as NULL.
class Param {
 public:
  using Storage = std::variant<std::nullptr_t, int64_t, double, std::string>;

  Param(std::nullptr_t) : v_(nullptr) {}                                 // NOLINT
  Param(int v) : v_(static_cast<int64_t>(v)) {}                          // NOLINT
  Param(long v) : v_(static_cast<int64_t>(v)) {}                         // NOLINT
  Param(long long v) : v_(static_cast<int64_t>(v)) {}                    // NOLINT
  Param(bool v) : v_(static_cast<int64_t>(v ? 1 : 0)) {}                 // NOLINT
  Param(double v) : v_(v) {}                                             // NOLINT
  Param(const char* v) : v_(std::string(v)) {}                           // NOLINT
  Param(std::string_view v) : v_(std::string(v)) {}                      // NOLINT
  Param(std::string&& v) : v_(std::move(v)) {}                           // NOLINT
  Param(const std::string& v) : v_(v) {}                                // NOLINT
  template <class T>
  Param(const std::optional<T>& v) : v_(nullptr) {                       // NOLINT
    if (v) v_ = Param(*v).v_;
  }

  const Storage& storage() const { return v_; }

 private:
  Storage v_;
};

using Params = std::vector<Param>;

// The open database. Move-only; closing happens when it goes.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens `path` read-write (creating it when missing) with URI names and
  // without SQLite's own mutex, extended result codes and a busy timeout of
  // busy_timeout_ms(). No pragma is run here. The error is SQLite's message.
  static Result<Connection> open(const std::string& path);
  // The same for a file that must exist already: nothing is created.
  static Result<Connection> open_existing(const std::string& path);

  // How long this connection's statements wait for another process's lock.
  void set_busy_timeout(int ms);
  // Between the two, the waits of all statements count together: one command
  // gives up within the busy timeout however many statements meet the lock
  // (DatabaseState arms it for each command's guard).
  void begin_wait_budget();
  void end_wait_budget();
  struct Impl;

  bool is_open() const { return impl_ != nullptr; }
  sqlite3* raw() const;

  // SQLite's message for the last failure on this connection.
  std::string last_error() const;
  // How many rows this connection's statements have changed since it was
  // opened (sqlite3_total_changes64); 0 when closed.
  int64_t total_changes() const;

  void close();

  // What a command works out from this connection's reads and keeps for its
  // next ones (the invoice search's list); it goes with the connection. The
  // keeper checks that it still holds for the file (PRAGMA data_version).
  struct Kept {
    virtual ~Kept() = default;
  };
  Kept* kept() const;
  void keep(std::unique_ptr<Kept> value);

 private:
  friend class Statement;
  static Result<Connection> open_with(const std::string& path, int create_flag);
  std::unique_ptr<Impl> impl_;
};

// How many prepared statements a connection keeps for reuse.
inline constexpr size_t kStatementCacheSize = 16;

// A prepared statement. Statements made by prepare() go back into the
// connection's cache (reset, bindings cleared) when they are destroyed, so a
// statement text that runs often is compiled once. A statement must not
// outlive its connection.
class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Prepares one statement (from the cache when it holds this text). The
  // failure text is SQLite's message, followed by the statement text and the
  // fault's offset when SQLite can place it.
  static Result<Statement> prepare(Connection& conn, std::string_view sql);
  // The same, never cached: finalised when it goes.
  static Result<Statement> prepare_uncached(Connection& conn, std::string_view sql);

  sqlite3_stmt* raw() const { return stmt_; }
  int parameter_count() const;

  // Resets the statement, clears old bindings and binds `params` to the
  // positions 1, 2, …; fails when their number differs from the statement's
  // parameter count (nothing is bound beyond it) or when SQLite refuses a value.
  Status bind(const Params& params);

  void reset();

 private:
  Statement(Connection::Impl* owner, sqlite3_stmt* stmt, std::string sql);
  void release();

  Connection::Impl* owner_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;  // empty for uncached statements
};

// Runs one statement to its end with the given parameters; returns the number
// of rows it changed.
Result<int64_t> execute(Connection& conn, std::string_view sql, const Params& params = {});

// Runs a text of several statements separated by semicolons, without
// parameters (the schema script, pragmas).
Status execute_batch(Connection& conn, const std::string& sql);

// The transaction guard. begin() issues BEGIN; commit() issues COMMIT; a
// guard that goes without a successful commit issues ROLLBACK.
class Transaction {
 public:
  enum class Mode { Deferred, Immediate };

  static Result<Transaction> begin(Connection& conn, Mode mode = Mode::Immediate);

  Transaction(Transaction&& o) noexcept : conn_(o.conn_) { o.conn_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Status commit();

 private:
  explicit Transaction(Connection* c) : conn_(c) {}
  Connection* conn_ = nullptr;
};

// Message text of an SQLite result code ("database is locked").
std::string error_string(int code);

// The text a failed step of `sql` on `db` answers: the Dutch texts above for
// the file's faults (file_fault_text) and for a broken constraint (a foreign
// key broken by a DELETE: kStillInUseText), SQLite's message for anything
// else (a trigger's own RAISE text among them). Every road from a failed
// statement, pragma, prepare or open to a text passes here.
std::string failure_text(sqlite3* db, std::string_view sql = {});

}  // namespace brevaan::db
