// Relations: the client and supplier businesses of the company.
//
// A relation is listed while its is_active is 1; nothing ever switches it
// off. It is deleted outright, and only when no invoice, quote or expense
// refers to it; its contact persons go with it (cascading foreign key).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/state.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

namespace shell {
class CommandTable;
struct JsonText;
}

inline constexpr const char* kBusinessNameEmptyText = "Bedrijfsnaam mag niet leeg zijn.";
inline constexpr const char* kBusinessInUseText =
    "Dit bedrijf kan niet worden verwijderd omdat er nog facturen, offertes of uitgaven aan gekoppeld zijn.";

// `text` without the Unicode white space (White_Space property) at both ends;
// inner white space stays. The text is taken as UTF-8.
std::string trim_white_space(std::string_view text);

// Every active relation, ordered by name (byte order); with
// `include_inactive` the switched-off ones too (the VAT return needs every
// relation that has documents).
Result<std::vector<Business>> get_businesses(db::Connection& conn, bool include_inactive = false);
// The active relations among `ids` as a JSON array, in the order of
// get_businesses: the part of that list a handful of documents name.
Result<shell::JsonText> businesses_json_of(db::Connection& conn, const std::vector<std::string>& ids);
// The relation as the sent invoice, credit note or quote `document_id`
// printed it: today's record with the fields it printed then. Absent for a
// document that printed none yet (a draft) and for one that is not stored.
Result<std::optional<Business>> get_printed_relation(db::Connection& conn, const std::string& document_id);
// Stores the relation under a new identifier and creation moment, the name
// trimmed; answers the record as stored.
Result<Business> create_business(DatabaseState& state, const Business& business);
// Rewrites the editable fields of the relation `business.id` (an absent
// optional field clears the column); company_id, is_active and created_at
// stay as they were.
Status update_business(DatabaseState& state, const Business& business);
// Deletes the relation unless an invoice, quote or expense refers to it.
Status delete_business(db::Connection& conn, const std::string& id);

void register_businesses_commands(shell::CommandTable& table);

}  // namespace brevaan
