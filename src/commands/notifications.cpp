// get_invoice_notifications: the invoices that fall due, for the bell and the
// desktop reminders.
#include "commands/notifications.h"

#include <optional>

#include "base/clock.h"
#include "database/state.h"
#include "dispatch/command_table.h"
#include "records/record.h"
#include "telemetry/reminders.h"

namespace brevaan {

namespace {

// With a limit the answer is {"notifications": the first `limit` of the list,
// "total": how many the whole list holds}: the bell shows a few and says how
// many more there are, without every overdue invoice of a large
// administration crossing to the page.
Result<shell::JsonText> first_notifications_json(db::Connection& conn, int32_t days, int32_t limit) {
  if (limit < 0) return Error{"Het aantal meldingen kan niet negatief zijn."};
  auto first = query_first_invoice_notifications(conn, clock::today_local(), days, limit);
  if (!first) return std::move(first).take_error();
  shell::JsonText out;
  out.text.reserve(first->notifications.size() * 170 + 64);
  out.text += "{\"notifications\":";
  records::write_list(out.text, first->notifications);
  out.text += ",\"total\":";
  out.text += std::to_string(first->total);
  out.text += '}';
  return out;
}

}  // namespace

void register_notifications_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_invoice_notifications",
             params(db_read(), arg<int32_t>("daysBeforeDue"), added_arg<int32_t>("limit")),
             [](db::Connection& conn, int32_t days, std::optional<int32_t> limit) -> Result<JsonText> {
               if (limit) return first_notifications_json(conn, days, *limit);
               auto list = query_invoice_notifications(conn, clock::today_local(), days);
               if (!list) return std::move(list).take_error();
               JsonText out;
               records::write_list(out.text, list.value());
               return out;
             });
}

}  // namespace brevaan
