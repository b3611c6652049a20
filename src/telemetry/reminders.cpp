#include "telemetry/reminders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/clock.h"
#include "base/log.h"
#include "database/invoice_standing.h"
#include "database/readers.h"
#include "database/rows.h"
#include "records/json.h"

namespace brevaan {

namespace {

// Strict "%Y-%m-%d": four-digit year, two-digit month and day, a real date.
std::optional<std::chrono::sys_days> parse_date(const std::string& s, std::string& why) {
  auto digits = [&](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
  };
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !digits(0, 4) || !digits(5, 2) || !digits(8, 2)) {
    why = s.size() > 10 ? "trailing input" : "input is not a date in the form YYYY-MM-DD";
    return std::nullopt;
  }
  int y = std::stoi(s.substr(0, 4));
  unsigned m = static_cast<unsigned>(std::stoi(s.substr(5, 2)));
  unsigned d = static_cast<unsigned>(std::stoi(s.substr(8, 2)));
  std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  if (!ymd.ok()) {
    why = "input is out of range";
    return std::nullopt;
  }
  return std::chrono::sys_days{ymd};
}

std::string format_date(std::chrono::sys_days d) {
  std::chrono::year_month_day ymd{d};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

// Today and the last due date the reminders look at, or the command's text
// when either cannot be formed.
Result<std::pair<std::chrono::sys_days, std::string>> window_of(const std::string& today, int32_t days_before_due) {
  std::string why;
  auto today_d = parse_date(today, why);
  if (!today_d) return Error{"Invalid date calculation"};
  auto cutoff = *today_d + std::chrono::days{days_before_due > 0 ? days_before_due : 0};
  std::chrono::year_month_day cut_ymd{cutoff};
  if (!cut_ymd.ok() || static_cast<int>(cut_ymd.year()) > 9999) return Error{"Invalid date calculation"};
  return std::pair{*today_d, format_date(cutoff)};
}

// What each sent invoice still asks, as the invoice list says it.
const std::string& due_invoices_sql() {
  static const std::string sql =
      "SELECT id, invoice_number, due_date, outstanding FROM (SELECT i.id AS id, i.invoice_number AS invoice_number, "
      "i.due_date AS due_date, " +
      db::invoice_outstanding_sql("i") +
      " AS outstanding FROM invoices i WHERE i.status = 'sent' AND date(i.due_date) <= date(?)) "
      "WHERE outstanding > 0 ORDER BY due_date ASC";
  return sql;
}

// The rows as reminders, in their order; a row whose due date is not strict
// "%Y-%m-%d" is left out with a log line, so one unreadable date does not
// hide the reminders of the other invoices.
std::vector<InvoiceNotification> as_reminders(std::vector<db::DueInvoiceRow>& rows, std::chrono::sys_days today,
                                              size_t at_most) {
  std::vector<InvoiceNotification> out;
  out.reserve(std::min(rows.size(), at_most));
  std::string why;
  for (auto& row : rows) {
    if (out.size() == at_most) break;
    auto due = parse_date(row.due_date, why);
    if (!due) {
      log_warn("Invalid date format for invoice " + row.invoice_number + ": " + why);
      continue;
    }
    int64_t days = (*due - today).count();
    out.push_back(InvoiceNotification{std::move(row.id), std::move(row.invoice_number), std::move(row.due_date), days,
                                      days < 0, row.outstanding});
  }
  return out;
}

}  // namespace

Result<std::vector<InvoiceNotification>> query_invoice_notifications(db::Connection& conn, const std::string& today,
                                                                     int32_t days_before_due) {
  auto window = window_of(today, days_before_due);
  if (!window) return std::move(window).take_error();
  auto rows = db::collect_rows(conn, due_invoices_sql(), {window->second}, db::read_record_row<db::DueInvoiceRow>);
  if (!rows) return std::move(rows).take_error();
  return as_reminders(rows.value(), window->first, rows.value().size());
}

Result<FirstInvoiceNotifications> query_first_invoice_notifications(db::Connection& conn, const std::string& today,
                                                                   int32_t days_before_due, int32_t limit) {
  auto window = window_of(today, days_before_due);
  if (!window) return std::move(window).take_error();
  // The same invoices counted straight from the index, and among them those
  // whose due date the strict form cannot read: the list leaves those out,
  // so the count does too. A text that date() reads, ten characters long
  // with its dashes in place, is four digits, a dash, two, a dash and two
  // with a month and a day in range; it is a real date when its day is at
  // most 28 or date arithmetic leaves it as it is (date() itself lets
  // "2024-02-30" through, "+0 days" moves it on to March).
  static const std::string count_sql =
      "SELECT COUNT(*), COALESCE(SUM(CASE WHEN length(i.due_date) = 10 AND substr(i.due_date, 5, 1) = '-' "
      "AND substr(i.due_date, 8, 1) = '-' "
      "AND (substr(i.due_date, 9, 2) <= '28' OR date(i.due_date, '+0 days') = i.due_date) THEN 0 ELSE 1 END), 0) "
      "FROM invoices i WHERE i.status = 'sent' AND date(i.due_date) <= date(?) "
      "AND i.total - COALESCE((SELECT SUM(cn.total) FROM credit_notes cn WHERE cn.original_invoice_id = i.id "
      "AND cn.status = 'sent'), 0) > 0";
  auto counts = db::query_single_row(conn, count_sql, {window->second},
                                     [](const db::Row& row) -> Result<std::pair<int64_t, int64_t>> {
                                       auto all = row.int64(0);
                                       if (!all) return std::move(all).take_error();
                                       auto unreadable = row.int64(1);
                                       if (!unreadable) return std::move(unreadable).take_error();
                                       return std::pair{*all, *unreadable};
                                     });
  if (!counts) return std::move(counts).take_error();
  const auto [all, unreadable] = counts.value();

  // The first rows, with room for every unreadable one among them.
  auto rows = db::collect_rows(conn, due_invoices_sql() + " LIMIT ?", {window->second, int64_t{limit} + unreadable},
                               db::read_record_row<db::DueInvoiceRow>);
  if (!rows) return std::move(rows).take_error();
  FirstInvoiceNotifications out;
  out.notifications = as_reminders(rows.value(), window->first, static_cast<size_t>(limit));
  out.total = all - unreadable;
  return out;
}

Result<DueReminders> query_due_reminders(db::Connection& conn, const std::string& today, int32_t days_before_due,
                                         int32_t limit, const std::unordered_set<std::string_view>& skip) {
  auto window = window_of(today, days_before_due);
  if (!window) return std::move(window).take_error();
  // First the ids and due dates alone, in the list's order: the index of
  // sent invoices by due date holds them, so no invoice row is read, and
  // what is still to be paid is worked out once per invoice. The skipped
  // ones are left out here: handing SQLite thousands of ids to leave out
  // costs more than reading them.
  static const std::string ids_sql =
      "SELECT i.id, i.due_date FROM invoices i WHERE i.status = 'sent' AND date(i.due_date) <= date(?1) AND " +
      db::invoice_outstanding_sql("i") + " > 0 ORDER BY i.due_date ASC";
  auto ids = db::collect_rows(conn, ids_sql, {window->second},
                              [](const db::Row& row) -> Result<std::pair<std::string, std::string>> {
                                std::pair<std::string, std::string> r;
                                db::RowScan s(row);
                                s.text(0, r.first);
                                s.text(1, r.second);
                                return s.finish(std::move(r));
                              });
  if (!ids) return std::move(ids).take_error();

  DueReminders out;
  const size_t first = static_cast<size_t>(limit);
  std::vector<std::pair<std::string, int64_t>> firsts;  // id, days until due
  std::string why;
  for (auto& [id, due_text] : ids.value()) {
    if (skip.count(id) > 0) continue;
    auto due = parse_date(due_text, why);
    if (!due) {
      static const std::string number_sql = "SELECT invoice_number FROM invoices WHERE id = ?1";
      auto number = db::query_single_row(conn, number_sql, {id}, [](const db::Row& row) { return row.text(0); });
      log_warn("Invalid date format for invoice " + (number ? *number : id) + ": " + why);
      continue;
    }
    const int64_t days = (*due - window->first).count();
    if (firsts.size() < first) {
      firsts.emplace_back(std::move(id), days);
      continue;
    }
    if (days < 0) ++out.more_overdue;
    out.more.push_back(std::move(id));
  }

  // Then the first few whole, as the list gives them.
  if (!firsts.empty()) {
    std::string wanted = "[";
    for (const auto& [id, days] : firsts) {
      if (wanted.size() > 1) wanted += ',';
      json::write_string(wanted, id);
    }
    wanted += ']';
    static const std::string first_sql =
        "SELECT i.id, i.invoice_number, i.due_date, " + db::invoice_outstanding_sql("i") +
        " AS outstanding FROM invoices i WHERE i.id IN (SELECT value FROM json_each(?1))";
    auto rows = db::collect_rows(conn, first_sql, {wanted}, db::read_record_row<db::DueInvoiceRow>);
    if (!rows) return std::move(rows).take_error();
    for (const auto& [id, days] : firsts) {
      auto row = std::find_if(rows->begin(), rows->end(), [&](const db::DueInvoiceRow& r) { return r.id == id; });
      if (row == rows->end()) continue;
      out.first.push_back(InvoiceNotification{std::move(row->id), std::move(row->invoice_number),
                                              std::move(row->due_date), days, days < 0, row->outstanding});
    }
  }
  out.total = static_cast<int64_t>(out.first.size() + out.more.size());
  return out;
}

}  // namespace brevaan
