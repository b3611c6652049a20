// get_invoice_notifications: the invoices that fall due, for the bell and the
// desktop reminders.
#include "commands/notifications.h"

#include "base/clock.h"
#include "database/state.h"
#include "dispatch/command_table.h"
#include "telemetry/reminders.h"

namespace brevaan {

void register_notifications_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_invoice_notifications", params(db_read(), arg<int32_t>("daysBeforeDue")),
             [](db::Connection& conn, int32_t days) {
               return query_invoice_notifications(conn, clock::today_local(), days);
             });
}

}  // namespace brevaan
