// Quotes ("offertes"): their reading, the status model with the derived
// status "verlopen", archiving, deleting, the default introduction and
// closing texts (offertes.cpp); creating, rewriting, duplicating and
// converting a quote into an invoice are offerte_writes.h, which comes with
// this header.
//
// Stored statuses: "concept", "verstuurd", "geaccepteerd", "afgewezen". A
// "verstuurd" quote whose valid_until lies before today's local date reads as
// "verlopen"; that word is never stored. Every status change, archiving,
// bringing back and conversion leaves a row in offerte_events.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/document_common.h"
#include "commands/offerte_writes.h"
#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

namespace shell {
class CommandTable;
}

inline constexpr const char* kOfferteNotFoundText = "Offerte niet gevonden.";
inline constexpr const char* kOfferteNotFoundOrArchivedText = "Offerte niet gevonden of al gearchiveerd.";
inline constexpr const char* kOfferteNotFoundOrNotArchivedText = "Offerte niet gevonden of niet gearchiveerd.";
inline constexpr const char* kOfferteDeleteRefusedText =
    "Alleen concept-, afgewezen- en verlopen offertes kunnen worden verwijderd.";
inline constexpr const char* kNoOfferteLinesText = "Minimaal één offerteregel is verplicht.";
inline constexpr const char* kOfferteNotConceptText = "Alleen concept-offertes kunnen worden bewerkt.";
inline constexpr const char* kOfferteNotAcceptedText =
    "Alleen geaccepteerde offertes kunnen worden omgezet naar een factuur.";
inline constexpr const char* kOfferteAlreadyConvertedText = "Deze offerte is al omgezet naar een factuur.";

// Whether the quote may leave the program (be sent or exported): not while
// it is a concept that charges VAT and its company is under the KOR
// (kor_issue_text names the line). A quote sent already is history.
Status check_offerte_issue(db::Connection& conn, const std::string& offerte_id);
// What the editor says of a quote in any status: the refusal its sending,
// export (in concept) or conversion meets under the KOR, or nothing.
Result<OptText> offerte_issue_refusal(db::Connection& conn, const std::string& offerte_id);

// The effective status of a stored status and valid_until, by today's local date.
std::string effective_offerte_status(const std::string& status, const std::string& valid_until);

// ---- Reading, status, archive, delete, defaults (offertes.cpp).

Result<std::vector<Offerte>> get_offertes(db::Connection& conn);
Result<Offerte> get_offerte(db::Connection& conn, const std::string& offerte_id);
Result<std::vector<OfferteLine>> get_offerte_lines(db::Connection& conn, const std::string& offerte_id);
Result<Unit> update_offerte_status(db::Connection& conn, const std::string& offerte_id, const std::string& new_status);
Result<Unit> archive_offerte(db::Connection& conn, const std::string& offerte_id);
Result<Unit> unarchive_offerte(db::Connection& conn, const std::string& offerte_id);
Result<Unit> delete_offerte(db::Connection& conn, const std::string& offerte_id);
Result<OfferteDefaults> get_offerte_defaults(db::Connection& conn);
Result<Unit> update_offerte_defaults(db::Connection& conn, const OptText& intro_text, const OptText& outro_text);
// The quote that was converted into the invoice; nothing when none was.
Result<std::optional<OfferteForInvoice>> get_offerte_for_invoice(db::Connection& conn, const std::string& invoice_id);
Result<OfferteDashboardStats> get_offerte_dashboard_stats(db::Connection& conn);

void register_offertes_commands(shell::CommandTable& table);

}  // namespace brevaan
