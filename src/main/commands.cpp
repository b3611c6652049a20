// The program's command table: every command group registers its entries
// from its own file, declared in its header; this list calls each
// registration once.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/businesses.h"
#include "commands/company.h"
#include "commands/contacts.h"
#include "commands/credit_notes.h"
#include "commands/dashboard.h"
#include "commands/expense_categories.h"
#include "commands/expenses.h"
#include "commands/file_management.h"
#include "commands/invoice_fonts.h"
#include "commands/invoices.h"
#include "commands/mail.h"
#include "commands/mail_handoff.h"
#include "commands/notifications.h"
#include "commands/offerte_writes.h"
#include "commands/offertes.h"
#include "commands/onboarding.h"
#include "commands/pdf_export.h"
#include "commands/reports.h"
#include "commands/telemetry.h"
#include "commands/update.h"
#include "commands/vat_documents.h"
#include "database/config.h"
#include "dispatch/command_table.h"
#include "main/setup.h"
#include "manifest/capability.h"

namespace brevaan {

namespace {

// Function-local static: the first caller builds the table, and C++ makes threads that arrive
// meanwhile wait until it is complete. After that it is const, so dispatching, read dispatching
// and listing share one unchanging table.
const shell::CommandTable& command_table() {
  static const shell::CommandTable table = [] {
    shell::CommandTable t;
    // start_network_services is handed over as a function, not called: it needs a running App, and
    // none exists while the table is built.
    register_onboarding_commands(t, start_network_services);
    register_expenses_commands(t);
    register_file_management_commands(t);
    register_businesses_commands(t);
    register_contacts_commands(t);
    register_company_commands(t);
    register_expense_categories_commands(t);
    register_pdf_export_commands(t);
    register_dashboard_commands(t);
    register_reports_commands(t);
    register_invoice_fonts_commands(t);
    register_invoices_commands(t);
    register_credit_notes_commands(t);
    register_offertes_commands(t);
    register_offerte_writes_commands(t);
    register_mail_commands(t);
    register_telemetry_commands(t);
    register_update_commands(t);
    register_notifications_commands(t);
    register_vat_documents_commands(t);
    return t;
  }();
  return table;
}

}  // namespace

bool dispatch_command(shell::App& app, shell::Call& call) { return command_table().dispatch(app, call); }

// Taken from the same table that dispatches, so the list cannot drift from the registered
// commands.
std::string command_list_json() { return command_table().list_json(); }

// run_desktop calls this before the event loop starts. The handlers set here keep no reference to
// `app`; the dispatchers get theirs as an argument.
void wire_app(shell::App& app) {
  app.set_dispatcher(dispatch_command);
  app.set_read_dispatcher([](shell::App& a, shell::Call& call) { return command_table().dispatch_read_here(a, call); });
  // Built once; the check's shared pointer keeps it alive after this function returns.
  auto capability = std::make_shared<const manifest::ResolvedCapability>(manifest::build_main_capability());
  app.set_capability_check([capability](const shell::Call& call) {
    // The window label fills both of the first two fields; the third is true for Origin::Local
    // alone.
    manifest::CallOrigin origin{call.window, call.window, call.origin == shell::Origin::Local};
    return manifest::check_call(*capability, origin, call.command, call.args);
  });
  // Receipts live in the data folder, which may lie outside the home folder;
  // the mail hand-off's PDFs in its own folder.
  manifest::set_opener_roots([] {
    // Runs when the roots are asked for, so the config is read then, not during wiring.
    std::vector<std::string> roots{mail::mail_temp_folder_path().string()};
    config::DataPathRead read = config::read_data_folder();
    // On a config fault the mail folder is the one root. With data path /srv/adm the list also
    // gets /srv/adm/attachments.
    if (read.fault == config::ConfigFault::None)
      roots.push_back((std::filesystem::path(read.data_path) / "attachments").string());
    return roots;
  });
}

}  // namespace brevaan
