#include "telemetry/reminders.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "base/clock.h"
#include "base/log.h"
#include "database/invoice_standing.h"
#include "database/readers.h"
#include "database/rows.h"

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

}  // namespace

Result<std::vector<InvoiceNotification>> query_invoice_notifications(db::Connection& conn, const std::string& today,
                                                                     int32_t days_before_due) {
  std::string why;
  auto today_d = parse_date(today, why);
  if (!today_d) return Error{"Invalid date calculation"};
  auto cutoff = *today_d + std::chrono::days{days_before_due > 0 ? days_before_due : 0};
  std::chrono::year_month_day cut_ymd{cutoff};
  if (!cut_ymd.ok() || static_cast<int>(cut_ymd.year()) > 9999) return Error{"Invalid date calculation"};

  // What each sent invoice still asks, as the invoice list says it.
  static const std::string sql =
      "SELECT id, invoice_number, due_date, outstanding FROM (SELECT i.id AS id, i.invoice_number AS invoice_number, "
      "i.due_date AS due_date, " +
      db::invoice_outstanding_sql("i") +
      " AS outstanding FROM invoices i WHERE i.status = 'sent' AND date(i.due_date) <= date(?)) "
      "WHERE outstanding > 0 ORDER BY due_date ASC";
  auto rows = db::collect_rows(conn, sql, {format_date(cutoff)}, db::read_record_row<db::DueInvoiceRow>);
  if (!rows) return std::move(rows).take_error();

  std::vector<InvoiceNotification> out;
  out.reserve(rows.value().size());
  for (auto& row : rows.value()) {
    auto due = parse_date(row.due_date, why);
    if (!due) {
      // One unreadable date must not hide the reminders of the other invoices.
      log_warn("Invalid date format for invoice " + row.invoice_number + ": " + why);
      continue;
    }
    int64_t days = (*due - *today_d).count();
    out.push_back(InvoiceNotification{row.id, row.invoice_number, row.due_date, days, days < 0, row.outstanding});
  }
  return out;
}

}  // namespace brevaan
