/*
 * Lists, creates, changes and deletes business records in SQLite, and finds the relation as
 * printed on a document. register_businesses_commands() ties command names to these functions.
 * Creating and updating take the database state and lock it themselves once the name has passed
 * its check; the other functions work on a connection handed to them. Names are trimmed by Unicode
 * white space before they are stored, which is what the small UTF-8 decoder is for.
 */
#include "commands/businesses.h"

#include <cstdint>
#include <optional>

#include "base/clock.h"
#include "commands/businesses_queries.h"
#include "commands/json_rows.h"
#include "database/record_rows.h"
#include "database/rows.h"
#include "database/sqlite.h"
#include "dispatch/command_table.h"
#include "pdf_data/queries.h"

namespace brevaan {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at `i` and its length in bytes; nothing for a
// byte sequence that is not well-formed UTF-8.
std::optional<char32_t> decode_at(std::string_view s, size_t i, size_t& len) {
  // Reads s[i] unchecked, so `i` must be below s.size(). The lead byte fixes the length and gives
  // the top bits: C2 A0 becomes (0x02 << 6) | 0x20 = 0xA0, a no-break space.
  const auto b0 = static_cast<unsigned char>(s[i]);
  char32_t c;
  if (b0 < 0x80) {
    len = 1;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07;
  } else {
    // A stray continuation byte, C0 or C1 (which could only start overlong forms), or F5 and up
    // (beyond U+10FFFF).
    return std::nullopt;
  }
  // A character cut off by the end of the text.
  if (i + len > s.size()) return std::nullopt;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  return c;
}

// Binding true to ?1 lists inactive businesses too; false leaves the active ones.
constexpr const char* kSelectBusinesses =
    "SELECT id, company_id, name, trade_name, legal_form, address, country, vat_number, kvk_number, website, "
    "email, phone, payment_term, is_customer, is_supplier, notes, is_active, created_at "
    "FROM businesses WHERE is_active = 1 OR ?1 ORDER BY name";

// The same list cut down to the ids of a JSON array.
constexpr const char* kSelectBusinessesOfIds =
    "SELECT id, company_id, name, trade_name, legal_form, address, country, vat_number, kvk_number, website, "
    "email, phone, payment_term, is_customer, is_supplier, notes, is_active, created_at "
    "FROM businesses WHERE is_active = 1 AND id IN (SELECT value FROM json_each(?1)) ORDER BY name";

// The placeholders are filled by position, so the column list here and the value list in
// create_business() must change together.
constexpr const char* kInsertBusiness =
    "INSERT INTO businesses (id, company_id, name, trade_name, legal_form, address, country, vat_number, "
    "kvk_number, website, email, phone, payment_term, is_customer, is_supplier, notes, is_active, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Leaves company_id, is_active and created_at alone, so an update can't change them whatever the
// caller sends. The id is bound last, for the WHERE.
constexpr const char* kUpdateBusiness =
    "UPDATE businesses SET name = ?, trade_name = ?, legal_form = ?, address = ?, country = ?, vat_number = ?, "
    "kvk_number = ?, website = ?, email = ?, phone = ?, payment_term = ?, is_customer = ?, is_supplier = ?, "
    "notes = ? WHERE id = ?";

}  // namespace

// Trims whole code points at both ends. Bytes that don't decode count as text: trimming stops
// there and they are kept. Text of nothing but white space comes back empty, which is how the
// callers notice a blank name.
std::string trim_white_space(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end) {
    size_t len = 0;
    auto c = decode_at(text, begin, len);
    if (!c || !is_white_space(*c)) break;
    begin += len;
  }
  while (end > begin) {
    // Backs up over at most three continuation bytes to the start of the last character. With
    // "Jan" and C2 A0, end is 5 and lead goes from 4 to 3; both bytes decode as one space and end
    // becomes 3.
    size_t lead = end - 1;
    while (lead > begin && end - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    size_t len = 0;
    auto c = decode_at(text, lead, len);
    // The character must reach exactly to `end`. For a space followed by a stray 0x80, the space
    // decodes with length 1 and falls one byte short, so nothing is cut.
    if (!c || lead + len != end || !is_white_space(*c)) break;
    end = lead;
  }
  return std::string(text.substr(begin, end - begin));
}

Result<std::vector<Business>> get_businesses(db::Connection& conn, bool include_inactive) {
  return db::collect_rows(conn, kSelectBusinesses, {include_inactive}, db::read_record_row<Business>);
}

// The ids travel as one JSON array in a single bound parameter, so the SQL text stays the same for
// any number of them. An empty list becomes "[]" and matches no row, a repeated id still gives one
// row, and inactive businesses drop out. The order is by name, not that of `ids`.
Result<shell::JsonText> businesses_json_of(db::Connection& conn, const std::vector<std::string>& ids) {
  std::string list = "[";
  for (const std::string& id : ids) {
    // The opening bracket is already there, so a length above 1 means an id has been written
    // before.
    if (list.size() > 1) list += ',';
    json::write_string(list, id);
  }
  list += ']';
  return rows_as_json(conn, kSelectBusinessesOfIds, {list}, db::read_record_row<Business>, ids.size() * 400 + 2);
}

Result<Business> create_business(DatabaseState& state, const Business& business) {
  // Checked before the lock is taken, so a blank name is refused without waiting for the database.
  std::string name = trim_white_space(business.name);
  if (name.empty()) return Error{kBusinessNameEmptyText};

  auto db = state.lock();
  if (!db) return std::move(db).take_error();

  // Works on a copy: an id or creation time sent by the caller is replaced, and the result shows
  // what was stored, trimmed name included.
  Business stored = business;
  stored.id = clock::new_uuid();
  stored.name = std::move(name);
  stored.created_at = clock::now_rfc3339();

  auto r = db::execute(db->connection(), kInsertBusiness,
                       {stored.id, stored.company_id, stored.name, stored.trade_name, stored.legal_form,
                        stored.address, stored.country, stored.vat_number, stored.kvk_number, stored.website,
                        stored.email, stored.phone, stored.payment_term, stored.is_customer, stored.is_supplier,
                        stored.notes, stored.is_active, stored.created_at});
  if (!r) return std::move(r).take_error();
  return stored;
}

Status update_business(DatabaseState& state, const Business& business) {
  std::string name = trim_white_space(business.name);
  if (name.empty()) return Error{kBusinessNameEmptyText};

  auto db = state.lock();
  if (!db) return std::move(db).take_error();

  // The values follow the order of kUpdateBusiness, with the trimmed name in place of the
  // caller's.
  auto r = db::execute(db->connection(), kUpdateBusiness,
                       {name, business.trade_name, business.legal_form, business.address, business.country,
                        business.vat_number, business.kvk_number, business.website, business.email,
                        business.phone, business.payment_term, business.is_customer, business.is_supplier,
                        business.notes, business.id});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

// Refuses while the usage count is above zero, so a business that is in use keeps its row.
Status delete_business(db::Connection& conn, const std::string& id) {
  // The guard keeps every other command out between the count and the delete.
  auto used = db::query_business_usage(conn, id);
  if (!used) return std::move(used).take_error();
  if (*used > 0) return Error{kBusinessInUseText};

  auto r = db::execute(conn, "DELETE FROM businesses WHERE id = ?", {id});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

// An empty optional means there is nothing to show: the document is in none of the three tables,
// its business row is gone, or apply_printed_parties() answers false. Other database failures come
// back as errors.
Result<std::optional<Business>> get_printed_relation(db::Connection& conn, const std::string& document_id) {
  auto business_id = db::query_single_row(
      conn,
      "SELECT business_id FROM invoices WHERE id = ?1 UNION ALL SELECT business_id FROM credit_notes WHERE id = ?1 "
      "UNION ALL SELECT business_id FROM offertes WHERE id = ?1 LIMIT 1",
      {document_id}, db::read_text_col0);
  // A missing row arrives as an error with a known text, so it must be told apart before the
  // general error check below, or an unknown document would fail the command.
  if (!business_id && business_id.error() == db::kNoRowText) return std::optional<Business>{};
  if (!business_id) return std::move(business_id).take_error();
  auto relation = db::query_business_row(conn, *business_id);
  if (!relation && relation.error() == db::kNoRowText) return std::optional<Business>{};
  if (!relation) return std::move(relation).take_error();
  // The call takes these two as well, but only the relation is used afterwards.
  Company company;
  OptText contact_name;
  auto printed = db::apply_printed_parties(conn, document_id, company, *relation, contact_name);
  if (!printed) return std::move(printed).take_error();
  if (!*printed) return std::optional<Business>{};
  return std::optional<Business>{std::move(relation).value()};
}

void register_businesses_commands(shell::CommandTable& table) {
  using namespace shell;
  // A caller that leaves out includeInactive gets the active businesses only.
  table.sync("get_businesses", params(db_read(), added_arg<bool>("includeInactive")),
             [](db::Connection& conn, std::optional<bool> include_inactive) {
               return get_businesses(conn, include_inactive.value_or(false));
             });
  table.sync("create_business", params(db_state(), arg<Business>("business")),
             [](DatabaseState& db, const Business& b) { return create_business(db, b); });
  table.sync("update_business", params(db_state(), arg<Business>("business")),
             [](DatabaseState& db, const Business& b) { return update_business(db, b); });
  table.sync("get_printed_relation", params(db_read(), arg<std::string>("documentId")),
             [](db::Connection& conn, const std::string& id) { return get_printed_relation(conn, id); });
  table.sync("delete_business", params(db_conn(), arg<std::string>("id")),
             [](db::Connection& conn, const std::string& id) { return delete_business(conn, id); });
}

}  // namespace brevaan
