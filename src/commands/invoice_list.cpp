// The invoice list and its search: the list's statements, the counts by
// standing, what a search keeps and how its first invoices are read, and
// the answers of get_invoices.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "commands/businesses.h"
#include "commands/invoice_search.h"
#include "commands/invoices.h"
#include "commands/invoices_queries.h"
#include "commands/json_rows.h"
#include "database/document_lines.h"
#include "database/invoice_standing.h"
#include "database/record_rows.h"
#include "database/rows.h"
#include "records/json.h"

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
    invoices = rows_as_json(conn, select_invoices_sql(), {clock::today_local()}, read,
                            static_cast<size_t>(*count) * 480 + 2, static_cast<size_t>(*count));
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

Result<shell::JsonText> get_relation_invoices_json(db::Connection& conn, const std::string& business_id) {
  return rows_as_json(conn, select_invoices_of_relation_sql(), {clock::today_local(), business_id}, db::read_record_row<Invoice>);
}

Result<shell::JsonText> get_one_invoice_json(db::Connection& conn, const std::string& invoice_id) {
  return rows_as_json(conn, select_one_invoice_sql(), {clock::today_local(), invoice_id}, db::read_record_row<Invoice>);
}

}  // namespace brevaan
