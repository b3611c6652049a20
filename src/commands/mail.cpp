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
#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "pdf/data.h"
#include "pdf/export.h"
#include "pdf/typesetter.h"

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

// Under one lock: the document's PDF data (`load`; a document that is not
// there is `not_found`) and the contacts of its relation (`business_of`).
template <class Data, class Load, class BusinessOf>
Status load_for_mail(DatabaseState& state, const char* not_found, Data& data, std::vector<BusinessContact>& contacts,
                     Load&& load, BusinessOf&& business_of) {
  auto db = state.lock();
  if (!db) return std::move(db).take_error();
  auto loaded = load(db->connection());
  if (!loaded && loaded.error() == db::kNoRowText) return Error{not_found};
  if (!loaded) return std::move(loaded).take_error();
  data = std::move(loaded).value();
  auto people = pdf::load_business_contacts_for_mail(db->connection(), business_of(data));
  if (!people) return std::move(people).take_error();
  contacts = std::move(people).value();
  return ok_status();
}

// The PDF (`render` to a path) in the mail folder under the document's
// number, then the mail program with it.
template <class Render>
Result<Unit> mail_pdf(shell::App& app, const std::string& subject, const std::string& number,
                      const std::vector<std::string>& recipients, Render&& render) {
  auto path = mail_pdf_path(number);
  if (!path) return std::move(path).take_error();
  if (auto r = render(*path); !r) return std::move(r).take_error();
  if (auto r = mail::open_mail_with_pdf(app, subject, recipients, *path); !r) return std::move(r).take_error();
  return Unit{};
}

}  // namespace

Result<Unit> open_invoice_in_mail(shell::App& app, DatabaseState& state, const std::string& invoice_id) {
  pdf::InvoicePdfData data;
  std::vector<BusinessContact> contacts;
  if (auto s = load_for_mail(state, kInvoiceNotFoundText, data, contacts,
                             [&](db::Connection& conn) { return pdf::load_invoice_pdf_data(conn, invoice_id); },
                             [](const pdf::InvoicePdfData& d) { return d.invoice.business_id; });
      !s)
    return std::move(s).take_error();
  auto recipients = mail::collect_mail_recipients(data.business, data.company, contacts, data.invoice.contact_id);
  data.contact_name.reset();
  if (data.invoice.contact_id) {
    for (const BusinessContact& c : contacts)
      if (c.id == *data.invoice.contact_id) data.contact_name = pdf::format_contact_name(c.first_name, c.middle_name, c.last_name);
  }
  return mail_pdf(app, "Factuur " + data.invoice.invoice_number, data.invoice.invoice_number, recipients,
                  [&](const std::string& path) {
                    return pdf::render_invoice_pdf(pdf::default_typesetter(), data, path);
                  });
}

Result<Unit> open_credit_note_in_mail(shell::App& app, DatabaseState& state, const std::string& credit_note_id) {
  pdf::CreditNotePdfData data;
  std::vector<BusinessContact> contacts;
  if (auto s = load_for_mail(
          state, kCreditNoteNotFoundText, data, contacts,
          [&](db::Connection& conn) { return pdf::load_credit_note_pdf_data(conn, credit_note_id); },
          [](const pdf::CreditNotePdfData& d) { return d.credit_note.business_id; });
      !s)
    return std::move(s).take_error();
  auto recipients =
      mail::collect_mail_recipients(data.business, data.company, contacts, data.credit_note.contact_id);
  return mail_pdf(app, "Creditnota " + data.credit_note.credit_note_number, data.credit_note.credit_note_number,
                  recipients, [&](const std::string& path) {
                    return pdf::render_credit_note_pdf(pdf::default_typesetter(), data, path);
                  });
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
