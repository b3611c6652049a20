// The due-date reminders' core: the sent invoices whose outstanding amount
// (total minus the totals of their sent credit notes) is above 0 and whose
// due date lies on or before today (local calendar) plus daysBeforeDue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

// Earliest due date first. `today` is "YYYY-MM-DD". A stored due date that
// is not strict "%Y-%m-%d" text leaves that invoice out (with a log line);
// the others are still listed.
Result<std::vector<InvoiceNotification>> query_invoice_notifications(db::Connection& conn, const std::string& today,
                                                                     int32_t days_before_due);

// The first `limit` of that same list, in its order, and how many the whole
// list holds; the invoices beyond the first are counted, never read.
struct FirstInvoiceNotifications {
  std::vector<InvoiceNotification> notifications;
  int64_t total = 0;
};
Result<FirstInvoiceNotifications> query_first_invoice_notifications(db::Connection& conn, const std::string& today,
                                                                   int32_t days_before_due, int32_t limit);

// What a reminder check may still show: the same list without the invoices
// of `skip` (their ids: those reminded of within the cooldown), its first
// `limit` as reminders, in order, and of the others only their ids, in
// order, and how many of them are overdue. Only the first few are read
// whole; of the others the ids and due dates alone.
struct DueReminders {
  std::vector<InvoiceNotification> first;
  int64_t total = 0;  // first and more together
  std::vector<std::string> more;
  int64_t more_overdue = 0;
};
Result<DueReminders> query_due_reminders(db::Connection& conn, const std::string& today, int32_t days_before_due,
                                         int32_t limit, const std::unordered_set<std::string_view>& skip);

}  // namespace brevaan
