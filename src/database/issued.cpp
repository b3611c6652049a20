/*
 * Decides when a document counts as issued, keeps a copy of the parties it printed, and tracks
 * which numbers have left the program. One list of columns, kPartyColumns, drives the copying
 * INSERT, its triggers and the read back, while issued_sql gives the condition on which the
 * triggers fire. A number passes through reserve_number before its writing and
 * settle_reserved_number after it, and number_has_left sees both the reservation and the release.
 * What must last is held in the database: printed_parties, pending_releases and released_numbers.
 */
#include "database/issued.h"

#include <optional>

#include "base/clock.h"
#include "database/rows.h"

namespace brevaan::db {

namespace {

// What each kind is stored as: its table, its word in released_numbers and
// the columns whose change can issue it.
struct KindRoom {
  const char* table;
  const char* word;
  // Goes into the update trigger's AFTER UPDATE OF list, so it must name every column that
  // issued_sql tests for the kind; a change to a column left out would issue the document without
  // a copy being made.
  const char* issuing_columns;
};

const KindRoom& room_of(DocumentKind kind) {
  // The rows stand in the order of DocumentKind, whose value is the index below; a new kind needs
  // its row at the same place.
  static const KindRoom rooms[] = {{"invoices", "invoice", "status, sent_at, paid_at"},
                                   {"credit_notes", "credit_note", "status, sent_at"},
                                   {"offertes", "offerte", "status"}};
  return rooms[static_cast<int>(kind)];
}

constexpr DocumentKind kKinds[] = {DocumentKind::Invoice, DocumentKind::CreditNote, DocumentKind::Offerte};

// ---- The copy's descriptor: each column of printed_parties, the value it
// takes at sending (c the company, b the relation, p the contact person of
// the document) and the field it is read back into.

struct Parties {
  Company company;
  Business business;
  PrintedContact contact;
};

// A required text of the copy: when it cannot be read, today's value stays;
// likewise a required number.
void take(const Row& row, int i, std::string& out) {
  if (OptText v = row.lenient_text(i)) out = std::move(*v);
}
void take(const Row& row, int i, int32_t& out) {
  if (auto v = row.lenient_int32(i)) out = *v;
}
// Optional fields are overwritten even when the copy has none: a phone number absent at sending
// must stay absent, not turn into today's.
void take(const Row& row, int i, OptText& out) { out = row.lenient_text(i); }
void take(const Row& row, int i, std::optional<int32_t>& out) { out = row.lenient_int32(i); }
void take(const Row& row, int i, bool& out) { out = row.lenient_bool(i); }

// Both member pointers are template arguments, so each column gets a plain function of its own
// that fits the `read` pointer of PartyColumn. The member's type picks the overload of take.
template <auto Part, auto Member>
void read_into(const Row& row, int i, Parties& p) {
  take(row, i, (p.*Part).*Member);
}

struct PartyColumn {
  const char* column;
  const char* source;
  void (*read)(const Row&, int, Parties&);
};

// BREVAAN_PARTY(company, c, name, Company) gives the column "company_name", the source "c.name"
// and a reader into Parties::company.name. The field must therefore be called the same in the
// record and in the source table.
#define BREVAAN_PARTY(part, alias, field, Record) \
  PartyColumn { #part "_" #field, #alias "." #field, read_into<&Parties::part, &Record::field> }

// The order here is that of the INSERT's columns, of its SELECT and of the read by position, so
// the three cannot drift apart. A new entry also needs its column in printed_parties.
const PartyColumn kPartyColumns[] = {
    BREVAAN_PARTY(company, c, name, Company),
    BREVAAN_PARTY(company, c, trade_name, Company),
    BREVAAN_PARTY(company, c, legal_form, Company),
    BREVAAN_PARTY(company, c, address, Company),
    BREVAAN_PARTY(company, c, country, Company),
    BREVAAN_PARTY(company, c, kvk_number, Company),
    BREVAAN_PARTY(company, c, vat_number, Company),
    BREVAAN_PARTY(company, c, iban, Company),
    BREVAAN_PARTY(company, c, bic, Company),
    BREVAAN_PARTY(company, c, default_payment_term, Company),
    BREVAAN_PARTY(company, c, is_kor, Company),
    BREVAAN_PARTY(company, c, email, Company),
    BREVAAN_PARTY(company, c, phone, Company),
    BREVAAN_PARTY(company, c, date_format, Company),
    BREVAAN_PARTY(company, c, currency, Company),
    BREVAAN_PARTY(company, c, currency_symbol, Company),
    BREVAAN_PARTY(company, c, decimal_separator, Company),
    BREVAAN_PARTY(company, c, thousands_separator, Company),
    BREVAAN_PARTY(business, b, name, Business),
    BREVAAN_PARTY(business, b, trade_name, Business),
    BREVAAN_PARTY(business, b, legal_form, Business),
    BREVAAN_PARTY(business, b, address, Business),
    BREVAAN_PARTY(business, b, country, Business),
    BREVAAN_PARTY(business, b, vat_number, Business),
    BREVAAN_PARTY(business, b, kvk_number, Business),
    BREVAAN_PARTY(business, b, website, Business),
    BREVAAN_PARTY(business, b, email, Business),
    BREVAAN_PARTY(business, b, phone, Business),
    BREVAAN_PARTY(business, b, payment_term, Business),
    BREVAAN_PARTY(contact, p, first_name, PrintedContact),
    BREVAAN_PARTY(contact, p, middle_name, PrintedContact),
    BREVAAN_PARTY(contact, p, last_name, PrintedContact),
};
#undef BREVAAN_PARTY

// The copy's columns, or the values they take, joined by ", ".
std::string party_list(const char* PartyColumn::*which) {
  std::string out;
  for (const PartyColumn& c : kPartyColumns) {
    if (!out.empty()) out += ", ";
    // `which` picks the column names or the source expressions; as both lists walk the same array,
    // the nth name always belongs to the nth value.
    out += c.*which;
  }
  return out;
}

// The copy of the parties of the rows `d` of the kind's table that `where`
// keeps, a row that has one already left as it is.
std::string copy_parties_sql(DocumentKind kind, std::string_view where) {
  static const std::string columns = party_list(&PartyColumn::column);
  static const std::string sources = party_list(&PartyColumn::source);
  // The inner joins leave a document without a copy, and without an error, when its company or
  // relation row is missing. The LEFT JOIN lets one without a contact person through, its three
  // name columns NULL.
  std::string sql = "INSERT OR IGNORE INTO printed_parties (document_id, " + columns + ") SELECT d.id, " + sources +
                    " FROM " + room_of(kind).table +
                    " d JOIN companies c ON c.id = d.company_id JOIN businesses b ON b.id = d.business_id "
                    "LEFT JOIN business_contacts p ON p.id = d.contact_id WHERE ";
  sql += where;
  return sql;
}

}  // namespace

std::string issued_sql(DocumentKind kind, std::string_view alias) {
  // The dot is added here, so callers pass the bare alias. The conditions below carry outer
  // parentheses because the update trigger puts NOT in front of them and AND around them.
  const std::string a = std::string(alias) + ".";
  switch (kind) {
    case DocumentKind::Invoice:
      return "(" + a + "sent_at IS NOT NULL OR " + a + "paid_at IS NOT NULL OR " + a +
             "status IN ('sent', 'paid', 'overdue'))";
    case DocumentKind::CreditNote: return "(" + a + "sent_at IS NOT NULL OR " + a + "status = 'sent')";
    case DocumentKind::Offerte: return "(" + a + "status <> 'concept')";
  }
  return "0";
}

// Repeats the invoice case of issued_sql for values already read; the two must change together, or
// the program and the triggers would disagree on what is issued.
bool invoice_issued(std::string_view stored_status, bool sent_or_paid_moment) {
  return sent_or_paid_moment || stored_status == "sent" || stored_status == "paid" || stored_status == "overdue";
}

bool invoice_content_final(std::string_view stored_status, bool sent_or_paid_moment) {
  return sent_or_paid_moment || stored_status == "sent" || stored_status == "paid";
}

Status store_printed_parties(Connection& conn, DocumentKind kind, const std::string& document_id) {
  // Built once and indexed by the kind's value, so the order must be that of DocumentKind.
  static const std::string by_kind[] = {copy_parties_sql(DocumentKind::Invoice, "d.id = ?1"),
                                        copy_parties_sql(DocumentKind::CreditNote, "d.id = ?1"),
                                        copy_parties_sql(DocumentKind::Offerte, "d.id = ?1")};
  // Success does not mean that a row was added: a document that has its copy, or an unknown id,
  // changes nothing. Whether the document is issued is not tested here either; that is up to the
  // caller.
  auto r = execute(conn, by_kind[static_cast<int>(kind)], {document_id});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

std::vector<std::string> printed_parties_of_sent_documents() {
  std::vector<std::string> out;
  // The condition is written on "d", the alias copy_parties_sql gives the document's table. These
  // statements take no parameters and can be run again, since existing copies are kept.
  for (DocumentKind kind : kKinds) out.push_back(copy_parties_sql(kind, issued_sql(kind, "d")));
  return out;
}

std::vector<std::string> printed_parties_triggers() {
  std::vector<std::string> out;
  for (DocumentKind kind : kKinds) {
    const std::string table = room_of(kind).table;
    // A statement in a trigger's body must end in a semicolon, which copy_parties_sql leaves out.
    const std::string copy = copy_parties_sql(kind, "d.id = NEW.id") + ";";
    // Covers a document inserted as already issued. Because of IF NOT EXISTS, a trigger already in
    // the database keeps its old body: after a change to the columns it must be dropped before the
    // new text takes effect.
    out.push_back("CREATE TRIGGER IF NOT EXISTS printed_parties_" + table + "_insert AFTER INSERT ON " + table +
                  " WHEN " + issued_sql(kind, "NEW") + " BEGIN " + copy + " END");
    // Fires only on the step from not issued to issued: a draft invoice set to "sent" gets its
    // copy, while "sent" to "paid" does nothing, as OLD was issued already.
    out.push_back("CREATE TRIGGER IF NOT EXISTS printed_parties_" + table + "_update AFTER UPDATE OF " +
                  room_of(kind).issuing_columns + " ON " + table + " WHEN " + issued_sql(kind, "NEW") + " AND NOT " +
                  issued_sql(kind, "OLD") + " BEGIN " + copy + " END");
  }
  return out;
}

Result<bool> read_printed_parties(Connection& conn, const std::string& document_id, Company& company,
                                  Business& business, std::optional<PrintedContact>& contact) {
  static const std::string sql =
      "SELECT " + party_list(&PartyColumn::column) + " FROM printed_parties WHERE document_id = ?";
  // The read fills this working copy, so that a failure halfway leaves the caller's records
  // untouched. It starts from today's values, which is what take falls back on for required
  // fields, while the contact starts empty.
  Parties p{company, business, {}};
  auto read = query_single_row(conn, sql, {document_id}, [&p](const Row& row) -> Result<bool> {
    int i = 0;
    for (const PartyColumn& c : kPartyColumns) c.read(row, i++, p);
    return true;
  });
  // A missing row is reported as an error with this text, so it must be told apart before the
  // general error return; here it only means that there is no copy.
  if (!read && read.error() == kNoRowText) return false;
  if (!read) return std::move(read).take_error();
  company = std::move(p.company);
  business = std::move(p.business);
  // The contact is set even when all three names in the copy are absent, so one read from today's
  // records never shows through.
  contact = std::move(p.contact);
  return true;
}

Status release_number(Connection& conn, DocumentKind kind, const std::string& number) {
  // A number already recorded keeps the moment of its first release.
  auto r = execute(conn, "INSERT OR IGNORE INTO released_numbers (kind, number, released_at) VALUES (?, ?, ?)",
                   {std::string(room_of(kind).word), number, clock::now_rfc3339()});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

Status reserve_number(Connection& conn, DocumentKind kind, const std::string& number) {
  // `writers` counts the writings under way: the first inserts 1, a second one of the same number
  // makes it 2. started_at stays that of the first.
  auto r = execute(conn,
                   "INSERT INTO pending_releases (kind, number, writers, started_at) VALUES (?1, ?2, 1, ?3) "
                   "ON CONFLICT(kind, number) DO UPDATE SET writers = writers + 1",
                   {std::string(room_of(kind).word), number, clock::now_rfc3339()});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

Status settle_reserved_number(Connection& conn, DocumentKind kind, const std::string& number, bool written) {
  const std::string word = room_of(kind).word;
  // The steps of settling are committed together, so no other connection sees a count lowered to 0
  // whose row is still there and would make the number look taken.
  auto tx = Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  if (written) {
    // Released now; a reservation left by any other writing of it (one still
    // under way, one a crash cut short) has nothing left to keep.
    if (auto s = release_number(conn, kind, number); !s) return s;
    auto gone = execute(conn, "DELETE FROM pending_releases WHERE kind = ? AND number = ?", {word, number});
    if (!gone) return std::move(gone).take_error();
  } else {
    // With two writings under way, the first failure takes 2 to 1 and the row stays; the second
    // takes it to 0 and the next statement removes it. If another writing has succeeded meanwhile,
    // the row is gone and both statements match nothing, while the release stands.
    auto less = execute(conn, "UPDATE pending_releases SET writers = writers - 1 WHERE kind = ? AND number = ?",
                        {word, number});
    if (!less) return std::move(less).take_error();
    auto gone =
        execute(conn, "DELETE FROM pending_releases WHERE kind = ? AND number = ? AND writers <= 0", {word, number});
    if (!gone) return std::move(gone).take_error();
  }
  return tx->commit();
}

Result<bool> number_released(Connection& conn, DocumentKind kind, const std::string& number) {
  // EXISTS always yields one row holding 0 or 1, so an unknown number reads as false rather than
  // as a missing row.
  auto n = query_single_int64(conn, "SELECT EXISTS (SELECT 1 FROM released_numbers WHERE kind = ? AND number = ?)",
                              {std::string(room_of(kind).word), number});
  if (!n) return std::move(n).take_error();
  return *n != 0;
}

Result<bool> number_has_left(Connection& conn, DocumentKind kind, const std::string& number) {
  // ?1 and ?2 each serve both subqueries, so two values are enough. free_sequence asks this for
  // each candidate number, which is how a reserved number is passed over before its writing has
  // ended.
  auto n = query_single_int64(conn,
                              "SELECT EXISTS (SELECT 1 FROM released_numbers WHERE kind = ?1 AND number = ?2) "
                              "OR EXISTS (SELECT 1 FROM pending_releases WHERE kind = ?1 AND number = ?2)",
                              {std::string(room_of(kind).word), number});
  if (!n) return std::move(n).take_error();
  return *n != 0;
}

std::string number_keeps_its_year_text(const char* noun, const char* lower_noun, const std::string& number,
                                       std::string_view date_year, std::string_view new_year, bool mailable) {
  // The year the number carries ("INV-2026-0014"), else that of the date.
  std::string_view year = date_year;
  // In "INV-2026-0014" the first dash is at 3 and the next must be at 8, with the year between
  // them. The length test comes first so that dash + 5 lies within the text.
  if (size_t dash = number.find('-'); dash != std::string::npos && number.size() >= dash + 6 &&
                                      number[dash + 5] == '-') {
    // The view is taken on `number` itself, which outlives its use; std::string::substr would
    // return a temporary and leave `year` pointing at freed text.
    std::string_view digits = std::string_view(number).substr(dash + 1, 4);
    bool all = true;
    for (char c : digits) all = all && c >= '0' && c <= '9';
    if (all) year = digits;
  }
  const char* left = mailable ? " is al als PDF of per e-mail verstuurd" : " is al als PDF verstuurd";
  return std::string(noun) + " " + number + left + "; het nummer blijft bij " + std::string(year) +
         ". Maak een nieuwe " + lower_noun + " in " + std::string(new_year) + ".";
}

}  // namespace brevaan::db
