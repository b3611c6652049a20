// The VAT page's read of one period: the period's documents and their lines
// in one call. The date indexes serve the period; only the look for documents
// without a real date passes every stored date.
#include "commands/vat_documents.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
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
#include "records/line_totals.h"
#include "records/record.h"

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
// Which rows of each kind a period lists, and in which order.
std::string invoices_where() {
  return "WHERE status NOT IN ('draft', 'cancelled') AND " + in_period("invoices", "invoice_date") +
         " ORDER BY invoice_date DESC, rowid DESC";
}

std::string credit_notes_where() {
  return "WHERE status = 'sent' AND " + in_period("credit_notes", "credit_note_date") +
         " ORDER BY credit_note_date DESC, rowid DESC";
}

std::string expenses_where() { return "WHERE " + in_period("expenses", "date") + " ORDER BY date DESC, rowid DESC"; }

const std::string& invoices_sql() {
  static const std::string sql = db::invoice_list_select("?3") + invoices_where();
  return sql;
}

const std::string& credit_notes_sql() {
  static const std::string sql =
      "SELECT id, company_id, business_id, contact_id, original_invoice_id, credit_note_number, credit_note_date, "
      "status, subtotal, vat_total, total, sent_at, notes, created_at FROM credit_notes " +
      credit_notes_where();
  return sql;
}

const std::string& expenses_sql() {
  static const std::string sql =
      "SELECT id, company_id, business_id, date, description, amount, vat_amount, category, payment_method, "
      "receipt_path, notes, paid_at, created_at, receipt_name, vat_deductible FROM expenses " +
      expenses_where();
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

Result<std::vector<PrintedSaleParty>> printed_parties_of(db::Connection& conn, const std::set<std::string>& sent_ids) {
  if (sent_ids.empty()) return std::vector<PrintedSaleParty>{};
  static const std::string sql = std::string("SELECT document_id, ") + db::kPrintedCountryColumn +
                                 " AS business_country, " + db::kPrintedVatNumberColumn +
                                 " AS business_vat_number FROM printed_parties WHERE document_id IN "
                                 "(SELECT value FROM json_each(?1)) ORDER BY document_id";
  return db::collect_rows(conn, sql, {ids_json(sent_ids)}, db::read_lenient_record_row<PrintedSaleParty>);
}

// ---- the return's form: of each document only what the return reads

struct ReturnInvoice {
  std::string id;
  std::string business_id;
  std::string invoice_number;
  std::string invoice_date;
  std::string status;
  int64_t subtotal = 0;
  int64_t vat_total = 0;
  std::optional<bool> issued;
};

struct ReturnCreditNote {
  std::string id;
  std::string business_id;
  std::string original_invoice_id;
  std::string credit_note_number;
  std::string credit_note_date;
  std::string status;
  int64_t subtotal = 0;
  int64_t vat_total = 0;
};

struct ReturnExpense {
  std::string id;
  OptText business_id;
  std::string date;
  std::string description;
  std::string category;
  int64_t amount = 0;
  int64_t vat_amount = 0;
  std::optional<bool> vat_deductible;
};

struct ReturnLine {
  std::string description;
  double vat_rate = 0;
  int64_t total = 0;
};

}  // namespace

namespace records {
BREVAAN_RECORD(ReturnInvoice, BREVAAN_F(id), BREVAAN_F(business_id), BREVAAN_F(invoice_number), BREVAAN_F(invoice_date),
               BREVAAN_F(status), BREVAAN_F(subtotal), BREVAAN_F(vat_total), BREVAAN_F(issued))
BREVAAN_RECORD(ReturnCreditNote, BREVAAN_F(id), BREVAAN_F(business_id), BREVAAN_F(original_invoice_id),
               BREVAAN_F(credit_note_number), BREVAAN_F(credit_note_date), BREVAAN_F(status), BREVAAN_F(subtotal),
               BREVAAN_F(vat_total))
BREVAAN_RECORD(ReturnExpense, BREVAAN_F(id), BREVAAN_F(business_id), BREVAAN_F(date), BREVAAN_F(description),
               BREVAAN_F(category), BREVAAN_F(amount), BREVAAN_F(vat_amount), BREVAAN_F(vat_deductible))
BREVAAN_RECORD(ReturnLine, BREVAAN_F(description), BREVAAN_F(vat_rate), BREVAAN_F(total))
}  // namespace records

namespace {

// A line as read for the return: what it writes, what its amounts are
// checked by, and its place among its document's lines.
struct ReturnLineRow {
  std::string parent_id;
  ReturnLine line;
  double quantity = 0;
  int64_t unit_price = 0;
  std::string created_at;
  int64_t rowid = 0;
};

Result<ReturnLineRow> read_return_line(const db::Row& row) {
  ReturnLineRow r;
  db::RowScan s(row);
  s.text(0, r.parent_id);
  s.text(1, r.line.description);
  s.real(2, r.quantity);
  s.int64(3, r.unit_price);
  s.real(4, r.line.vat_rate);
  s.int64(5, r.line.total);
  s.text(6, r.created_at);
  s.int64(7, r.rowid);
  return s.finish(std::move(r));
}

// The lines of the documents `ids`, each document's together and in the
// order of its own line command (created_at, then rowid). The statement
// leaves the order to this side: SQLite's sort of every line costs more
// than reading them, and they mostly come in that order.
Result<std::vector<ReturnLineRow>> return_lines_of(db::Connection& conn, std::string_view table,
                                                   std::string_view parent_key, const std::set<std::string>& ids) {
  if (ids.empty()) return std::vector<ReturnLineRow>{};
  const std::string parent(parent_key);
  const std::string sql = "SELECT " + parent +
                          ", description, quantity, unit_price, vat_rate, total, created_at, rowid FROM " +
                          std::string(table) + " WHERE " + parent + " IN (SELECT value FROM json_each(?1))";
  auto rows = db::collect_rows(conn, sql, {ids_json(ids)}, read_return_line);
  if (!rows) return rows;
  auto before = [](const ReturnLineRow& a, const ReturnLineRow& b) {
    if (int c = a.parent_id.compare(b.parent_id); c != 0) return c < 0;
    if (int c = a.created_at.compare(b.created_at); c != 0) return c < 0;
    return a.rowid < b.rowid;
  };
  // The index hands them over by document, mostly in that order already.
  if (!std::is_sorted(rows->begin(), rows->end(), before)) std::sort(rows->begin(), rows->end(), before);
  return rows;
}

void key(std::string& out, std::string_view name) {
  json::write_string(out, name);
  out += ':';
}

// {"<document id>":[{description, vat_rate, total}, …], …} from lines in document order.
void write_lines_by_parent(std::string& out, const std::vector<ReturnLineRow>& lines) {
  out += '{';
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0 || lines[i].parent_id != lines[i - 1].parent_id) {
      if (i > 0) out += "],";
      json::write_string(out, lines[i].parent_id);
      out += ":[";
    } else {
      out += ',';
    }
    records::write(out, lines[i].line);
  }
  if (!lines.empty()) out += ']';
  out += '}';
}

// The amounts a document stores beside its lines, by its id: its subtotal and its VAT.
using StoredAmounts = std::unordered_map<std::string, std::pair<int64_t, int64_t>>;

struct PricedLine {
  double quantity = 0;
  int64_t unit_price = 0;
  double vat_rate = 0;
  int64_t total = 0;
};

// One {source_type, document_id, subtotal, vat_total} for each document of
// `stored` whose lines do not add up to its stored subtotal and VAT by the
// line rule: the lines' figures, null when too large to compute. A document
// without lines has nothing to differ from.
void write_differing(std::string& out, std::string_view source_type, const std::vector<ReturnLineRow>& lines,
                     const StoredAmounts& stored) {
  std::vector<PricedLine> own;
  for (size_t i = 0; i < lines.size();) {
    size_t end = i;
    while (end < lines.size() && lines[end].parent_id == lines[i].parent_id) ++end;
    const auto found = stored.find(lines[i].parent_id);
    if (found != stored.end()) {
      own.clear();
      for (size_t j = i; j < end; ++j) {
        own.push_back({lines[j].quantity, lines[j].unit_price, lines[j].line.vat_rate, lines[j].line.total});
      }
      auto totals = compute_totals(own);
      if (!totals || totals->subtotal != found->second.first || totals->vat_total != found->second.second) {
        if (out.back() == '}') out += ',';
        out += "{\"source_type\":";
        json::write_string(out, source_type);
        out += ",\"document_id\":";
        json::write_string(out, found->first);
        out += ",\"subtotal\":";
        out += totals ? std::to_string(totals->subtotal) : "null";
        out += ",\"vat_total\":";
        out += totals ? std::to_string(totals->vat_total) : "null";
        out += '}';
      }
    }
    i = end;
  }
}

template <class Doc, class Amounts>
StoredAmounts stored_amounts(const std::vector<Doc>& docs, Amounts amounts) {
  StoredAmounts out;
  out.reserve(docs.size());
  for (const Doc& d : docs) out.emplace(d.id, amounts(d));
  return out;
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
  auto printed = printed_parties_of(conn, sent_ids);
  if (!printed) return std::move(printed).take_error();
  out.printed_parties = std::move(*printed);
  return out;
}

Result<std::string> get_vat_return_documents_json(db::Connection& conn, const std::string& from,
                                                  const std::string& to) {
  if (!is_calendar_date(from) || !is_calendar_date(to)) return Error{kVatPeriodInvalidText};
  std::string past_to = to;
  past_to.back() = static_cast<char>(past_to.back() + 1);
  const db::Params period{from, past_to};

  static const std::string invoices_sql =
      "SELECT id, business_id, invoice_number, invoice_date, " + db::invoice_effective_status_sql("invoices", "?3") +
      " AS status, subtotal, vat_total, " + db::issued_sql(db::DocumentKind::Invoice, "invoices") +
      " AS issued FROM invoices " + invoices_where();
  static const std::string notes_sql =
      "SELECT id, business_id, original_invoice_id, credit_note_number, credit_note_date, status, subtotal, "
      "vat_total FROM credit_notes " +
      credit_notes_where();
  static const std::string expenses_sql =
      "SELECT id, business_id, date, description, category, amount, vat_amount, vat_deductible FROM expenses " +
      expenses_where();
  auto invoices =
      db::collect_rows(conn, invoices_sql, {from, past_to, clock::today_local()}, db::read_record_row<ReturnInvoice>);
  if (!invoices) return std::move(invoices).take_error();
  auto notes = db::collect_rows(conn, notes_sql, period, db::read_record_row<ReturnCreditNote>);
  if (!notes) return std::move(notes).take_error();
  auto expenses = db::collect_rows(conn, expenses_sql, period, db::read_record_row<ReturnExpense>);
  if (!expenses) return std::move(expenses).take_error();

  // A credit note is checked against the rates of the invoice it credits.
  std::set<std::string> invoice_ids = ids_of(*invoices);
  for (const ReturnCreditNote& n : *notes) invoice_ids.insert(n.original_invoice_id);
  auto invoice_lines = return_lines_of(conn, "invoice_lines", InvoiceLineKind::parent_key, invoice_ids);
  if (!invoice_lines) return std::move(invoice_lines).take_error();
  auto note_lines = return_lines_of(conn, "credit_note_lines", CreditNoteLineKind::parent_key, ids_of(*notes));
  if (!note_lines) return std::move(note_lines).take_error();
  auto expense_lines = return_lines_of(conn, "expense_lines", ExpenseLineKind::parent_key, ids_of(*expenses));
  if (!expense_lines) return std::move(expense_lines).take_error();

  std::set<std::string> sent_ids = ids_of(*invoices);
  for (const ReturnCreditNote& n : *notes) sent_ids.insert(n.id);
  auto printed = printed_parties_of(conn, sent_ids);
  if (!printed) return std::move(printed).take_error();

  std::string out;
  out.reserve(512 + invoices->size() * 200 + notes->size() * 240 + expenses->size() * 220 +
              (invoice_lines->size() + note_lines->size() + expense_lines->size()) * 64);
  out += '{';
  key(out, "invoices");
  records::write_list(out, *invoices);
  out += ',';
  key(out, "invoice_lines_by_invoice_id");
  write_lines_by_parent(out, *invoice_lines);
  out += ',';
  key(out, "credit_notes");
  records::write_list(out, *notes);
  out += ',';
  key(out, "credit_note_lines_by_credit_note_id");
  write_lines_by_parent(out, *note_lines);
  out += ',';
  key(out, "expenses");
  records::write_list(out, *expenses);
  out += ',';
  key(out, "expense_lines_by_expense_id");
  write_lines_by_parent(out, *expense_lines);
  out += ',';
  key(out, "printed_parties");
  records::write_list(out, *printed);
  out += ',';
  key(out, "differing_totals");
  out += '[';
  write_differing(out, "invoice", *invoice_lines, stored_amounts(*invoices, [](const ReturnInvoice& i) {
                    return std::pair{i.subtotal, i.vat_total};
                  }));
  write_differing(out, "credit_note", *note_lines, stored_amounts(*notes, [](const ReturnCreditNote& c) {
                    return std::pair{c.subtotal, c.vat_total};
                  }));
  write_differing(out, "expense", *expense_lines, stored_amounts(*expenses, [](const ReturnExpense& e) {
                    return std::pair{e.amount, e.vat_amount};
                  }));
  out += "]}";
  return out;
}

void register_vat_documents_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_vat_documents",
             params(db_read(), arg<std::string>("from"), arg<std::string>("to"), added_arg<bool>("forReturn")),
             [](db::Connection& conn, const std::string& from, const std::string& to,
                std::optional<bool> for_return) -> Result<JsonText> {
               if (for_return.value_or(false)) {
                 auto json = get_vat_return_documents_json(conn, from, to);
                 if (!json) return std::move(json).take_error();
                 return JsonText{std::move(*json)};
               }
               auto docs = get_vat_documents(conn, from, to);
               if (!docs) return std::move(docs).take_error();
               JsonText out;
               records::write(out.text, *docs);
               return out;
             });
}

}  // namespace brevaan
