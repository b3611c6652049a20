/*
 * Stores new, rewritten and copied quotes and turns an accepted quote into a draft invoice. Each
 * operation opens a transaction, checks the stored state and the input, draws a number where one
 * is needed, writes the document row and then its lines, and commits last, so an early return
 * leaves its writes uncommitted. Totals are computed here from the lines and not taken from the
 * request. Creating and duplicating share new_concept and insert_offerte; duplicating and
 * converting share lines_to_copy. The command handlers at the end only forward to these functions.
 */
#include "commands/offerte_writes.h"

#include <utility>

#include "base/clock.h"
#include "commands/document_common.h"
#include "commands/invoices.h"
#include "commands/invoices_queries.h"
#include "commands/offertes.h"
#include "commands/offertes_queries.h"
#include "database/document_lines.h"
#include "database/issued.h"
#include "database/numbering.h"
#include "database/rows.h"
#include "database/state.h"
#include "dispatch/command_table.h"
#include "records/line_totals.h"

namespace brevaan {

namespace {

// The numbers follow the value list in insert_offerte, so the two change together. ?15 is used
// twice: a new quote has the same created_at and updated_at.
constexpr const char* kInsertOfferte =
    "INSERT INTO offertes (id, company_id, business_id, contact_id, offerte_number, offerte_date, valid_until, "
    "status, subject, intro_text, outro_text, subtotal, vat_total, total, invoice_id, notes, archived_at, "
    "created_at, updated_at) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7,'concept',?8,?9,?10,?11,?12,?13,NULL,?14,NULL,?15,?15)";

// Status, company, number and invoice link are left alone. A new number is written by a separate
// statement in update_offerte.
constexpr const char* kUpdateOfferte =
    "UPDATE offertes SET business_id = ?1, contact_id = ?2, offerte_date = ?3, valid_until = ?4, subject = ?5, "
    "intro_text = ?6, outro_text = ?7, subtotal = ?8, vat_total = ?9, total = ?10, notes = ?11, updated_at = ?12 "
    "WHERE id = ?13";

// Plain placeholders bind by position: the twelve values in convert_offerte_to_invoice must stand
// in this column order, with the literal 'draft' and the two NULLs left out.
constexpr const char* kInsertInvoice =
    "INSERT INTO invoices (id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date, "
    "status, subtotal, vat_total, total, paid_at, sent_at, notes, created_at) "
    "VALUES (?,?,?,?,?,?,?,'draft',?,?,?,NULL,NULL,?,?)";

// Only a quote that is still unlinked gets the invoice: a second conversion
// can never slip through between the check and this statement.
constexpr const char* kLinkInvoice =
    "UPDATE offertes SET invoice_id = ?1, updated_at = ?2 WHERE id = ?3 AND invoice_id IS NULL";

// new_value holds the id of the invoice, not its number.
constexpr const char* kInsertConversionEvent =
    "INSERT INTO offerte_events (offerte_id, event_type, new_value, event_at) "
    "VALUES (?1, 'offerte_converted_to_invoice', ?2, ?3)";

// The new quote as its insert stores it.
Offerte new_concept(std::string id, std::string number, const std::string& now) {
  // Fills only what every new quote shares; the caller adds the parties, dates, texts and totals
  // before the insert. The status is set here for the record that is returned, since the insert
  // writes 'concept' by itself.
  Offerte o;
  o.id = std::move(id);
  o.offerte_number = std::move(number);
  o.status = "concept";
  o.effective_status = "concept";
  o.created_at = now;
  o.updated_at = now;
  return o;
}

// Does not commit or insert lines: the caller does both in the transaction it has open.
Status insert_offerte(db::Connection& conn, const Offerte& o) {
  auto r = db::execute(conn, kInsertOfferte,
                       {o.id, o.company_id, o.business_id, o.contact_id, o.offerte_number, o.offerte_date,
                        o.valid_until, o.subject, o.intro_text, o.outro_text, o.subtotal, o.vat_total, o.total,
                        o.notes, o.created_at});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

// A quote's lines to copy, in their order, with the line totals and the
// document totals recomputed by the one rule (a copy never carries a total
// its lines do not add up to).
struct LinesToCopy {
  // An OfferteLine serves both targets: duplicating stores these as quote lines, converting as
  // invoice lines.
  std::vector<OfferteLine> lines;
  DocumentTotals totals;
};

// `without_vat`: the copy states no VAT (a new quote of a company under the
// small-business scheme), whatever its source charged.
Result<LinesToCopy> lines_to_copy(db::Connection& conn, const std::string& source_id, bool without_vat = false) {
  auto copies = db::select_lenient_lines<OfferteLineKind>(conn, source_id);
  if (!copies) return std::move(copies).take_error();
  LinesToCopy out{std::move(copies).value(), {}};
  // The rates go to zero before the totals are computed, so the VAT total agrees with the copied
  // lines. Only the copies in memory change; the source quote keeps its rates.
  if (without_vat) {
    for (OfferteLine& line : out.lines) line.vat_rate = 0;
  }
  auto totals = compute_totals(out.lines);
  if (!totals) return std::move(totals).take_error();
  out.totals = *totals;
  return out;
}

}  // namespace

Result<std::string> next_offerte_number(db::Connection& conn, const std::string& company_id,
                                        const std::string& year) {
  // Adds the company's own prefix to the shared numbering. The year is taken as given, so callers
  // must derive it from the date they are about to store.
  return db::next_offerte_number(conn, company_id, db::query_offerte_prefix(conn, company_id), year);
}

namespace {

// What update_offerte needs from the stored row. The member pointers it passes to read_two_texts
// stand in the order of the selected columns.
struct StatusAndCompany {
  std::string status;
  std::string company_id;
};

// Each date is checked by itself first, so the comparison only sees two dates that passed, and a
// malformed date gets its own message instead of one about their order.
Status check_offerte_dates(const std::string& offerte_date, const std::string& valid_until) {
  if (auto s = check_document_date(offerte_date, kOfferteDateInvalidText, "De offertedatum"); !s) return s;
  if (auto s = check_document_date(valid_until, kValidUntilInvalidText, "De datum 'Geldig tot'"); !s) return s;
  return check_not_before(valid_until, "De datum 'Geldig tot'", offerte_date, "de offertedatum");
}

}  // namespace

Result<Offerte> create_offerte_with_lines(db::Connection& conn, const CreateOfferteRequest& request) {
  if (request.lines.empty()) return Error{kNoOfferteLinesText};
  // Amounts that do not fit are refused before a number is drawn.
  std::vector<OfferteLine> lines = request.lines;
  // The request is const, so the work is done on a copy. That same copy is stored below, which
  // keeps the lines and the totals from one computation.
  auto totals = checked_document_totals(lines);
  if (!totals) return std::move(totals).take_error();
  const CreateOfferteInput& in = request.offerte;
  if (auto s = check_offerte_dates(in.offerte_date, in.valid_until); !s) return std::move(s).take_error();

  // The counter moves only in the transaction that stores the quote.
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  // The references and the VAT rates are checked inside the transaction, against the same state of
  // the database the quote is written to.
  if (auto s = check_references(conn, in.company_id, in.business_id, in.contact_id); !s) {
    return std::move(s).take_error();
  }
  if (auto s = check_kor_rates(conn, in.company_id, lines); !s) return std::move(s).take_error();
  const std::string now = clock::now_rfc3339();
  // The year comes from the quote's date, not from today: a quote dated 2025-12-30 but entered in
  // January 2026 is numbered in 2025.
  auto number = next_offerte_number(conn, in.company_id, document_year(in.offerte_date));
  if (!number) return std::move(number).take_error();

  Offerte o = new_concept(clock::new_uuid(), std::move(number).value(), now);
  o.company_id = in.company_id;
  o.business_id = in.business_id;
  o.contact_id = in.contact_id;
  o.offerte_date = in.offerte_date;
  o.valid_until = in.valid_until;
  o.subject = in.subject;
  o.intro_text = in.intro_text;
  o.outro_text = in.outro_text;
  o.notes = in.notes;
  o.subtotal = totals->subtotal;
  o.vat_total = totals->vat_total;
  o.total = totals->total;

  // The quote goes in before its lines, which are stored under its id.
  if (auto s = insert_offerte(conn, o); !s) return std::move(s).take_error();
  if (auto s = db::insert_lines<OfferteLineKind>(conn, o.id, lines); !s) return std::move(s).take_error();
  if (auto c = tx->commit(); !c) return std::move(c).take_error();
  return o;
}

// Trusts the request for the new contents only. Whether the quote may be changed, and to which
// company it belongs, is read from the stored row, so a request cannot move a quote to another
// company or rewrite one that is no longer a concept.
Result<Unit> update_offerte(db::Connection& conn, const UpdateOfferteRequest& request) {
  if (request.lines.empty()) return Error{kNoOfferteLinesText};
  const Offerte& o = request.offerte;
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto stored = db::query_single_row(conn, "SELECT status, company_id FROM offertes WHERE id = ?", {o.id},
                                     (db::read_two_texts<StatusAndCompany, &StatusAndCompany::status,
                                                         &StatusAndCompany::company_id>));
  if (!stored) return Error{kOfferteNotFoundText};
  if (stored->status != "concept") return Error{kOfferteNotConceptText};
  std::vector<OfferteLine> lines = request.lines;
  auto totals = checked_document_totals(lines);
  if (!totals) return std::move(totals).take_error();
  if (auto s = check_offerte_dates(o.offerte_date, o.valid_until); !s) return s;
  if (auto s = check_references(conn, stored->company_id, o.business_id, o.contact_id); !s) return s;
  if (auto s = check_kor_rates(conn, stored->company_id, lines); !s) return s;
  const std::string now = clock::now_rfc3339();
  // Moved to another year, it takes the next free number of that year and
  // its old number is free again, unless the number has left the program:
  // then the quote keeps its year.
  auto stored_date = db::query_single_text(conn, "SELECT offerte_date FROM offertes WHERE id = ?", {o.id});
  // The old date has to be read before kUpdateOfferte overwrites it, as it is the only source for
  // the year the present number belongs to.
  if (!stored_date) return std::move(stored_date).take_error();
  // A change within one year, say 2026-01-05 to 2026-03-01, skips this block and keeps the number.
  // From 2026-01-05 to 2025-12-30 the quote needs a number of 2025.
  if (document_year(*stored_date) != document_year(o.offerte_date)) {
    auto old_number = db::query_single_text(conn, "SELECT offerte_number FROM offertes WHERE id = ?", {o.id});
    if (!old_number) return std::move(old_number).take_error();
    // Asked before a new number is drawn, so a refusal leaves the old number in place.
    auto left = db::number_has_left(conn, db::DocumentKind::Offerte, *old_number);
    if (!left) return std::move(left).take_error();
    if (*left) {
      // A quote has no mail hand-off: its number left as a PDF.
      return Error{db::number_keeps_its_year_text("Offerte", "offerte", *old_number, document_year(*stored_date),
                                                  document_year(o.offerte_date), /*mailable=*/false)};
    }
    auto number = next_offerte_number(conn, stored->company_id, document_year(o.offerte_date));
    if (!number) return std::move(number).take_error();
    auto renumbered = db::execute(conn, "UPDATE offertes SET offerte_number = ? WHERE id = ?", {*number, o.id});
    if (!renumbered) return std::move(renumbered).take_error();
  }

  // The totals bound here are the recomputed ones; those inside the request's quote are ignored.
  auto updated = db::execute(conn, kUpdateOfferte,
                             {o.business_id, o.contact_id, o.offerte_date, o.valid_until, o.subject, o.intro_text,
                              o.outro_text, totals->subtotal, totals->vat_total, totals->total, o.notes, now, o.id});
  if (!updated) return std::move(updated).take_error();
  if (auto s = db::replace_lines<OfferteLineKind>(conn, o.id, lines); !s) return s;
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

// Copies the parties, texts and lines of a quote in whatever status it has, but always as a new
// concept with its own id and number. The source is only read.
Result<Offerte> duplicate_offerte(db::Connection& conn, const std::string& offerte_id) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto source = db::query_offerte_for_duplicate(conn, offerte_id);
  if (!source) return Error{kOfferteNotFoundText};
  const std::string now = clock::now_rfc3339();
  const std::string today = local_date_after_days(0);
  // Numbered in the year of the copy: a 2024 quote duplicated on 2026-03-02 gets a number of 2026
  // and is valid until 2026-04-01, 30 days on.
  auto number = next_offerte_number(conn, source->company_id, document_year(today));
  if (!number) return std::move(number).take_error();

  Offerte o = new_concept(clock::new_uuid(), std::move(number).value(), now);
  o.company_id = source->company_id;
  o.business_id = source->business_id;
  o.contact_id = source->contact_id;
  o.offerte_date = today;
  o.valid_until = local_date_after_days(30);
  o.subject = source->subject;
  o.intro_text = source->intro_text;
  o.outro_text = source->outro_text;
  o.notes = source->notes;
  // A quote made before the company came under the scheme is copied without its VAT.
  auto kor = company_under_kor(conn, source->company_id);
  if (!kor) return std::move(kor).take_error();
  auto copy = lines_to_copy(conn, offerte_id, *kor);
  if (!copy) return std::move(copy).take_error();
  o.subtotal = copy->totals.subtotal;
  o.vat_total = copy->totals.vat_total;
  o.total = copy->totals.total;

  if (auto s = insert_offerte(conn, o); !s) return std::move(s).take_error();
  if (auto s = db::insert_lines<OfferteLineKind>(conn, o.id, copy->lines); !s) return std::move(s).take_error();
  if (auto c = tx->commit(); !c) return std::move(c).take_error();
  return o;
}

// Needs a quote with status "geaccepteerd" and no linked invoice. Writes the invoice, its lines,
// the link on the quote and an event together, so none of them is committed without the others.
Result<Invoice> convert_offerte_to_invoice(db::Connection& conn, const std::string& offerte_id,
                                           const OptText& due_date) {
  // The checks and the writes in one transaction: what was checked is what
  // gets converted.
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();

  auto quote = db::query_offerte_for_conversion(conn, offerte_id);
  if (!quote) return Error{kOfferteNotFoundText};
  if (quote->status != "geaccepteerd") return Error{kOfferteNotAcceptedText};
  auto linked = db::query_offerte_invoice_id(conn, offerte_id);
  if (!linked) return std::move(linked).take_error();
  // Two levels: the result says whether the query worked, the value inside it whether an invoice
  // is linked.
  if (*linked) return Error{kOfferteAlreadyConvertedText};
  // An empty text counts as no due date, so it falls through to the payment term instead of being
  // refused as malformed.
  const bool due_given = due_date && !due_date->empty();
  if (due_given) {
    if (auto s = check_document_date(*due_date, kDueDateInvalidText, "De vervaldatum"); !s) return std::move(s).take_error();
  }

  Invoice inv;
  const std::string now = clock::now_rfc3339();
  inv.invoice_date = local_date_after_days(0);
  // The invoice is dated today and numbered in that year, whatever the date of the quote: one from
  // December 2025 converted in January 2026 gives an invoice of 2026.
  inv.invoice_number = next_invoice_number(conn, document_year(inv.invoice_date));
  if (due_given) {
    inv.due_date = *due_date;
    // Compared with today's invoice date, so on 2026-03-10 a due date of 2026-03-09 is refused.
    if (auto s = check_not_before(inv.due_date, "De vervaldatum", inv.invoice_date, "de factuurdatum"); !s) {
      return std::move(s).take_error();
    }
  } else {
    auto term = db::query_payment_term(conn, quote->business_id, quote->company_id);
    // With a term of 14 days an invoice of 2026-03-10 falls due on 2026-03-24; without a known
    // term 30 days are used.
    inv.due_date = local_date_after_days(term ? *term : 30);
  }
  inv.id = clock::new_uuid();
  inv.company_id = quote->company_id;
  inv.business_id = quote->business_id;
  inv.contact_id = quote->contact_id;
  inv.status = "draft";
  // The rates stay as the quote states them, unlike in duplicate_offerte: the customer accepted
  // these amounts, so a conflict with the scheme below is refused and not silently corrected.
  auto copy = lines_to_copy(conn, offerte_id);
  if (!copy) return std::move(copy).take_error();
  // The invoice would charge the VAT the quote states: not while the company
  // is under the scheme. The refusal names the first line that charges it.
  if (auto s = check_kor_rates(conn, inv.company_id, copy->lines); !s) {
    // The first check only decides that there is a refusal; its own message is dropped for the
    // more specific one from here. When that gives no text, the general conversion text is used.
    auto refusal = kor_issue_refusal(conn, inv.company_id, copy->lines, "offerte");
    if (!refusal) return std::move(refusal).take_error();
    return Error{*refusal ? **refusal : std::string(kKorQuoteConversionText)};
  }
  inv.subtotal = copy->totals.subtotal;
  inv.vat_total = copy->totals.vat_total;
  inv.total = copy->totals.total;
  inv.notes = quote->notes;
  inv.created_at = now;

  // The invoice row comes first because the lines, the link and the event all carry its id.
  auto inserted = db::execute(conn, kInsertInvoice,
                              {inv.id, inv.company_id, inv.business_id, inv.contact_id, inv.invoice_number,
                               inv.invoice_date, inv.due_date, inv.subtotal, inv.vat_total, inv.total, inv.notes,
                               inv.created_at});
  if (!inserted) return std::move(inserted).take_error();
  if (auto s = db::insert_lines<InvoiceLineKind>(conn, inv.id, copy->lines); !s) return std::move(s).take_error();
  auto link = db::execute(conn, kLinkInvoice, {inv.id, now, offerte_id});
  if (!link) return std::move(link).take_error();
  // No changed row means the quote did not qualify as unlinked any more. Returning here leaves the
  // invoice inserted above uncommitted.
  if (*link != 1) return Error{kOfferteAlreadyConvertedText};
  // Shares its timestamp with the invoice's created_at and the quote's updated_at, so the three
  // records of one conversion can be matched.
  auto logged = db::execute(conn, kInsertConversionEvent, {offerte_id, inv.id, now});
  if (!logged) return std::move(logged).take_error();
  if (auto c = tx->commit(); !c) return std::move(c).take_error();
  return inv;
}

void register_offerte_writes_commands(shell::CommandTable& table) {
  using namespace shell;
  // The handler's parameters follow the order of params: the connection first, then the named
  // arguments. The rules are enforced in the functions called, so callers from C++ meet the same
  // checks.
  table.sync("create_offerte_with_lines", params(db_conn(), arg<CreateOfferteRequest>("request")),
             [](db::Connection& conn, const CreateOfferteRequest& request) {
               return create_offerte_with_lines(conn, request);
             });
  table.sync("update_offerte", params(db_conn(), arg<UpdateOfferteRequest>("request")),
             [](db::Connection& conn, const UpdateOfferteRequest& request) { return update_offerte(conn, request); });
  table.sync("duplicate_offerte", params(db_conn(), arg<std::string>("offerteId")),
             [](db::Connection& conn, const std::string& id) { return duplicate_offerte(conn, id); });
  table.sync("convert_offerte_to_invoice",
             params(db_conn(), arg<std::string>("offerteId"), arg<OptText>("dueDate")),
             [](db::Connection& conn, const std::string& id, const OptText& due_date) {
               return convert_offerte_to_invoice(conn, id, due_date);
             });
}

}  // namespace brevaan
