#include "commands/invoices.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "commands/businesses.h"
#include "commands/document_common.h"
#include "commands/invoice_search.h"
#include "commands/invoices_queries.h"
#include "commands/json_rows.h"
#include "database/document_lines.h"
#include "database/invoice_standing.h"
#include "database/issued.h"
#include "database/numbering.h"
#include "database/record_rows.h"
#include "database/rows.h"
#include "database/state.h"
#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "dispatch/runtime.h"
#include "records/json.h"
#include "records/line_totals.h"

namespace brevaan {

namespace {

// The list's statements: the Invoice columns as the lists give them (the
// effective status and what is still to be paid, ?1 being today's local date).
// Invoices of the same date come newest first.
const std::string& select_invoices_sql() {
  static const std::string sql = db::invoice_list_select("?1") + "ORDER BY invoice_date DESC, rowid DESC";
  return sql;
}
// The first ?2 of the same order, which idx_invoices_date serves from its end.
const std::string& select_newest_invoices_sql() {
  static const std::string sql = db::invoice_list_select("?1") + "ORDER BY invoice_date DESC, rowid DESC LIMIT ?2";
  return sql;
}
// One relation's invoices (?2 its id) in the same order, which
// idx_invoices_business finds.
const std::string& select_invoices_of_relation_sql() {
  static const std::string sql =
      db::invoice_list_select("?1") + "WHERE business_id = ?2 ORDER BY invoice_date DESC, rowid DESC";
  return sql;
}
// One invoice (?2 its id) as the list shows it.
const std::string& select_one_invoice_sql() {
  static const std::string sql = db::invoice_list_select("?1") + "WHERE id = ?2";
  return sql;
}

// What a search keeps: a number that holds the term (?3, a LIKE pattern,
// which folds ASCII case as the list does) or an invoice of one of the
// relations whose name holds it (?4, a JSON array of their ids).
#define BREVAAN_INVOICE_FOUND \
  "(invoice_number LIKE ?3 ESCAPE '\\' OR business_id IN (SELECT value FROM json_each(?4))) "
// The first ?2 (every one when -1) of what the search keeps, in the list's
// order, two ways. A term held anywhere in a number has no range in any
// index, so a search looks at every invoice, but in idx_invoices_search
// (number, customer and date, an eighth of the table's size) rather than in
// the table, and reads the rows of the invoices it keeps alone: the date's
// unary + keeps idx_invoices_date, whose walk reads the row of every invoice
// it passes, from giving the order (it leaves the order as it is). When the
// search keeps a good part of the list, that walk from the newest invoice
// passes few rows before the limit is reached and is the cheaper way: the
// `_walk` statements.
#define BREVAAN_INVOICE_FOUND_ROWS \
  "rowid IN (SELECT rowid FROM invoices WHERE " BREVAAN_INVOICE_FOUND "ORDER BY +invoice_date DESC, rowid DESC LIMIT ?2) "
const std::string& select_found_invoices_sql() {
  static const std::string sql =
      db::invoice_list_select("?1") + "WHERE " BREVAAN_INVOICE_FOUND_ROWS "ORDER BY invoice_date DESC, rowid DESC";
  return sql;
}
const std::string& select_found_invoices_walk_sql() {
  static const std::string sql = db::invoice_list_select("?1") +
                                 "WHERE " BREVAAN_INVOICE_FOUND "ORDER BY invoice_date DESC, rowid DESC LIMIT ?2";
  return sql;
}
// The invoices of ?5, a JSON array of rowids (?2 to ?4 go unused), in the
// list's order: the first ones of a search that the invoice search list
// counted.
const std::string& select_listed_invoices_sql() {
  static const std::string sql = db::invoice_list_select("?1") +
                                 "WHERE rowid IN (SELECT value FROM json_each(?5)) ORDER BY invoice_date DESC, rowid DESC";
  return sql;
}
// How many invoices the search keeps (?1 and ?2 go unused), from
// idx_invoices_search alone.
constexpr const char* kCountFoundInvoices = "SELECT COUNT(*) FROM invoices WHERE " BREVAAN_INVOICE_FOUND;
// The sent credit notes' sums of the invoices the search lists (?2, ?3, ?4
// as above), the same two ways.
constexpr const char* kCreditedOfFound =
    "SELECT original_invoice_id, SUM(total) FROM credit_notes WHERE status = 'sent' AND original_invoice_id IN ("
    "SELECT id FROM invoices WHERE " BREVAAN_INVOICE_FOUND_ROWS ") "
    "GROUP BY original_invoice_id ORDER BY original_invoice_id";
constexpr const char* kCreditedOfFoundWalk =
    "SELECT original_invoice_id, SUM(total) FROM credit_notes WHERE status = 'sent' AND original_invoice_id IN ("
    "SELECT id FROM invoices WHERE " BREVAAN_INVOICE_FOUND "ORDER BY invoice_date DESC, rowid DESC LIMIT ?2) "
    "GROUP BY original_invoice_id ORDER BY original_invoice_id";
constexpr const char* kCreditedOfListed =
    "SELECT original_invoice_id, SUM(total) FROM credit_notes WHERE status = 'sent' AND original_invoice_id IN ("
    "SELECT id FROM invoices WHERE rowid IN (SELECT value FROM json_each(?5))) "
    "GROUP BY original_invoice_id ORDER BY original_invoice_id";
#undef BREVAAN_INVOICE_FOUND_ROWS
#undef BREVAAN_INVOICE_FOUND

// The list's five counts over every invoice by its standing: all, draft,
// sent, paid, overdue (a sent invoice that shows as overdue, ?1 being today,
// only as overdue, as the list shows it; one credited in full in neither,
// only in all). Each count is a range of idx_invoices_status, the sent
// invoices' due dates and totals come from idx_invoices_sent_due, and only
// the sent and overdue ones look up their credit notes;
// paid, nearly all of an administration of years, is what the other ranges
// leave (a status is never NULL).
const std::string& invoice_counts_sql() {
  static const std::string sql =
      "WITH unpaid AS (SELECT " + db::invoice_standing_sql("invoices", "?1") +
      " AS standing FROM invoices WHERE status = 'sent' UNION ALL SELECT " +
      db::invoice_standing_sql("invoices", "?1") + " FROM invoices WHERE status = 'overdue'), "
      "shown AS (SELECT COALESCE(SUM(standing = 'sent'), 0) AS sent, COALESCE(SUM(standing = 'overdue'), 0) AS "
      "overdue FROM unpaid), "
      "counted AS (SELECT (SELECT COUNT(*) FROM invoices) AS every, "
      "(SELECT COUNT(*) FROM invoices WHERE status = 'draft') AS draft, "
      "(SELECT COUNT(*) FROM invoices WHERE status < 'paid') + "
      "(SELECT COUNT(*) FROM invoices WHERE status > 'paid') AS other) "
      "SELECT every, draft, shown.sent, every - other, shown.overdue FROM counted, shown";
  return sql;
}

// Per invoice among the first ?1 of the list (all of them when ?1 is -1),
// the sum of the totals of its sent credit notes.
constexpr const char* kCreditedOfNewest =
    "SELECT original_invoice_id, SUM(total) FROM credit_notes WHERE status = 'sent' AND original_invoice_id IN ("
    "SELECT id FROM invoices ORDER BY invoice_date DESC, rowid DESC LIMIT ?1) "
    "GROUP BY original_invoice_id ORDER BY original_invoice_id";

constexpr const char* kInsertInvoice =
    "INSERT INTO invoices (id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date, "
    "status, subtotal, vat_total, total, paid_at, sent_at, notes, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The totals follow the lines (store_totals_of_lines), never the caller.
constexpr const char* kUpdateInvoice =
    "UPDATE invoices SET business_id = ?, invoice_date = ?, due_date = ?, notes = ? WHERE id = ?";

bool known_status(const std::string& status) {
  return status == "draft" || status == "sent" || status == "paid" || status == "overdue" || status == "cancelled";
}

// The stored status and whether a moment of sending or payment is stored
// (it stays whatever the status says later).
struct StoredInvoice {
  std::string status;
  bool stamped = false;
  // Sent, paid or overdue, or ever stamped so: in the VAT return, never
  // deleted, its status only moving on.
  bool issued() const { return db::invoice_issued(status, stamped); }
};

// No invoice with that id: kInvoiceNotFoundText.
Result<StoredInvoice> stored_invoice(db::Connection& conn, const std::string& id) {
  auto row = db::query_single_row(
      conn, "SELECT status, sent_at IS NOT NULL OR paid_at IS NOT NULL FROM invoices WHERE id = ?", {id},
      [](const db::Row& r) -> Result<StoredInvoice> {
        StoredInvoice s;
        db::RowScan scan(r);
        scan.text(0, s.status);
        scan.boolean(1, s.stamped);
        return scan.finish(std::move(s));
      });
  return db::or_not_found(std::move(row), kInvoiceNotFoundText);
}

// New lines of a stored invoice state no VAT while its company is under the
// small-business scheme.
Status check_kor_rates_of(db::Connection& conn, const std::string& invoice_id, const std::vector<InvoiceLine>& lines) {
  auto company = db::or_not_found(
      db::query_single_text(conn, "SELECT company_id FROM invoices WHERE id = ?", {invoice_id}), kInvoiceNotFoundText);
  if (!company) return std::move(company).take_error();
  return check_kor_rates(conn, *company, lines);
}

// Content of a sent or paid invoice, or of one that ever was, is final (a
// stored "overdue" without a moment, which no screen stores, may be edited).
bool content_final(const StoredInvoice& s) { return db::invoice_content_final(s.status, s.stamped); }

// The order in which an issued invoice's status moves on; draft and
// cancelled lie before it.
int issued_rank(const std::string& status) {
  if (status == "sent") return 1;
  if (status == "overdue") return 2;
  if (status == "paid") return 3;
  return 0;
}

Status check_dates(const Invoice& invoice) {
  if (auto s = check_document_date(invoice.invoice_date, kInvoiceDateInvalidText, "De factuurdatum"); !s) return s;
  if (auto s = check_document_date(invoice.due_date, kDueDateInvalidText, "De vervaldatum"); !s) return s;
  return check_not_before(invoice.due_date, "De vervaldatum", invoice.invoice_date, "de factuurdatum");
}

// The amounts a caller sends, each within the bound every later sum and
// comparison relies on (the credit limit above all). The totals are then
// computed from the lines; one that could never be real is still refused.
Status check_amounts(const Invoice* invoice, const std::vector<InvoiceLine>& lines) {
  if (invoice) {
    for (int64_t v : {invoice->subtotal, invoice->vat_total, invoice->total}) {
      if (auto s = checked_amount(v); !s) return std::move(s).take_error();
    }
  }
  for (const InvoiceLine& line : lines) {
    if (auto s = checked_amount(line.unit_price); !s) return std::move(s).take_error();
    if (auto s = checked_amount(line.total); !s) return std::move(s).take_error();
  }
  return ok_status();
}

// Sets the invoice's totals to those of its stored lines (after they were
// written in this transaction): what a caller sends as totals is never stored.
Status store_totals_of_lines(db::Connection& conn, const std::string& invoice_id) {
  auto lines = db::select_lines<InvoiceLineKind>(conn, invoice_id);
  if (!lines) return std::move(lines).take_error();
  auto totals = compute_totals(*lines);
  if (!totals) return std::move(totals).take_error();
  auto updated = db::execute(conn, "UPDATE invoices SET subtotal = ?, vat_total = ?, total = ? WHERE id = ?",
                             {totals->subtotal, totals->vat_total, totals->total, invoice_id});
  if (!updated) return std::move(updated).take_error();
  return ok_status();
}

}  // namespace

namespace {

bool blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Lower case as the list folds a name: ASCII, and the Latin-1 and Latin
// Extended-A capitals (the accented letters of Dutch, French, German and
// Eastern European names); everything else as it stands.
std::string folded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      continue;
    }
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if ((c & 0xE0) != 0xC0 || (next & 0xC0) != 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    unsigned cp = ((c & 0x1Fu) << 6) | (next & 0x3Fu);
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
      cp += 0x20;
    } else if ((cp >= 0x100 && cp <= 0x137 && cp != 0x130) || (cp >= 0x14A && cp <= 0x177)) {
      cp |= 1;
    } else if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
      if (cp % 2 == 1) cp += 1;
    } else if (cp == 0x178) {
      cp = 0xFF;
    }
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
    ++i;
  }
  return out;
}

// The term without the blanks around it (no-break spaces among them).
std::string_view trimmed(std::string_view text) {
  for (;;) {
    if (!text.empty() && blank(static_cast<unsigned char>(text.front()))) {
      text.remove_prefix(1);
    } else if (text.size() >= 2 && text.substr(0, 2) == "\xC2\xA0") {
      text.remove_prefix(2);
    } else if (!text.empty() && blank(static_cast<unsigned char>(text.back()))) {
      text.remove_suffix(1);
    } else if (text.size() >= 2 && text.substr(text.size() - 2) == "\xC2\xA0") {
      text.remove_suffix(2);
    } else {
      return text;
    }
  }
}

constexpr size_t kLongestSearch = 200;

// A search's term (folded as the list folds it) and the active relations
// whose name holds it, as the list names an invoice's customer; its
// parameters ?3 and ?4 of the statements above: the LIKE pattern of the term
// and the relations' ids as a JSON array.
struct SearchTerms {
  std::string term;
  std::vector<std::string> customers;
  db::Params params;
};

Result<SearchTerms> search_terms(db::Connection& conn, const std::string& search) {
  SearchTerms terms;
  terms.term = folded(trimmed(search));
  const std::string& term = terms.term;
  if (term.empty()) return Error{kSearchEmptyText};
  size_t characters = 0;
  for (char c : term) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters > kLongestSearch) return Error{kSearchTooLongText};
  std::string pattern = "%";
  for (char c : term) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  std::string relations = "[";
  auto names = db::collect_rows(conn, "SELECT id, name FROM businesses WHERE is_active = 1", {},
                                [&](const db::Row& row) -> Status {
                                  auto id = row.text(0);
                                  if (!id) return std::move(id).take_error();
                                  auto name = row.text(1);
                                  if (!name) return std::move(name).take_error();
                                  if (folded(*name).find(term) == std::string::npos) return ok_status();
                                  if (relations.size() > 1) relations += ',';
                                  json::write_string(relations, *id);
                                  terms.customers.push_back(std::move(*id));
                                  return ok_status();
                                });
  if (!names) return std::move(names).take_error();
  relations += ']';
  terms.params = db::Params{std::move(pattern), std::move(relations)};
  return terms;
}

// A search: its parameters (?3 and ?4), how many invoices it keeps, and
// how its first ones are read: by their rowids (`listed`, a JSON array) when
// the connection's invoice search list counted them, else by walking the
// date index or not (see the `_walk` statements).
struct Found {
  db::Params params;
  int64_t kept = 0;
  bool walk = false;
  std::optional<std::string> listed;
};

// The search of `search` with `limit`: how many it keeps, counted first,
// decides the way. The walk passes about limit × all ÷ kept invoices before
// it has its `limit`; the other way reads the rows of the kept ones. (Both
// look at every number: a term held anywhere in it has no range in an
// index's order.) A connection that keeps the invoice search list counts in
// memory and names the first ones itself.
Result<Found> found_by(db::Connection& conn, const std::string& search, std::optional<int32_t> limit) {
  auto terms = search_terms(conn, search);
  if (!terms) return std::move(terms).take_error();
  Found found;
  found.params = std::move(terms->params);
  if (limit) {
    if (auto listed = search_invoice_list(conn, terms->term, terms->customers, static_cast<size_t>(*limit))) {
      found.kept = listed->kept;
      std::string rowids = "[";
      for (int64_t rowid : listed->first) {
        if (rowids.size() > 1) rowids += ',';
        rowids += std::to_string(rowid);
      }
      found.listed = rowids + ']';
      found.params.emplace_back(*found.listed);
      return found;
    }
  }
  db::Params params{clock::today_local(), int64_t{-1}};
  params.insert(params.end(), found.params.begin(), found.params.end());
  auto kept = db::query_single_row(conn, kCountFoundInvoices, params, db::read_int64_col0);
  if (!kept) return std::move(kept).take_error();
  found.kept = *kept;
  if (limit && *limit > 0 && found.kept > 0) {
    // The highest rowid stands in for the number of invoices (one step in
    // the table's tree): the choice needs no more, and either way answers
    // the same.
    auto all = db::query_count(conn, "SELECT coalesce(max(rowid), 0) FROM invoices");
    if (!all) return std::move(all).take_error();
    found.walk = static_cast<double>(*limit) * static_cast<double>(*all) <
                 static_cast<double>(found.kept) * static_cast<double>(found.kept);
  }
  return found;
}

// The five counts of invoice_counts_sql() as the answer's "counts" object.
Result<std::string> status_counts_json(db::Connection& conn) {
  return db::query_single_row(conn, invoice_counts_sql(), {clock::today_local()}, [](const db::Row& row) {
    std::string out = "{\"all\":";
    static constexpr const char* names[] = {"draft", "sent", "paid", "overdue"};
    for (int i = 0; i < 5; ++i) {
      auto n = row.int64(i);
      if (!n) return Result<std::string>(std::move(n).take_error());
      if (i > 0) out += std::string(",\"") + names[i - 1] + "\":";
      out += std::to_string(*n);
    }
    out += '}';
    return Result<std::string>(std::move(out));
  });
}

// The list's rows (with their relations when asked): the first `limit`, of
// what the search keeps when there is one.
Result<shell::JsonText> listed_invoices_json(db::Connection& conn, std::optional<int32_t> limit, bool with_businesses,
                                             const Found* found);

}  // namespace

Result<std::vector<Invoice>> get_invoices(db::Connection& conn) {
  return db::collect_rows(conn, select_invoices_sql(), {clock::today_local()}, db::read_record_row<Invoice>);
}

Result<shell::JsonText> get_invoices_json(db::Connection& conn, std::optional<int32_t> limit, bool with_businesses,
                                          bool with_counts, const std::optional<std::string>& search,
                                          bool with_status_counts) {
  if (limit && *limit < 0) return Error{"Het aantal facturen kan niet negatief zijn."};
  std::optional<Found> found;
  if (search) {
    auto f = found_by(conn, *search, limit);
    if (!f) return std::move(f).take_error();
    found = std::move(*f);
  }
  // ?1 today, ?2 the limit (-1: none), then the search's own.
  const auto params_with = [&](db::Params head) {
    if (found) head.insert(head.end(), found->params.begin(), found->params.end());
    return head;
  };
  if (!with_counts) return listed_invoices_json(conn, limit, with_businesses, found ? &*found : nullptr);
  std::string counts;
  if (with_status_counts) {
    auto counted = status_counts_json(conn);
    if (!counted) return std::move(counted).take_error();
    counts = std::move(*counted);
  }
  auto list = listed_invoices_json(conn, limit, with_businesses, found ? &*found : nullptr);
  if (!list) return list;
  auto credit_notes = db::query_count(conn, "SELECT COUNT(*) FROM credit_notes");
  if (!credit_notes) return std::move(credit_notes).take_error();
  shell::JsonText out;
  out.text.reserve(list->text.size() + counts.size() + 256);
  if (with_businesses) {
    // That answer is already an object: the counts join it.
    out.text.append(list->text, 0, list->text.size() - 1);
  } else {
    out.text += "{\"invoices\":";
    out.text += list->text;
  }
  if (with_status_counts) {
    out.text += ",\"counts\":";
    out.text += counts;
  }
  out.text += ",\"credited\":{";
  bool first = true;
  const int64_t listed = limit ? *limit : -1;
  const char* credited_sql = !found         ? kCreditedOfNewest
                             : found->listed ? kCreditedOfListed
                             : found->walk   ? kCreditedOfFoundWalk
                                             : kCreditedOfFound;
  auto credited = db::collect_rows(conn, credited_sql,
                                   found ? params_with({clock::today_local(), listed}) : db::Params{listed},
                                   [&](const db::Row& row) -> Status {
    auto id = row.text(0);
    if (!id) return std::move(id).take_error();
    auto sum = row.int64(1);
    if (!sum) return std::move(sum).take_error();
    if (!first) out.text += ',';
    first = false;
    json::write_string(out.text, *id);
    out.text += ':' + std::to_string(*sum);
    return ok_status();
  });
  if (!credited) return std::move(credited).take_error();
  out.text += "},\"credit_note_count\":" + std::to_string(*credit_notes);
  if (found) out.text += ",\"found\":" + std::to_string(found->kept);
  out.text += '}';
  return out;
}

Result<shell::JsonText> get_invoices_json(db::Connection& conn, std::optional<int32_t> limit, bool with_businesses) {
  return get_invoices_json(conn, limit, with_businesses, false, std::nullopt);
}

namespace {

Result<shell::JsonText> listed_invoices_json(db::Connection& conn, std::optional<int32_t> limit, bool with_businesses,
                                             const Found* found) {
  // The relations the listed invoices name, each once, in the order met.
  std::vector<std::string> named;
  std::unordered_set<std::string> seen;
  auto read = [&](const db::Row& row) {
    auto invoice = db::read_record_row<Invoice>(row);
    if (with_businesses && invoice && seen.insert(invoice->business_id).second) named.push_back(invoice->business_id);
    return invoice;
  };
  Result<shell::JsonText> invoices = shell::JsonText{};
  if (found) {
    db::Params params{clock::today_local(), int64_t{limit ? *limit : -1}};
    params.insert(params.end(), found->params.begin(), found->params.end());
    const std::string& sql = found->listed ? select_listed_invoices_sql()
                             : found->walk   ? select_found_invoices_walk_sql()
                                             : select_found_invoices_sql();
    invoices = rows_as_json(conn, sql, params,
                            read, limit ? static_cast<size_t>(*limit) * 480 + 2 : 0);
  } else if (limit) {
    invoices = rows_as_json(conn, select_newest_invoices_sql(), {clock::today_local(), int64_t{*limit}}, read,
                            static_cast<size_t>(*limit) * 480 + 2);
  } else {
    // The whole administration's invoices in one answer, its text reserved
    // for about as many bytes as they take.
    auto count = db::query_count(conn, "SELECT COUNT(*) FROM invoices");
    if (!count) return std::move(count).take_error();
    invoices = rows_as_json(conn, select_invoices_sql(), {clock::today_local()}, read, static_cast<size_t>(*count) * 480 + 2);
  }
  if (!invoices || !with_businesses) return invoices;
  auto businesses = businesses_json_of(conn, named);
  if (!businesses) return std::move(businesses).take_error();
  shell::JsonText out;
  out.text.reserve(invoices->text.size() + businesses->text.size() + 30);
  out.text += R"({"invoices":)";
  out.text += invoices->text;
  out.text += R"(,"businesses":)";
  out.text += businesses->text;
  out.text += '}';
  return out;
}

}  // namespace

Result<std::vector<InvoiceLine>> get_invoice_lines(db::Connection& conn, const std::string& invoice_id) {
  return db::select_lines<InvoiceLineKind>(conn, invoice_id);
}

Result<Invoice> create_invoice_with_lines(db::Connection& conn, const CreateInvoiceRequest& request) {
  if (auto s = check_amounts(&request.invoice, request.lines); !s) return std::move(s).take_error();
  // The totals are the lines' own, whatever the request says.
  std::vector<InvoiceLine> lines = request.lines;
  auto totals = checked_document_totals(lines);
  if (!totals) return std::move(totals).take_error();
  if (auto s = check_dates(request.invoice); !s) return std::move(s).take_error();
  if (!known_status(request.invoice.status)) return Error{unknown_status_text(request.invoice.status)};
  if (request.invoice.paid_at && !is_real_moment(*request.invoice.paid_at)) return Error{kPaidAtInvalidText};

  // The number is drawn in the transaction that stores it: no other
  // process can take the same one, and a refusal or a crash leaves no gap.
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  const Invoice& in = request.invoice;
  if (auto s = check_references(conn, in.company_id, in.business_id, in.contact_id); !s) {
    return std::move(s).take_error();
  }
  if (auto s = check_kor_rates(conn, in.company_id, lines); !s) return std::move(s).take_error();
  Invoice out = in;
  out.invoice_number = next_invoice_number(conn, document_year(out.invoice_date));
  out.id = clock::new_uuid();
  out.created_at = clock::now_rfc3339();
  out.subtotal = totals->subtotal;
  out.vat_total = totals->vat_total;
  out.total = totals->total;
  // Created sent or paid: stamped as the status change would stamp it.
  out.sent_at.reset();
  if (out.status == "sent") out.sent_at = out.created_at;
  if (out.status == "paid" && !out.paid_at) out.paid_at = out.created_at;

  auto inserted = db::execute(conn, kInsertInvoice,
                              {out.id, out.company_id, out.business_id, out.contact_id, out.invoice_number,
                               out.invoice_date, out.due_date, out.status, out.subtotal, out.vat_total, out.total,
                               out.paid_at, out.sent_at, out.notes, out.created_at});
  if (!inserted) return std::move(inserted).take_error();
  if (auto s = db::insert_lines<InvoiceLineKind>(conn, out.id, lines); !s) return std::move(s).take_error();
  // Created sent or paid: the database keeps the parties it printed
  // (printed_parties_triggers).
  if (auto c = tx->commit(); !c) return std::move(c).take_error();
  return out;
}

Result<Unit> update_invoice(db::Connection& conn, const Invoice& invoice,
                            const std::optional<std::vector<InvoiceLine>>& lines) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto stored = stored_invoice(conn, invoice.id);
  if (!stored) return std::move(stored).take_error();
  if (content_final(*stored)) return Error{kInvoiceSentOrPaidText};
  static const std::vector<InvoiceLine> kNoLines;
  if (auto s = check_amounts(&invoice, lines ? *lines : kNoLines); !s) return s;
  std::optional<std::vector<InvoiceLine>> new_lines = lines;
  if (new_lines) {
    if (auto totals = checked_document_totals(*new_lines); !totals) return std::move(totals).take_error();
  }
  if (auto s = check_dates(invoice); !s) return s;
  if (auto s = check_relation(conn, invoice.business_id); !s) return s;
  if (new_lines) {
    if (auto s = check_kor_rates_of(conn, invoice.id, *new_lines); !s) return s;
  }

  // A draft moved to another year takes the next free number of that year
  // and its old number is free again, unless the number has left the
  // program: then the draft keeps its year.
  auto stored_date = db::or_not_found(
      db::query_single_text(conn, "SELECT invoice_date FROM invoices WHERE id = ?", {invoice.id}), kInvoiceNotFoundText);
  if (!stored_date) return std::move(stored_date).take_error();
  if (document_year(*stored_date) != document_year(invoice.invoice_date)) {
    auto old_number = db::query_single_text(conn, "SELECT invoice_number FROM invoices WHERE id = ?", {invoice.id});
    if (!old_number) return std::move(old_number).take_error();
    auto left = db::number_has_left(conn, db::DocumentKind::Invoice, *old_number);
    if (!left) return std::move(left).take_error();
    if (*left) {
      return Error{db::number_keeps_its_year_text("Factuur", "factuur", *old_number, document_year(*stored_date),
                                                  document_year(invoice.invoice_date))};
    }
    const std::string number = next_invoice_number(conn, document_year(invoice.invoice_date));
    auto renumbered = db::execute(conn, "UPDATE invoices SET invoice_number = ? WHERE id = ?", {number, invoice.id});
    if (!renumbered) return std::move(renumbered).take_error();
  }

  auto updated = db::execute(conn, kUpdateInvoice,
                             {invoice.business_id, invoice.invoice_date, invoice.due_date, invoice.notes, invoice.id});
  if (!updated) return std::move(updated).take_error();
  if (new_lines) {
    if (auto s = db::replace_lines<InvoiceLineKind>(conn, invoice.id, *new_lines); !s) return s;
  }
  if (auto s = store_totals_of_lines(conn, invoice.id); !s) return s;
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<Unit> update_invoice_lines(db::Connection& conn, const std::string& invoice_id,
                                  const std::vector<InvoiceLine>& lines) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto stored = stored_invoice(conn, invoice_id);
  if (!stored) return std::move(stored).take_error();
  if (content_final(*stored)) return Error{kInvoiceLinesSentOrPaidText};
  if (auto s = check_amounts(nullptr, lines); !s) return s;
  std::vector<InvoiceLine> new_lines = lines;
  if (auto totals = checked_document_totals(new_lines); !totals) return std::move(totals).take_error();
  if (auto s = check_kor_rates_of(conn, invoice_id, new_lines); !s) return s;

  if (auto s = db::replace_lines<InvoiceLineKind>(conn, invoice_id, new_lines); !s) return s;
  if (auto s = store_totals_of_lines(conn, invoice_id); !s) return s;
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<OptText> invoice_issue_refusal(db::Connection& conn, const std::string& invoice_id) {
  auto stored = stored_invoice(conn, invoice_id);
  if (!stored) return std::move(stored).take_error();
  // An invoice issued already is history: its PDF states what it charged.
  if (stored->issued()) return OptText();
  auto company = db::or_not_found(
      db::query_single_text(conn, "SELECT company_id FROM invoices WHERE id = ?", {invoice_id}), kInvoiceNotFoundText);
  if (!company) return std::move(company).take_error();
  auto lines = db::select_lenient_lines<InvoiceLineKind>(conn, invoice_id);
  if (!lines) return std::move(lines).take_error();
  return kor_issue_refusal(conn, *company, *lines, "factuur");
}

Status check_invoice_issue(db::Connection& conn, const std::string& invoice_id) {
  auto refusal = invoice_issue_refusal(conn, invoice_id);
  if (!refusal) return std::move(refusal).take_error();
  if (*refusal) return Error{**refusal};
  return ok_status();
}

Result<Unit> update_invoice_status(db::Connection& conn, const std::string& invoice_id, const std::string& status,
                                   const std::optional<std::string>& payment_date) {
  if (!known_status(status)) return Error{unknown_status_text(status)};
  if (payment_date && status != "paid") return Error{kPaymentDateNotPaidText};
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto stored = stored_invoice(conn, invoice_id);
  if (!stored) return std::move(stored).take_error();
  if (stored->issued() && issued_rank(status) < std::max(issued_rank(stored->status), 1)) {
    return Error{kInvoiceStatusBackText};
  }
  // Issued now (sent, or straight to paid): under the KOR only at 0 %.
  if (!stored->issued() && issued_rank(status) > 0) {
    if (auto s = check_invoice_issue(conn, invoice_id); !s) return s;
  }
  Result<int64_t> changed = int64_t{0};
  if (status == "paid") {
    auto dated = db::or_not_found(
        db::query_single_text(conn, "SELECT invoice_date FROM invoices WHERE id = ?", {invoice_id}),
        kInvoiceNotFoundText);
    if (!dated) return std::move(dated).take_error();
    if (payment_date) {
      auto paid = payment_moment(*payment_date, *dated, kPaymentDateBeforeInvoiceText);
      if (!paid) return std::move(paid).take_error();
      // The day the user gives is the day it was paid, also when the
      // invoice is paid already: a payment booked on the wrong day is
      // corrected so (as an expense's is).
      changed = db::execute(conn, "UPDATE invoices SET status = ?, paid_at = ? WHERE id = ?",
                            {status, std::move(paid).value(), invoice_id});
    } else {
      // Without a day it is paid today (by the user's calendar), under the
      // same checks as a day given: never before the invoice's own date.
      const clock::TimePoint now = clock::now();
      if (is_calendar_date(*dated) && clock::format_date_local(now) < *dated) return Error{kPaidTodayBeforeInvoiceText};
      // Marked paid again without a day: the first moment stays.
      changed = db::execute(conn, "UPDATE invoices SET status = ?, paid_at = COALESCE(paid_at, ?) WHERE id = ?",
                            {status, clock::format_rfc3339(now), invoice_id});
    }
  } else if (status == "sent") {
    changed = db::execute(conn, "UPDATE invoices SET status = ?, sent_at = COALESCE(sent_at, ?) WHERE id = ?",
                          {status, clock::now_rfc3339(), invoice_id});
  } else {
    changed = db::execute(conn, "UPDATE invoices SET status = ? WHERE id = ?", {status, invoice_id});
  }
  if (!changed) return std::move(changed).take_error();
  // Issued now: the database keeps the parties it printed
  // (printed_parties_triggers); a copy made earlier stays.
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<Unit> delete_invoice(db::Connection& conn, const std::string& id) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto stored = stored_invoice(conn, id);
  if (!stored) return Error{kInvoiceNotFoundText};
  if (stored->issued()) {
    return Error{kInvoiceDeleteRefusedText};
  }
  auto credited = db::query_single_int64(conn, "SELECT COUNT(*) FROM credit_notes WHERE original_invoice_id = ?", {id});
  if (!credited) return std::move(credited).take_error();
  if (*credited != 0) return Error{kInvoiceHasCreditNotesText};

  auto unlinked = db::execute(conn, "UPDATE offertes SET invoice_id = NULL WHERE invoice_id = ?", {id});
  if (!unlinked) return std::move(unlinked).take_error();
  auto deleted = db::execute(conn, "DELETE FROM invoices WHERE id = ?", {id});
  if (!deleted) return std::move(deleted).take_error();
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<shell::JsonText> get_relation_invoices_json(db::Connection& conn, const std::string& business_id) {
  return rows_as_json(conn, select_invoices_of_relation_sql(), {clock::today_local(), business_id}, db::read_record_row<Invoice>);
}

Result<shell::JsonText> get_one_invoice_json(db::Connection& conn, const std::string& invoice_id) {
  return rows_as_json(conn, select_one_invoice_sql(), {clock::today_local(), invoice_id}, db::read_record_row<Invoice>);
}

void register_invoices_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_invoices",
             params(app_handle(), db_state(), db_read(), added_arg<int32_t>("limit"),
                    added_arg<bool>("withBusinesses"), added_arg<bool>("withCounts"),
                    added_arg<std::string>("businessId"), added_arg<std::string>("invoiceId"),
                    added_arg<std::string>("search"), added_arg<bool>("withStatusCounts")),
             [](App& app, DatabaseState& state, db::Connection& conn, std::optional<int32_t> limit,
                std::optional<bool> with_businesses, std::optional<bool> with_counts,
                const std::optional<std::string>& business_id, const std::optional<std::string>& invoice_id,
                const std::optional<std::string>& search, std::optional<bool> with_status_counts) {
               if (search && (invoice_id || business_id)) return Result<shell::JsonText>(Error{kSearchOfWholeListText});
               if (invoice_id) {
                 if (limit || with_businesses.value_or(false) || with_counts.value_or(false) || business_id) {
                   return Result<shell::JsonText>(Error{kOneInvoiceAloneText});
                 }
                 return get_one_invoice_json(conn, *invoice_id);
               }
               if (business_id) {
                 if (limit || with_businesses.value_or(false) || with_counts.value_or(false)) {
                   return Result<shell::JsonText>(Error{kRelationInvoicesAloneText});
                 }
                 return get_relation_invoices_json(conn, *business_id);
               }
               auto answer = get_invoices_json(conn, limit, with_businesses.value_or(false),
                                               with_counts.value_or(false), search, with_status_counts.value_or(true));
               // The list's newest page with its counts: its screen is open and
               // a search may follow. The read connections read the search's
               // index meanwhile, beside this answer, into the list each keeps.
               if (answer && limit && with_counts.value_or(false) && !search) {
                 if (ThreadPool* reads = app.read_thread()) {
                   // The invoices changed since this connection's list was
                   // read (by this program or another): every list is read
                   // again.
                   if (!invoice_search_list_holds(conn)) state.cool_readers();
                   reads->submit([&state, asking = &conn] {
                     state.warm_readers(
                         [](db::Connection& c, db::Connection* previous) {
                           (void)keep_invoice_search_list(c, previous);
                         },
                         asking);
                   });
                 }
               }
               return answer;
             });
  table.sync("get_invoice_lines", params(db_read(), arg<std::string>("invoiceId")),
             [](db::Connection& conn, const std::string& id) { return get_invoice_lines(conn, id); });
  table.sync("create_invoice_with_lines", params(db_conn(), arg<CreateInvoiceRequest>("request")),
             [](db::Connection& conn, const CreateInvoiceRequest& request) {
               return create_invoice_with_lines(conn, request);
             });
  table.sync("update_invoice",
             params(db_conn(), arg<Invoice>("invoice"), arg<std::optional<std::vector<InvoiceLine>>>("lines")),
             [](db::Connection& conn, const Invoice& invoice, const std::optional<std::vector<InvoiceLine>>& lines) {
               return update_invoice(conn, invoice, lines);
             });
  table.sync("update_invoice_lines",
             params(db_conn(), arg<std::string>("invoiceId"), arg<std::vector<InvoiceLine>>("lines")),
             [](db::Connection& conn, const std::string& id, const std::vector<InvoiceLine>& lines) {
               return update_invoice_lines(conn, id, lines);
             });
  table.sync("update_invoice_status",
             params(db_conn(), arg<std::string>("invoiceId"), arg<std::string>("status"),
                    arg<std::optional<std::string>>("paymentDate")),
             [](db::Connection& conn, const std::string& id, const std::string& status,
                const std::optional<std::string>& payment_date) {
               return update_invoice_status(conn, id, status, payment_date);
             });
  table.sync("delete_invoice", params(db_conn(), arg<std::string>("id")),
             [](db::Connection& conn, const std::string& id) { return delete_invoice(conn, id); });
}

}  // namespace brevaan
