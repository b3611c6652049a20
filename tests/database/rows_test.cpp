// Column kinds, running queries for one row or a list, the transaction
// guard, the statement cache and the clock helpers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/clock.h"
#include "database/rows.h"
#include "database/sqlite.h"
#include "fixture.h"

namespace brevaan::testing {
namespace {

class RowsTest : public TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    conn_ = open_raw(root() / "t.db");
  }
  // A fixture member is destroyed after TearDown has run, so this connection is still open during
  // TearDown.
  db::Connection conn_;
};

// Reads the one column of `SELECT <expr> AS col` with `read`, as text:
// "ok:<value>", "absent", or "fail:<text>".
template <class Read>
std::string read_one(db::Connection& conn, const std::string& expr, Read read) {
  // A failure in preparing or stepping and a failure returned by the reader both arrive in r, so
  // the caller sees either one as "fail:<text>".
  auto r = db::query_single_row(conn, "SELECT " + expr + " AS col", {}, [&](const db::Row& row) {
    return read(row);
  });
  if (!r) return "fail:" + r.error();
  return *r;
}

// Branch order matters: bool is an arithmetic type too, so testing it later would print "ok:1"
// rather than "ok:true". std::to_string gives a double six decimals, so 12.5 becomes
// "ok:12.500000". Whatever is left is treated as an optional and unwrapped by recursion: an
// optional int32 of 2 gives "ok:2", an empty one "absent".
template <class T>
std::string show(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) return "ok:" + v;
  else if constexpr (std::is_same_v<T, bool>) return v ? "ok:true" : "ok:false";
  else if constexpr (std::is_same_v<T, double>) return "ok:" + std::to_string(v);
  else if constexpr (std::is_arithmetic_v<T>) return "ok:" + std::to_string(v);
  else return v ? show(*v) : "absent";
}

// Wraps an accessor so that its own return type disappears and it fits the single std::function
// signature in the table. The requires test picks the branch at compile time: a return type with
// ok() has its error passed on or its value shown, while a plain value or optional goes straight
// to show.
template <class F>
auto kind(F f) {
  return [f](const db::Row& row) -> Result<std::string> {
    auto r = f(row);
    if constexpr (requires { r.ok(); }) {
      if (!r) return std::move(r).take_error();
      return show(*r);
    } else {
      return show(r);
    }
  };
}

// The value 2147483648 is one above the int32 maximum, so int64 takes it and int32 reports a range
// failure. The cast of x'ff' is stored as TEXT but is not valid UTF-8, which separates the "utf8"
// outcome from the "type" outcome of the real BLOB x'00'. Real also accepts integers, and boolean
// takes a nonzero integer such as 2 as true. The lenient kinds turn each of these failures into
// absent or false.
TEST_F(RowsTest, EachColumnKindAcceptsOnlyItsStoredTypes) {
  // Stored values, in this order, against each kind.
  const std::vector<std::string> values = {"NULL", "0", "2", "2147483648", "12.5", "'abc'", "''",
                                           "CAST(x'ff' AS TEXT)", "x'00'"};
  struct Case {
    const char* kind;
    std::function<Result<std::string>(const db::Row&)> read;
    // Position i here belongs to values[i]. The loop indexes without a bounds check, so a value
    // added to the list needs an entry in every case.
    std::vector<std::string> expected;  // one per value; "type", "range" and "utf8" stand for the failures
  };
  const std::vector<Case> cases = {
      {"text", kind([](const db::Row& r) { return r.text(0); }),
       {"type", "type", "type", "type", "type", "ok:abc", "ok:", "utf8", "type"}},
      {"optional text", kind([](const db::Row& r) { return r.opt_text(0); }),
       {"absent", "type", "type", "type", "type", "ok:abc", "ok:", "utf8", "type"}},
      {"non-empty optional text", kind([](const db::Row& r) { return r.nonempty_opt_text(0); }),
       {"absent", "type", "type", "type", "type", "ok:abc", "absent", "utf8", "type"}},
      {"lenient text", kind([](const db::Row& r) { return r.lenient_text(0); }),
       {"absent", "absent", "absent", "absent", "absent", "ok:abc", "ok:", "absent", "absent"}},
      {"lenient non-empty text", kind([](const db::Row& r) { return r.lenient_nonempty_text(0); }),
       {"absent", "absent", "absent", "absent", "absent", "ok:abc", "absent", "absent", "absent"}},
      {"int64", kind([](const db::Row& r) { return r.int64(0); }),
       {"type", "ok:0", "ok:2", "ok:2147483648", "type", "type", "type", "type", "type"}},
      {"int32", kind([](const db::Row& r) { return r.int32(0); }),
       {"type", "ok:0", "ok:2", "range", "type", "type", "type", "type", "type"}},
      {"optional int32", kind([](const db::Row& r) { return r.opt_int32(0); }),
       {"absent", "ok:0", "ok:2", "range", "type", "type", "type", "type", "type"}},
      {"lenient int32", kind([](const db::Row& r) { return r.lenient_int32(0); }),
       {"absent", "ok:0", "ok:2", "absent", "absent", "absent", "absent", "absent", "absent"}},
      {"real", kind([](const db::Row& r) { return r.real(0); }),
       {"type", "ok:0.000000", "ok:2.000000", "ok:2147483648.000000", "ok:12.500000", "type", "type", "type",
        "type"}},
      {"boolean", kind([](const db::Row& r) { return r.boolean(0); }),
       {"type", "ok:false", "ok:true", "ok:true", "type", "type", "type", "type", "type"}},
      {"lenient boolean", kind([](const db::Row& r) { return r.lenient_bool(0); }),
       {"ok:false", "ok:false", "ok:true", "ok:true", "ok:false", "ok:false", "ok:false", "ok:false",
        "ok:false"}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE(std::string(c.kind) + " of " + values[i]);
      std::string got = read_one(conn_, values[i], c.read);
      const std::string& want = c.expected[i];
      if (want == "type") {
        // rfind with start position 0 can only match at the beginning, so a result of 0 means
        // "starts with". The stored type that follows the prefix differs per value and is left out
        // of the comparison.
        EXPECT_EQ(got.rfind("fail:wrong column type ", 0), 0u) << got;
        EXPECT_NE(got.find("at index 0 (col)"), std::string::npos) << got;
      } else if (want == "range") {
        EXPECT_EQ(got, "fail:integer 2147483648 out of range at index 0");
      } else if (want == "utf8") {
        EXPECT_EQ(got.rfind("fail:invalid UTF-8 in TEXT at index 0 (col)", 0), 0u) << got;
      } else {
        EXPECT_EQ(got, want);
      }
    }
  }
}

TEST_F(RowsTest, TypeFailureNamesTheStoredTypeTheIndexAndTheColumn) {
  auto r = db::query_single_row(conn_, "SELECT 'a' AS id, x'01' AS invoice_number", {}, [](const db::Row& row) {
    return row.text(1);
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "wrong column type BLOB at index 1 (invoice_number)");
}

TEST_F(RowsTest, ReaderStopsAtTheFirstFailingColumn) {
  auto r = db::query_single_row(conn_, "SELECT 1, 2, 3, x'00', x'00'", {}, [&](const db::Row& row) {
    std::string a, d, e;
    int64_t b = 0, c = 0;
    // The scan accepts further calls after a failure and reports it only in finish. Columns 3 and
    // 4 are BLOBs that would fail as text as well, so an error naming index 0 shows that the first
    // failure was kept and not overwritten.
    db::RowScan s(row);
    s.text(0, a);  // fails: INTEGER
    s.int64(1, b);
    s.int64(2, c);
    s.text(3, d);
    s.text(4, e);
    return s.finish(b);
  });
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("INTEGER at index 0"), std::string::npos) << r.error();
}

TEST_F(RowsTest, SingleRowReadFailures) {
  struct Case {
    const char* name;
    std::string sql;
    db::Params params;
    std::string expected_prefix;
  };
  exec(conn_, "CREATE TABLE t (a TEXT)");
  // Each case fails at a different stage. The offset 7 is the length of "SELECT ", where nope
  // begins. The abs case prepares without trouble and fails only when stepped, because the lowest
  // int64 has no positive counterpart.
  const std::vector<Case> cases = {
      {"no row", "SELECT a FROM t", {}, db::kNoRowText},
      {"too few values", "SELECT ?1 || ?2", {"x"}, "Wrong number of parameters: the statement takes 2, 1 given"},
      {"too many values", "SELECT ?", {"x", "y"}, "Wrong number of parameters: the statement takes 1, 2 given"},
      {"unknown column", "SELECT nope FROM t", {}, "no such column: nope in SELECT nope FROM t at offset 7"},
      {"step failure", "SELECT abs(-9223372036854775808)", {}, "integer overflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = db::query_single_row(conn_, c.sql, c.params, db::read_text_col0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind(c.expected_prefix, 0), 0u) << r.error();
  }
  // Numbered parameters may repeat: the count is the highest number.
  auto r = db::query_single_row(conn_, "SELECT ?1 || ?2 || ?1", {"a", "b"}, db::read_text_col0);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "aba");
}

TEST_F(RowsTest, ListIsAllRowsInOrderOrOnlyTheFirstFailure) {
  // Column v has no declared type, so SQLite keeps each value as it was given: text, BLOB or
  // integer. Rows 3 and 4 are therefore both unreadable as text, and the order by n decides which
  // one is reported.
  exec(conn_, "CREATE TABLE t (n INTEGER, v); INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, x'00'), (4, 5)");
  auto reader = [](const db::Row& row) { return row.text(1); };
  auto all = db::collect_rows(conn_, "SELECT n, v FROM t WHERE n < ? ORDER BY n", {3}, reader);
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(*all, (std::vector<std::string>{"a", "b"}));

  auto none = db::collect_rows(conn_, "SELECT n, v FROM t WHERE n > ?", {10}, reader);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  // Rows 1 and 2 are read successfully before row 3 fails, yet the result holds only the error and
  // no partial list.
  auto failing = db::collect_rows(conn_, "SELECT n, v FROM t ORDER BY n", {}, reader);
  ASSERT_FALSE(failing.ok());
  EXPECT_EQ(failing.error(), "wrong column type BLOB at index 1 (v)");

  // The failed statement was reset: the same text runs again at once.
  auto again = db::collect_rows(conn_, "SELECT n, v FROM t WHERE n < ? ORDER BY n", {2}, reader);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, (std::vector<std::string>{"a"}));
}

TEST_F(RowsTest, BoundValuesKeepTheirTypes) {
  const std::optional<std::string> none;
  const std::optional<int32_t> term = 14;
  // Six parameters give seven columns, since ?5 is used twice: once for its type and once for its
  // value, which shows that true is bound as integer 1. The empty optional arrives as null and the
  // filled one as integer.
  auto r = db::collect_rows(conn_, "SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4), typeof(?5), ?5, typeof(?6)",
                            {std::string("t"), int64_t{5}, 2.5, none, true, term}, [](const db::Row& row) {
                              std::string s;
                              for (int i = 0; i < 7; ++i) {
                                // The typeof columns are text and are taken here. Column 5 holds
                                // an integer, for which lenient_text is empty, so it falls through
                                // to int64.
                                auto v = row.lenient_text(i);
                                s += v ? *v : std::to_string(*row.int64(i));
                                s += ' ';
                              }
                              return Result<std::string>(s);
                            });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->at(0), "text integer real null integer 1 integer ");
}

TEST_F(RowsTest, StatementsAreReusedAndNestedUseOfOneTextWorks) {
  exec(conn_, "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2)");
  // More distinct texts than the cache holds.
  for (int round = 0; round < 2; ++round) {
    // The second round asks again for texts from the first, after 39 others have been used in
    // between. The only matching row has n = 1, so each query must give i + 1.
    for (int i = 0; i < 40; ++i) {
      auto r = db::query_single_row(conn_, "SELECT " + std::to_string(i) + " + n FROM t WHERE n = ?", {1},
                                    db::read_int64_col0);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, i + 1);
    }
  }
  // The same text again while an earlier use of it is still stepping.
  const std::string sql = "SELECT n FROM t ORDER BY n";
  // The inner query runs to its end for every outer row. Sharing one statement would disturb the
  // outer position; with separate ones the outer rows 1 and 2 each see two inner rows, giving 1 *
  // 10 + 2 = 12 and 2 * 10 + 2 = 22.
  auto outer = db::collect_rows(conn_, sql, {}, [&](const db::Row& row) -> Result<int64_t> {
    auto inner = db::collect_rows(conn_, sql, {}, [](const db::Row& r) { return r.int64(0); });
    if (!inner) return std::move(inner).take_error();
    return *row.int64(0) * 10 + static_cast<int64_t>(inner->size());
  });
  ASSERT_TRUE(outer.ok()) << outer.error();
  EXPECT_EQ(*outer, (std::vector<int64_t>{12, 22}));
}

TEST_F(RowsTest, TransactionRollsBackUnlessCommitted) {
  exec(conn_, "CREATE TABLE t (n INTEGER)");
  // The flags choose how the scope of tx is left: by exception, by an error return, by a normal
  // return without commit, or by commit. The first two happen after the first insert, so there is
  // a written row to roll back.
  auto write_two = [&](bool commit, bool early_return, bool throw_midway) -> Status {
    auto tx = db::Transaction::begin(conn_);
    if (!tx) return std::move(tx).take_error();
    if (auto r = db::execute(conn_, "INSERT INTO t VALUES (?)", {1}); !r) return std::move(r).take_error();
    if (throw_midway) throw std::runtime_error("midway");
    if (early_return) return Error{"stopped"};
    if (auto r = db::execute(conn_, "INSERT INTO t VALUES (?)", {2}); !r) return std::move(r).take_error();
    if (commit) return tx->commit();
    return ok_status();
  };
  EXPECT_FALSE(write_two(true, true, false).ok());
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM t"), 0);
  EXPECT_THROW(write_two(true, false, true), std::runtime_error);
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM t"), 0);
  // A successful status is not enough to keep the rows: without commit() the count stays 0. The
  // committing call comes last because the earlier checks rely on an empty table.
  EXPECT_TRUE(write_two(false, false, false).ok());
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM t"), 0);
  EXPECT_TRUE(write_two(true, false, false).ok());
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM t"), 2);
  // A failing statement inside does not leave the connection in a transaction.
  {
    auto tx = db::Transaction::begin(conn_);
    ASSERT_TRUE(tx.ok());
    EXPECT_FALSE(db::execute(conn_, "INSERT INTO nope VALUES (1)").ok());
  }
  // SQLite refuses a BEGIN inside an open transaction, so this succeeds only if the guard above
  // ended its own on leaving the block.
  EXPECT_TRUE(db::Transaction::begin(conn_).ok());
}

// ------------------------------------------------------------ clock

TEST(ClockTest, MomentsAreUtcWithTheFractionOnlyWhenNotZero) {
  using namespace std::chrono;
  const auto base = sys_days{year{2025} / 3 / 1} + hours{23} + minutes{5} + seconds{9};
  struct Case {
    nanoseconds fraction;
    const char* expected;
  };
  // The fraction is written in three, six or nine digits, the shortest of these that loses
  // nothing: 120 ms gives .120, while 5 ns needs all nine.
  const Case cases[] = {
      {nanoseconds{0}, "2025-03-01T23:05:09+00:00"},
      {milliseconds{120}, "2025-03-01T23:05:09.120+00:00"},
      {microseconds{123456}, "2025-03-01T23:05:09.123456+00:00"},
      {nanoseconds{5}, "2025-03-01T23:05:09.000000005+00:00"},
  };
  for (const auto& c : cases) {
    // The cast truncates to the tick of system_clock, so the 5 ns case depends on a clock that
    // counts in nanoseconds.
    EXPECT_EQ(clock::format_rfc3339(time_point_cast<system_clock::duration>(base + c.fraction)), c.expected);
  }
  clock::ScopedFixedClock fixed(time_point_cast<system_clock::duration>(base));
  // At 23:05 UTC a zone one hour ahead is already at 2 March, so a date taken from such a local
  // time would differ.
  EXPECT_EQ(clock::today_utc(), "2025-03-01");
  EXPECT_EQ(clock::now_rfc3339(), "2025-03-01T23:05:09+00:00");
}

TEST(ClockTest, UuidsAreRandomVersionFourAndCanBePinned) {
  const std::string a = clock::new_uuid(), b = clock::new_uuid();
  EXPECT_NE(a, b);
  for (const auto& u : {a, b}) {
    ASSERT_EQ(u.size(), 36u);
    EXPECT_EQ(u[8], '-');
    EXPECT_EQ(u[13], '-');
    EXPECT_EQ(u[14], '4');
    // Index 14 holds the version digit and index 19 the variant, whose two fixed top bits leave
    // only 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos);
    EXPECT_EQ(u.find_first_not_of("0123456789abcdef-"), std::string::npos);
  }
  {
    // The listed ids are handed out first. Once they run out, the sequence goes on with a
    // predictable id in version 4 form instead of a random one.
    clock::ScopedUuidSequence seq({"first"});
    EXPECT_EQ(clock::new_uuid(), "first");
    EXPECT_EQ(clock::new_uuid(), "00000000-0000-4000-8000-000000000001");
  }
  EXPECT_EQ(clock::new_uuid().size(), 36u);
}

}  // namespace
}  // namespace brevaan::testing
