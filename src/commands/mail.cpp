// The mail hand-off commands: the document's PDF in the private mail folder,
// then the mail program and the PDF through the shell's opener. They run as
// tasks, so the typesetting never holds up the window.
#include "commands/mail.h"

#include <string>
#include <utility>

#include "commands/credit_notes.h"
#include "commands/invoices.h"
#include "commands/mail_handoff.h"
#include "commands/pdf_export.h"
#include "database/issued.h"
#include "database/readers.h"
#include "database/rows.h"
#include "database/state.h"
#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "pdf/export.h"
#include "pdf_data/loaders.h"
#include "pdf_data/queries.h"
#include "typesetter/typesetter.h"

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

// What the mail goes to: the relation's and the company's addresses as they
// stand today (a sent document's PDF shows the parties it printed, but the
// mail goes where they can be reached now) and the relation's contacts.
struct MailTo {
  Business relation;
  Company company;
  std::vector<BusinessContact> contacts;
};

// Under one lock: the document's PDF data (`load`; a document that is not
// there is `not_found`), the addresses of its relation and company, and the
// reservation of its number (`number_of`) while it is handed over.
template <class Data, class Load, class NumberOf>
Status load_for_mail(DatabaseState& state, const char* not_found, db::DocumentKind kind, Data& data, MailTo& to,
                     Load&& load, NumberOf&& number_of) {
  auto db = state.lock();
  if (!db) return std::move(db).take_error();
  db::Connection& conn = db->connection();
  auto loaded = load(conn);
  if (!loaded && loaded.error() == db::kNoRowText) return Error{not_found};
  if (!loaded) return std::move(loaded).take_error();
  data = std::move(loaded).value();
  to.relation = data.business;
  to.company = data.company;
  if (data.parties_printed) {
    auto relation = db::query_business_row(conn, to.relation.id);
    if (!relation) return std::move(relation).take_error();
    to.relation = std::move(relation).value();
    auto company = db::query_company_row_for_pdf(conn, to.company.id);
    if (!company) return std::move(company).take_error();
    to.company = std::move(company).value();
  }
  auto people = pdf::load_business_contacts_for_mail(conn, to.relation.id);
  if (!people) return std::move(people).take_error();
  to.contacts = std::move(people).value();
  return db::reserve_number(conn, kind, number_of(data));
}

// The PDF (`render` to a path) in the mail folder under the document's
// number, then the mail program with it. The number reserved by
// load_for_mail has left the program once the mail program has been
// started with the PDF written; otherwise it is as it was before.
template <class Render>
Result<Unit> mail_pdf(shell::App& app, DatabaseState& state, db::DocumentKind kind, const std::string& subject,
                      const std::string& number, const std::vector<std::string>& recipients, Render&& render) {
  bool handed_over = false;
  Result<Unit> answer = [&]() -> Result<Unit> {
    auto path = mail_pdf_path(number);
    if (!path) return std::move(path).take_error();
    if (auto r = render(*path); !r) return std::move(r).take_error();
    if (auto r = mail::open_mail_with_pdf(app, subject, recipients, *path, &handed_over); !r) {
      return std::move(r).take_error();
    }
    return Unit{};
  }();
  // Should the database not take this now, the reservation stays and the
  // number stays taken.
  if (auto guard = state.lock()) (void)db::settle_reserved_number(guard->connection(), kind, number, handed_over);
  return answer;
}

}  // namespace

Result<Unit> open_invoice_in_mail(shell::App& app, DatabaseState& state, const std::string& invoice_id) {
  pdf::InvoicePdfData data;
  MailTo to;
  if (auto s = load_for_mail(
          state, kInvoiceNotFoundText, db::DocumentKind::Invoice, data, to,
          [&](db::Connection& conn) { return issuable_invoice_pdf_data(conn, invoice_id); },
          [](const pdf::InvoicePdfData& d) { return d.invoice.invoice_number; });
      !s)
    return std::move(s).take_error();
  auto recipients = mail::collect_mail_recipients(to.relation, to.company, to.contacts, data.invoice.contact_id);
  // A draft names its contact as the relation's contacts read now; a sent
  // invoice the one it printed.
  if (!data.parties_printed) {
    data.contact_name.reset();
    if (data.invoice.contact_id) {
      for (const BusinessContact& c : to.contacts)
        if (c.id == *data.invoice.contact_id)
          data.contact_name = pdf::format_contact_name(c.first_name, c.middle_name, c.last_name);
    }
  }
  return mail_pdf(app, state, db::DocumentKind::Invoice, "Factuur " + data.invoice.invoice_number,
                  data.invoice.invoice_number, recipients,
                  [&](const std::string& path) {
                    return pdf::render_invoice_pdf(pdf::default_typesetter(), data, path);
                  });
}

Result<Unit> open_credit_note_in_mail(shell::App& app, DatabaseState& state, const std::string& credit_note_id) {
  pdf::CreditNotePdfData data;
  MailTo to;
  if (auto s = load_for_mail(
          state, kCreditNoteNotFoundText, db::DocumentKind::CreditNote, data, to,
          [&](db::Connection& conn) { return pdf::load_credit_note_pdf_data(conn, credit_note_id); },
          [](const pdf::CreditNotePdfData& d) { return d.credit_note.credit_note_number; });
      !s)
    return std::move(s).take_error();
  auto recipients = mail::collect_mail_recipients(to.relation, to.company, to.contacts, data.credit_note.contact_id);
  return mail_pdf(app, state, db::DocumentKind::CreditNote, "Creditnota " + data.credit_note.credit_note_number,
                  data.credit_note.credit_note_number, recipients, [&](const std::string& path) {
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
