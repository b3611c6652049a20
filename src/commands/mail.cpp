// The mail hand-off commands: the document's PDF in the private mail folder,
// then the mail program and the PDF through the shell's opener. They run as
// tasks, so the typesetting never holds up the window.
#include <string>
#include <utility>

#include "commands/credit_notes.h"
#include "commands/invoices.h"
#include "commands/mail_handoff.h"
#include "database/rows.h"
#include "database/state.h"
#include "pdf/data.h"
#include "pdf/export.h"
#include "pdf/typesetter.h"
#include "shell/command_table.h"
#include "shell/shell.h"

namespace brevaan {

namespace {

inline constexpr const char* kInvalidTempPathText = "Tijdelijk pad bevat ongeldige tekens.";

// The PDF's path in the mail folder, named after the document number.
Result<std::string> mail_pdf_path(const std::string& number) {
  auto folder = mail::mail_temp_folder();
  if (!folder) return std::move(folder).take_error();
  std::string path = (*folder / (mail::sanitize_pdf_file_name(number) + ".pdf")).string();
  if (path.find('\0') != std::string::npos) return Error{kInvalidTempPathText};
  return path;
}

}  // namespace

Result<Unit> open_invoice_in_mail(shell::App& app, DatabaseState& state, const std::string& invoice_id) {
  pdf::InvoicePdfData data;
  std::vector<BusinessContact> contacts;
  {
    auto db = state.lock();
    if (!db) return std::move(db).take_error();
    auto loaded = pdf::load_invoice_pdf_data(db->connection(), invoice_id);
    if (!loaded && loaded.error() == db::kNoRowText) return Error{kInvoiceNotFoundText};
    if (!loaded) return std::move(loaded).take_error();
    data = std::move(loaded).value();
    auto people = pdf::load_business_contacts_for_mail(db->connection(), data.invoice.business_id);
    if (!people) return std::move(people).take_error();
    contacts = std::move(people).value();
  }
  auto recipients = mail::collect_mail_recipients(data.business, data.company, contacts, data.invoice.contact_id);
  data.contact_name.reset();
  if (data.invoice.contact_id) {
    for (const BusinessContact& c : contacts)
      if (c.id == *data.invoice.contact_id) data.contact_name = pdf::format_contact_name(c.first_name, c.middle_name, c.last_name);
  }
  std::string subject = "Factuur " + data.invoice.invoice_number;
  auto path = mail_pdf_path(data.invoice.invoice_number);
  if (!path) return std::move(path).take_error();
  if (auto r = pdf::render_invoice_pdf(pdf::default_typesetter(), data, *path); !r) return std::move(r).take_error();
  if (auto r = mail::open_mail_with_pdf(app, subject, recipients, *path); !r) return std::move(r).take_error();
  return Unit{};
}

Result<Unit> open_credit_note_in_mail(shell::App& app, DatabaseState& state, const std::string& credit_note_id) {
  pdf::CreditNotePdfData data;
  std::vector<BusinessContact> contacts;
  {
    auto db = state.lock();
    if (!db) return std::move(db).take_error();
    auto loaded = pdf::load_credit_note_pdf_data(db->connection(), credit_note_id);
    if (!loaded && loaded.error() == db::kNoRowText) return Error{kCreditNoteNotFoundText};
    if (!loaded) return std::move(loaded).take_error();
    data = std::move(loaded).value();
    auto people = pdf::load_business_contacts_for_mail(db->connection(), data.credit_note.business_id);
    if (!people) return std::move(people).take_error();
    contacts = std::move(people).value();
  }
  auto recipients =
      mail::collect_mail_recipients(data.business, data.company, contacts, data.credit_note.contact_id);
  std::string subject = "Creditnota " + data.credit_note.credit_note_number;
  auto path = mail_pdf_path(data.credit_note.credit_note_number);
  if (!path) return std::move(path).take_error();
  if (auto r = pdf::render_credit_note_pdf(pdf::default_typesetter(), data, *path); !r)
    return std::move(r).take_error();
  if (auto r = mail::open_mail_with_pdf(app, subject, recipients, *path); !r) return std::move(r).take_error();
  return Unit{};
}

void register_mail_commands(shell::CommandTable& table) {
  using namespace shell;
  table.async("open_invoice_in_mail", params(app_handle(), db_state(), arg<std::string>("invoiceId")),
              [](App& app, DatabaseState& db, const std::string& id) { return open_invoice_in_mail(app, db, id); });
  table.async("open_credit_note_in_mail", params(app_handle(), db_state(), arg<std::string>("creditNoteId")),
              [](App& app, DatabaseState& db, const std::string& id) {
                return open_credit_note_in_mail(app, db, id);
              });
}

}  // namespace brevaan
