#include "commands/contacts.h"

#include <optional>

#include "base/clock.h"
#include "commands/businesses.h"
#include "commands/contacts_queries.h"
#include "database/record_rows.h"
#include "database/rows.h"
#include "database/sqlite.h"
#include "dispatch/command_table.h"

namespace brevaan {

namespace {

constexpr const char* kSelectContacts =
    "SELECT id, business_id, gender, first_name, middle_name, last_name, role, email, phone, is_primary, "
    "receives_invoices, notes, created_at FROM business_contacts WHERE business_id = ? "
    "ORDER BY is_primary DESC, last_name, first_name";

constexpr const char* kInsertContact =
    "INSERT INTO business_contacts (id, business_id, gender, first_name, middle_name, last_name, role, email, "
    "phone, is_primary, receives_invoices, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr const char* kUpdateContact =
    "UPDATE business_contacts SET gender = ?, first_name = ?, middle_name = ?, last_name = ?, role = ?, "
    "email = ?, phone = ?, is_primary = ?, receives_invoices = ?, notes = ? WHERE id = ?";

constexpr const char* kClearPrimaries = "UPDATE business_contacts SET is_primary = 0 WHERE business_id = ?";
// The other contacts of the relation the contact is stored under (never the
// one a caller names: business_id is not written by an update).
constexpr const char* kClearOtherPrimaries =
    "UPDATE business_contacts SET is_primary = 0 "
    "WHERE business_id = (SELECT business_id FROM business_contacts WHERE id = ?1) AND id != ?1";

// The contact with its first and last name trimmed, or the text of the
// first name that is empty after trimming.
Result<BusinessContact> with_trimmed_names(const BusinessContact& contact) {
  BusinessContact c = contact;
  c.first_name = trim_white_space(contact.first_name);
  if (c.first_name.empty()) return Error{kFirstNameEmptyText};
  c.last_name = trim_white_space(contact.last_name);
  if (c.last_name.empty()) return Error{kLastNameEmptyText};
  return c;
}

// Runs `write`; for a primary contact, first takes the mark off the others
// (`clear` with `clear_params`), both in one transaction so that a failing
// write leaves the other contacts' marks as they were.
template <class Write>
Status write_contact(db::Connection& conn, bool is_primary, const char* clear, const db::Params& clear_params,
                     Write&& write) {
  if (!is_primary) return write();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  if (auto r = db::execute(conn, clear, clear_params); !r) return std::move(r).take_error();
  if (auto w = write(); !w) return w;
  return tx->commit();
}

// The names are checked before the database is locked (a missing database
// does not hide an empty name); then `store(conn, contact)` writes the
// trimmed contact, and the contact as stored is the answer.
template <class Store>
Result<BusinessContact> store_contact(DatabaseState& state, const BusinessContact& contact, Store&& store) {
  auto trimmed = with_trimmed_names(contact);
  if (!trimmed) return std::move(trimmed).take_error();
  BusinessContact c = std::move(trimmed).value();

  auto db = state.lock();
  if (!db) return std::move(db).take_error();
  if (auto s = store(db->connection(), c); !s) return std::move(s).take_error();
  return c;
}

}  // namespace

Result<std::vector<BusinessContact>> get_business_contacts(db::Connection& conn, const std::string& business_id) {
  return db::collect_rows(conn, kSelectContacts, {business_id}, db::read_record_row<BusinessContact>);
}

Result<BusinessContact> create_business_contact(DatabaseState& state, const BusinessContact& contact) {
  return store_contact(state, contact, [](db::Connection& conn, BusinessContact& c) -> Status {
    c.id = clock::new_uuid();
    c.created_at = clock::now_rfc3339();
    return write_contact(conn, c.is_primary, kClearPrimaries, {c.business_id}, [&]() -> Status {
      auto r = db::execute(conn, kInsertContact,
                           {c.id, c.business_id, c.gender, c.first_name, c.middle_name, c.last_name, c.role,
                            c.email, c.phone, c.is_primary, c.receives_invoices, c.notes, c.created_at});
      if (!r) return std::move(r).take_error();
      return ok_status();
    });
  });
}

Result<BusinessContact> update_business_contact(DatabaseState& state, const BusinessContact& contact) {
  return store_contact(state, contact, [](db::Connection& conn, BusinessContact& c) -> Status {
    return write_contact(conn, c.is_primary, kClearOtherPrimaries, {c.id}, [&]() -> Status {
      auto r = db::execute(conn, kUpdateContact,
                           {c.gender, c.first_name, c.middle_name, c.last_name, c.role, c.email, c.phone,
                            c.is_primary, c.receives_invoices, c.notes, c.id});
      if (!r) return std::move(r).take_error();
      return ok_status();
    });
  });
}

Status delete_business_contact(db::Connection& conn, const std::string& id) {
  auto used = db::query_contact_usage(conn, id);
  if (!used) return std::move(used).take_error();
  if (*used > 0) return Error{kContactInUseText};

  auto r = db::execute(conn, "DELETE FROM business_contacts WHERE id = ?", {id});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

void register_contacts_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_business_contacts", params(db_read(), arg<std::string>("businessId")),
             [](db::Connection& conn, const std::string& business_id) { return get_business_contacts(conn, business_id); });
  table.sync("create_business_contact", params(db_state(), arg<BusinessContact>("contact")),
             [](DatabaseState& db, const BusinessContact& c) { return create_business_contact(db, c); });
  table.sync("update_business_contact", params(db_state(), arg<BusinessContact>("contact")),
             [](DatabaseState& db, const BusinessContact& c) { return update_business_contact(db, c); });
  table.sync("delete_business_contact", params(db_conn(), arg<std::string>("id")),
             [](db::Connection& conn, const std::string& id) { return delete_business_contact(conn, id); });
}

}  // namespace brevaan
