// get_invoice_notifications: the invoices that fall due, for the bell and the
// desktop reminders.
#include "shell/command_table.h"
#include "telemetry/reminders.h"

namespace brevaan {

void register_notifications_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_invoice_notifications", params(db_state(), arg<int32_t>("daysBeforeDue")),
             [](DatabaseState& db, int32_t days) { return get_invoice_notifications(db, days); });
}

}  // namespace brevaan
