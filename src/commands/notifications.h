// get_invoice_notifications (notifications.cpp): the invoices that fall due,
// for the bell and the desktop reminders.
#pragma once

namespace brevaan::shell {
class CommandTable;
}

namespace brevaan {
void register_notifications_commands(shell::CommandTable& table);
}
