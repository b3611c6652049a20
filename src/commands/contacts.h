// Contact persons of a relation.
//
// At most one contact of a relation carries the primary mark, as far as
// these commands keep it: writing a contact as primary takes the mark off the
// relation's other contacts in the same transaction. A contact is deleted
// only when no invoice or quote names it.
#pragma once

#include <string>
#include <vector>

#include "database/state.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

namespace shell {
class CommandTable;
}

inline constexpr const char* kFirstNameEmptyText = "Voornaam mag niet leeg zijn.";
inline constexpr const char* kLastNameEmptyText = "Achternaam mag niet leeg zijn.";
inline constexpr const char* kContactInUseText =
    "Dit contact kan niet worden verwijderd omdat er nog facturen of offertes aan gekoppeld zijn.";

// The relation's contacts: the primary first, then by last and first name.
Result<std::vector<BusinessContact>> get_business_contacts(db::Connection& conn, const std::string& business_id);
// Stores the contact under a new identifier and creation moment, the first
// and last name trimmed; answers the record as stored.
Result<BusinessContact> create_business_contact(DatabaseState& state, const BusinessContact& contact);
// Rewrites the contact's fields (an absent optional field clears the column);
// business_id and created_at are never written. Answers the received record
// with its names trimmed.
Result<BusinessContact> update_business_contact(DatabaseState& state, const BusinessContact& contact);
// Deletes the contact unless an invoice or quote names it.
Status delete_business_contact(db::Connection& conn, const std::string& id);

void register_contacts_commands(shell::CommandTable& table);

}  // namespace brevaan
