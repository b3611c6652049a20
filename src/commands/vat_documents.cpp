// The VAT page's read of one period: the period's documents and their lines
// in one call. The date indexes serve the period; only the look for documents
// without a real date passes every stored date.
#include "commands/vat_documents.h"

#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "commands/document_common.h"
#include "database/document_lines.h"
#include "database/invoice_standing.h"
#include "database/issued.h"
#include "database/record_rows.h"
#include "database/rows.h"
#include "database/state.h"
#include "dispatch/command_table.h"
#include "records/json.h"

namespace brevaan {

namespace {

// Rows of `table` dated in the period (?1 its first day, ?2 the bound just
// past its last, so the date index serves them) or on a text that names no
// real day. A stored "2025-03-31T23:59" compares as its first ten
// characters: at least ?1 and below ?2 exactly when those lie in the period.
// The look for the undated reads the partial indexes that hold only them
// (idx_*_undated in the schema, whose conditions are these words exactly);
// a text that has no date's shape names no real day without asking date().
std::string in_period(std::string_view table, std::string_view column) {
  const std::string t(table), c(column);
  const std::string day = "substr(" + c + ", 1, 10)";
  return "rowid IN (SELECT rowid FROM " + t + " WHERE " + c + " >= ?1 AND " + c + " < ?2 UNION ALL SELECT rowid FROM " +
         t + " WHERE CASE WHEN " + day + " GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN coalesce(date(" +
         day + ", '+0 days') = " + day + ", 0) ELSE 0 END = 0)";
}

// ?3 is today's local date, for the status an invoice is shown with.
const std::string& invoices_sql() {
  static const std::string sql =
      db::invoice_list_select("?3") + "WHERE status NOT IN ('draft', 'cancelled') AND " +
      in_period("invoices", "invoice_date") + " ORDER BY invoice_date DESC, rowid DESC";
  return sql;
}

const std::string& credit_notes_sql() {
  static const std::string sql =
      "SELECT id, company_id, business_id, contact_id, original_invoice_id, credit_note_number, credit_note_date, "
      "status, subtotal, vat_total, total, sent_at, notes, created_at FROM credit_notes WHERE status = 'sent' AND " +
      in_period("credit_notes", "credit_note_date") + " ORDER BY credit_note_date DESC, rowid DESC";
  return sql;
}

const std::string& expenses_sql() {
  static const std::string sql =
      "SELECT id, company_id, business_id, date, description, amount, vat_amount, category, payment_method, "
      "receipt_path, notes, paid_at, created_at, receipt_name, vat_deductible FROM expenses WHERE " +
      in_period("expenses", "date") + " ORDER BY date DESC, rowid DESC";
  return sql;
}

// `ids` as the JSON array text the lines statement takes.
std::string ids_json(const std::set<std::string>& ids) {
  std::string out = "[";
  for (const std::string& id : ids) {
    if (out.size() > 1) out += ',';
    json::write_string(out, id);
  }
  return out + "]";
}

template <class Kind>
Result<std::vector<DocumentLine<Kind>>> lines_of(db::Connection& conn, const std::set<std::string>& ids) {
  if (ids.empty()) return std::vector<DocumentLine<Kind>>{};
  return db::collect_rows(conn, db::select_lines_of_many_sql<Kind>(), {ids_json(ids)},
                          db::read_line_row<DocumentLine<Kind>>);
}

template <class Doc>
std::set<std::string> ids_of(const std::vector<Doc>& docs) {
  std::set<std::string> ids;
  for (const Doc& d : docs) ids.insert(d.id);
  return ids;
}

}  // namespace

Result<VatDocuments> get_vat_documents(db::Connection& conn, const std::string& from, const std::string& to) {
  if (!is_calendar_date(from) || !is_calendar_date(to)) return Error{kVatPeriodInvalidText};
  // Every text whose first ten characters are at most `to` sorts below this.
  std::string past_to = to;
  past_to.back() = static_cast<char>(past_to.back() + 1);
  const db::Params period{from, past_to};

  VatDocuments out;
  auto invoices = db::collect_rows(conn, invoices_sql(), {from, past_to, clock::today_local()},
                                   db::read_record_row<Invoice>);
  if (!invoices) return std::move(invoices).take_error();
  out.invoices = std::move(*invoices);
  auto notes = db::collect_rows(conn, credit_notes_sql(), period, db::read_record_row<CreditNote>);
  if (!notes) return std::move(notes).take_error();
  out.credit_notes = std::move(*notes);
  auto expenses = db::collect_rows(conn, expenses_sql(), period, db::read_record_row<Expense>);
  if (!expenses) return std::move(expenses).take_error();
  out.expenses = std::move(*expenses);

  // A credit note is checked against the rates of the invoice it credits.
  std::set<std::string> invoice_ids = ids_of(out.invoices);
  for (const CreditNote& n : out.credit_notes) invoice_ids.insert(n.original_invoice_id);
  auto invoice_lines = lines_of<InvoiceLineKind>(conn, invoice_ids);
  if (!invoice_lines) return std::move(invoice_lines).take_error();
  out.invoice_lines = std::move(*invoice_lines);
  auto note_lines = lines_of<CreditNoteLineKind>(conn, ids_of(out.credit_notes));
  if (!note_lines) return std::move(note_lines).take_error();
  out.credit_note_lines = std::move(*note_lines);
  auto expense_lines = lines_of<ExpenseLineKind>(conn, ids_of(out.expenses));
  if (!expense_lines) return std::move(expense_lines).take_error();
  out.expense_lines = std::move(*expense_lines);

  // A sent document's sale is classified by the relation it was sent to.
  std::set<std::string> sent_ids = ids_of(out.invoices);
  for (const CreditNote& n : out.credit_notes) sent_ids.insert(n.id);
  if (!sent_ids.empty()) {
    static const std::string sql = std::string("SELECT document_id, ") + db::kPrintedCountryColumn + " AS business_country, " +
                                   db::kPrintedVatNumberColumn +
                                   " AS business_vat_number FROM printed_parties WHERE document_id IN "
                                   "(SELECT value FROM json_each(?1)) ORDER BY document_id";
    auto printed = db::collect_rows(conn, sql, {ids_json(sent_ids)}, db::read_lenient_record_row<PrintedSaleParty>);
    if (!printed) return std::move(printed).take_error();
    out.printed_parties = std::move(*printed);
  }
  return out;
}

void register_vat_documents_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_vat_documents", params(db_read(), arg<std::string>("from"), arg<std::string>("to")),
             [](db::Connection& conn, const std::string& from, const std::string& to) {
               return get_vat_documents(conn, from, to);
             });
}

}  // namespace brevaan
