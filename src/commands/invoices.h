// Invoices and their lines. The line totals and the invoice's totals are
// computed from the lines by the one line rule (records/line_totals.h),
// whatever the caller sends; what the core decides besides is the number,
// the identifiers and moments, the status timestamps, the effective status "overdue" and the
// guards against editing or deleting an invoice that is no longer a draft.
// An invoice that has been sent or paid keeps its content for good, whatever
// its status is set to later: its sent_at and paid_at decide as well.
//
// Writes of more than one statement run in one transaction: an invoice with
// its lines, a header with its lines, a line replacement, a delete with the
// unlinking of its quotes.
//
// The list and its search are invoice_list.cpp, the writes and their checks
// invoice_writes.cpp, the command table invoices.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/numbering.h"
#include "database/sqlite.h"
#include "dispatch/command_table.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

inline constexpr const char* kInvoiceNotFoundText = "Factuur niet gevonden.";
inline constexpr const char* kPaymentDateNotPaidText = "Een betaaldatum hoort alleen bij de status betaald.";
inline constexpr const char* kInvoiceSentOrPaidText =
    "Een verzonden of betaalde factuur kan niet meer worden bewerkt. Corrigeer haar met een creditnota.";
inline constexpr const char* kInvoiceLinesSentOrPaidText =
    "De regels van een verzonden of betaalde factuur kunnen niet meer worden bewerkt. Corrigeer ze met een "
    "creditnota.";
inline constexpr const char* kInvoiceStatusBackText =
    "Een verzonden factuur gaat alleen verder: van verzonden naar verlopen of betaald. Terug naar concept of "
    "annuleren kan niet meer; corrigeer de factuur met een creditnota.";
inline constexpr const char* kInvoiceDeleteRefusedText =
    "Alleen concept-facturen kunnen worden verwijderd. Verzonden of betaalde facturen moeten worden geannuleerd of "
    "gecrediteerd.";

inline constexpr const char* kInvoiceHasCreditNotesText =
    "Deze factuur heeft een creditnota en kan niet worden verwijderd.";

// The next invoice number of a year (database/numbering.h).
using db::next_invoice_number;

// Whether the invoice may leave the program (be sent, exported or mailed):
// a draft that charges VAT while its company is under the KOR may not
// (kor_issue_text names its line). An invoice issued already always may.
Status check_invoice_issue(db::Connection& conn, const std::string& invoice_id);
// The same as an answer: the refusal, or nothing when it may.
Result<OptText> invoice_issue_refusal(db::Connection& conn, const std::string& invoice_id);

// Every invoice, the latest invoice date first; a stored "sent" past its due
// date (the local calendar) reads as "overdue".
Result<std::vector<Invoice>> get_invoices(db::Connection& conn);
// The same list as the command answers it: its JSON text, written row by row.
// With a limit only that many from its start (the newest, for the dashboard).
// With `with_businesses` the answer is an object: "invoices", that list, and
// "businesses", the active relations they name as get_businesses lists them,
// so a screen that shows a few invoices with their relations asks once.
Result<shell::JsonText> get_invoices_json(db::Connection& conn, std::optional<int32_t> limit = std::nullopt,
                                          bool with_businesses = false);
// With `with_counts` as well, the answer is an object: that list under
// "invoices" (beside "businesses" when asked) and, under "counts", the number
// of every invoice ("all") and of each effective status ("draft", "sent",
// "paid", "overdue"), whatever the limit; under "credited", per listed
// invoice with sent credit notes the sum of their totals; under
// "credit_note_count", the number of all credit notes. A screen that shows
// only the newest few has its cards and badges at once.
//
// With `search`, only the invoices whose number or customer (the name of an
// active relation) holds the term, in any case, the blanks around it left
// out, as the list's own search keeps them: a search typed before the whole
// list is in is answered from the database. With counts, "found" is how many
// it keeps (the limit aside); "counts" stays over every invoice, "credited"
// covers the listed ones. A blank term, one longer than 200 characters, and a
// search beside `invoiceId` or `businessId` are refused.
//
// With `with_status_counts` false the answer leaves "counts" out (and the
// database does not count them): a screen that has them already, from its
// newest page, asks a search without them.
inline constexpr const char* kSearchEmptyText = "Vul een zoekterm in om facturen te zoeken.";
inline constexpr const char* kSearchTooLongText = "Een zoekterm is hooguit 200 tekens lang.";
inline constexpr const char* kSearchOfWholeListText =
    "Zoeken gaat over alle facturen, niet over één factuur of de facturen van één relatie.";
Result<shell::JsonText> get_invoices_json(db::Connection& conn, std::optional<int32_t> limit, bool with_businesses,
                                          bool with_counts, const std::optional<std::string>& search = std::nullopt,
                                          bool with_status_counts = true);
// One relation's invoices, the list command's rows for `businessId`: the
// relation's page needs no other invoice. Asked alone, without a limit,
// relations or counts.
inline constexpr const char* kRelationInvoicesAloneText =
    "De facturen van een relatie worden zonder aantal, relaties of tellingen opgevraagd.";
Result<shell::JsonText> get_relation_invoices_json(db::Connection& conn, const std::string& business_id);
// One invoice as the list command shows it, for `invoiceId`: `[row]`, or `[]`
// when there is no such invoice. An editor reads back the one it holds
// without the whole list. Asked alone.
inline constexpr const char* kOneInvoiceAloneText =
    "Eén factuur wordt zonder aantal, relaties, tellingen of relatie opgevraagd.";
Result<shell::JsonText> get_one_invoice_json(db::Connection& conn, const std::string& invoice_id);
// One invoice's lines in the order they were written.
Result<std::vector<InvoiceLine>> get_invoice_lines(db::Connection& conn, const std::string& invoice_id);

// Stores a new invoice with its lines under a new number, identifier and
// creation moment; answers the invoice as stored. Dates must be real days
// (the due date not before the invoice date), a paid_at a real moment, the
// lines real values, the status one of the five words, the company,
// relation and contact stored.
Result<Invoice> create_invoice_with_lines(db::Connection& conn, const CreateInvoiceRequest& request);
// Rewrites relation, dates and notes of an invoice that is not and never
// was sent or paid; with `lines`, also replaces its lines, all in one
// transaction. The totals become those of its lines. Dated in another year,
// it takes the next number of that year; when its number has left the
// program it keeps its year (db::number_keeps_its_year_text).
Result<Unit> update_invoice(db::Connection& conn, const Invoice& invoice,
                            const std::optional<std::vector<InvoiceLine>>& lines = std::nullopt);
// Replaces the lines of an invoice that is not and never was sent or paid;
// its totals become those of the new lines.
Result<Unit> update_invoice_lines(db::Connection& conn, const std::string& invoice_id,
                                  const std::vector<InvoiceLine>& lines);
// Stores the status word; "sent" and "paid" stamp their first moment. A
// payment is stamped on `payment_date` (see payment_moment) when one is
// given, also on an invoice paid already (its payment day corrected), else
// now; a payment date with another status is refused. An
// invoice that was never sent or paid takes any of the five words; once sent
// or paid it only moves on (sent, overdue, paid, in that order), so it stays
// in the VAT return of its period: anything else is kInvoiceStatusBackText.
Result<Unit> update_invoice_status(db::Connection& conn, const std::string& invoice_id, const std::string& status,
                                   const std::optional<std::string>& payment_date = std::nullopt);
// Deletes a draft or cancelled invoice that was never sent or paid, with its
// lines; quotes made into it lose their link.
Result<Unit> delete_invoice(db::Connection& conn, const std::string& id);

void register_invoices_commands(shell::CommandTable& table);

}  // namespace brevaan
