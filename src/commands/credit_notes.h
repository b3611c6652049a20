// Credit notes: each corrects one issued invoice with lines of its own. The
// core recomputes every line total and the document totals, checks the lines,
// the date against the invoice's date and the credit limit (all credit notes
// of an invoice, drafts included, never above its total), and numbers each
// new one from a counter per company and year (the year of its own date),
// drawn in the transaction that stores it. A credit note that is or ever was
// sent (its sent_at decides) is never changed or deleted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.h"
#include "dispatch/command_table.h"
#include "records/line_totals.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

namespace shell {
class CommandTable;
}

inline constexpr const char* kCreditNoteNotFoundText = "Creditnota niet gevonden.";
inline constexpr const char* kOriginalInvoiceNotFoundText = "Oorspronkelijke factuur niet gevonden.";
inline constexpr const char* kInvoiceNotCreditableText =
    "Alleen verzonden, betaalde of verlopen facturen kunnen worden gecrediteerd.";
inline constexpr const char* kNoCreditNoteLinesText = "Minimaal één regel is verplicht.";
inline constexpr const char* kLineWithoutDescriptionText = "Elke regel moet een omschrijving hebben.";
inline constexpr const char* kLinePriceText = "Elke regel moet een prijs groter dan 0 hebben.";
inline constexpr const char* kSentCreditNoteText = "Een verzonden creditnota kan niet meer worden bewerkt.";
inline constexpr const char* kSentCreditNoteLinesText =
    "De regels van een verzonden creditnota kunnen niet meer worden bewerkt.";
inline constexpr const char* kCreditNoteStatusBackText =
    "Een verzonden creditnota blijft verzonden en kan niet terug naar concept. Wat niet klopt, corrigeer je met "
    "een nieuwe creditnota of factuur.";
inline constexpr const char* kCreditNoteDeleteRefusedText = "Alleen concept-creditnota's kunnen worden verwijderd.";

// Every credit note, the latest date first.
Result<std::vector<CreditNote>> get_credit_notes(db::Connection& conn);
// The command's answer: that list (with `limit`, its first `limit`), written
// row by row; with `with_invoice_numbers`, the object {"credit_notes": the
// list, "invoice_numbers": {invoice id: its number}} of every invoice a listed
// credit note credits, so the credit-note list can show them without reading
// every invoice.
inline constexpr const char* kNegativeCreditNoteLimitText = "Het aantal creditnota's kan niet negatief zijn.";
Result<shell::JsonText> get_credit_notes_json(db::Connection& conn, std::optional<int32_t> limit = std::nullopt,
                                              bool with_invoice_numbers = false);
// One relation's credit notes, the list command's rows for `businessId`: the
// relation's page needs no other. Asked alone, without a limit or numbers.
inline constexpr const char* kRelationCreditNotesAloneText =
    "De creditnota's van een relatie worden zonder aantal of factuurnummers opgevraagd.";
Result<shell::JsonText> get_relation_credit_notes_json(db::Connection& conn, const std::string& business_id);
// The credit notes of one invoice, the list command's rows for `invoiceId`:
// an editor needs what is credited on its invoice, not every credit note.
// Asked alone, without a limit, numbers or relation.
inline constexpr const char* kInvoiceCreditNotesAloneText =
    "De creditnota's van een factuur worden zonder aantal, factuurnummers of relatie opgevraagd.";
Result<shell::JsonText> get_invoice_credit_notes_json(db::Connection& conn, const std::string& invoice_id);
// One credit note's lines in the order they were written.
Result<std::vector<CreditNoteLine>> get_credit_note_lines(db::Connection& conn, const std::string& credit_note_id);

// A new draft credit note against a sent, paid or overdue invoice, numbered
// CN-<year of its date>-NNNN; answers it as stored.
Result<CreditNote> create_credit_note_with_lines(db::Connection& conn, const CreateCreditNoteRequest& request);
// Date and notes of a draft. Dated in another year, it takes the next
// number of that year; when its number has left the program it keeps its
// year (db::number_keeps_its_year_text).
Result<Unit> update_credit_note(db::Connection& conn, const UpdateCreditNoteRequest& request);
// Replaces the lines of a draft and stores its recomputed totals.
Result<Unit> update_credit_note_lines(db::Connection& conn, const std::string& credit_note_id,
                                      const std::vector<CreditNoteLine>& lines);
// The refusal saving this content would meet, without writing anything: a
// new credit note on `invoice_id` (as create_credit_note_with_lines checks
// it), or the draft `credit_note_id` given this date and these lines (as
// update_credit_note and then update_credit_note_lines check them). Fails
// with that refusal; answers nothing when the save would pass. The editor
// asks before its first write, so a refused save stores nothing of it.
// Exactly one of the two ids.
inline constexpr const char* kCheckCreditNoteArgumentsText =
    "Geef een creditnota op, of de factuur waarop een nieuwe creditnota komt.";
Result<Unit> check_credit_note(db::Connection& conn, const std::optional<std::string>& invoice_id,
                               const std::optional<std::string>& credit_note_id, const std::string& credit_note_date,
                               const std::vector<CreditNoteLine>& lines);
// Stores the status word; "sent" stamps the first moment of sending. A
// credit note that is or ever was sent stays sent (kCreditNoteStatusBackText),
// so it stays in the VAT return of its period.
Result<Unit> update_credit_note_status(db::Connection& conn, const std::string& credit_note_id,
                                       const std::string& status);
// Deletes a draft with its lines; its number is not given again.
Result<Unit> delete_credit_note(db::Connection& conn, const std::string& id);

void register_credit_notes_commands(shell::CommandTable& table);

}  // namespace brevaan
