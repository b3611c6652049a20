/*
 * Lists, creates, changes, checks and deletes the credit notes that correct an invoice. Each write
 * does its database checks inside the transaction that stores the result and returns at the first
 * rule that fails, before the commit. The rules stand in shared helpers: first the lines and the
 * date on their own, then the invoice's status, date, rates and the amount still open.
 * check_credit_note runs the same helpers without writing, so a form can learn the answer
 * beforehand. Once a credit note is or was sent, its content is final.
 */
#include "commands/credit_notes.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/clock.h"
#include "commands/businesses.h"
#include "commands/credit_notes_queries.h"
#include "commands/document_common.h"
#include "commands/invoices_queries.h"
#include "commands/json_rows.h"
#include "database/document_lines.h"
#include "database/issued.h"
#include "database/numbering.h"
#include "database/record_rows.h"
#include "database/rows.h"
#include "database/state.h"
#include "dispatch/command_table.h"
#include "records/json.h"
#include "records/line_totals.h"

namespace brevaan {

namespace {

// The list's columns.
#define BREVAAN_CREDIT_NOTE_COLUMNS                                                                             \
  "SELECT id, company_id, business_id, contact_id, original_invoice_id, credit_note_number, credit_note_date, " \
  "status, subtotal, vat_total, total, sent_at, notes, created_at FROM credit_notes "

// The list, newest date first: its first ?1 (all of them when ?1 is -1).
constexpr const char* kSelectFirstCreditNotes =
    BREVAAN_CREDIT_NOTE_COLUMNS "ORDER BY credit_note_date DESC, rowid DESC LIMIT ?1";
// One relation's credit notes (?1 its id) in the list's order.
constexpr const char* kSelectCreditNotesOfRelation =
    BREVAAN_CREDIT_NOTE_COLUMNS "WHERE business_id = ?1 ORDER BY credit_note_date DESC, rowid DESC";
// The credit notes of one invoice (?1 its id) in the list's order, which
// idx_credit_notes_original_invoice finds.
constexpr const char* kSelectCreditNotesOfInvoice =
    BREVAAN_CREDIT_NOTE_COLUMNS "WHERE original_invoice_id = ?1 ORDER BY credit_note_date DESC, rowid DESC";
#undef BREVAAN_CREDIT_NOTE_COLUMNS

// The number of every invoice one of the first ?1 credit notes credits, each once.
constexpr const char* kCreditedInvoiceNumbers =
    "SELECT id, invoice_number FROM invoices WHERE id IN (SELECT original_invoice_id FROM credit_notes "
    "ORDER BY credit_note_date DESC, rowid DESC LIMIT ?1) ORDER BY id";

// Fourteen columns but twelve parameters: the status is fixed to 'draft' and sent_at to NULL, so
// the numbering goes from ?7 (the date) straight to ?8 (the subtotal). A column added here shifts
// the numbers after it and the list create_credit_note_with_lines binds.
constexpr const char* kInsertCreditNote =
    "INSERT INTO credit_notes (id, company_id, business_id, contact_id, original_invoice_id, credit_note_number, "
    "credit_note_date, status, subtotal, vat_total, total, sent_at, notes, created_at) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7,'draft',?8,?9,?10,NULL,?11,?12)";

// "€ 1234,56": whole euros without grouping, the cents as two digits.
std::string euro_text(int64_t cents) {
  char buf[48];
  // The cents are padded to two digits, so 5 cents reads "€ 0,05" and not "€ 0,5".
  std::snprintf(buf, sizeof buf, "€ %lld,%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(std::llabs(cents % 100)));
  return buf;
}

// The first line that fails, in the order of the checks; for lines that all
// pass, the document's totals, each line's total set to its recomputed one.
Result<DocumentTotals> check_lines(std::vector<CreditNoteLine>& lines) {
  // Without lines there is nothing to credit, and the loop below would let an empty list through.
  if (lines.empty()) return Error{kNoCreditNoteLinesText};
  for (const CreditNoteLine& line : lines) {
    // Trimmed only for the check and the message; the line keeps the description as it was given.
    const std::string description = trim_white_space(line.description);
    if (description.empty()) return Error{kLineWithoutDescriptionText};
    if (auto s = check_line_values(line.quantity, line.unit_price, line.vat_rate); !s) {
      return std::move(s).take_error();
    }
    // The price is in whole cents and must be positive: a credit note carries positive amounts,
    // which check_credit_limit then subtracts from the invoice's total.
    if (line.unit_price < 1) return Error{kLinePriceText};
    auto total = line_total_cents(line.quantity, line.unit_price);
    if (!total) return std::move(total).take_error();
    // A valid quantity and price can still round to nothing: 0.001 of a price of 100 cents is a
    // tenth of a cent. Such a line would stand on the credit note without crediting anything, so
    // it is refused by name.
    if (*total < 1) {
      return Error{"De regel \"" + description + "\" komt uit op € 0,00. Verhoog het aantal of de prijs."};
    }
  }
  // Runs only after every line has passed. It writes the recomputed totals into `lines`, which is
  // why the callers hand over a copy of what they received and store that copy.
  return checked_document_totals(lines);
}

Status check_date(const db::CreditedInvoice& invoice, const std::string& credit_note_date) {
  // Only the first ten characters, the day, take part, so a time after the date has no influence.
  // Days written as year-month-day sort as text in calendar order: "2024-03-01" is before
  // "2024-03-02". The same day is allowed.
  const std::string invoice_day = invoice.invoice_date.substr(0, 10);
  const std::string credit_day = credit_note_date.substr(0, 10);
  if (credit_day < invoice_day) {
    return Error{"De creditnotadatum (" + credit_day + ") ligt vóór de factuurdatum (" + invoice_day +
                 "). Een creditnota kan niet eerder zijn dan de factuur die hij corrigeert."};
  }
  return ok_status();
}

// All credit notes of the invoice count, drafts included, `except` left out.
// Compared in 128 bits: no stored value can make the sum or the difference wrap.
Status check_credit_limit(db::Connection& conn, const std::string& invoice_id, const db::CreditedInvoice& invoice,
                          const OptText& except, int64_t new_total) {
  // `except` is absent for a new credit note and its own id for a changed one. Without it, a draft
  // stored at 5000 cents on an invoice of 12100 could not be raised to 12100, as its old 5000
  // would count against it.
  auto credited = db::query_credited_sum(conn, invoice_id, except);
  if (!credited) return std::move(credited).take_error();
  const __int128 remaining = static_cast<__int128>(invoice.total) - *credited;
  // Using up exactly what is left is allowed. With an invoice of 12100 cents and 10000 already
  // credited, 2100 passes and 3000 is refused with "€ 21,00" as the amount still open.
  if (static_cast<__int128>(new_total) <= remaining) return ok_status();
  // Only for the message: a negative remainder is shown as zero, and one too large for 64 bits is
  // capped before the narrowing cast.
  const int64_t shown = remaining < 0 ? 0 : remaining > INT64_MAX ? INT64_MAX : static_cast<int64_t>(remaining);
  return Error{"Je kunt niet meer crediteren dan het factuurbedrag van " + euro_text(invoice.total) +
               ". Al gecrediteerd (inclusief concepten): " + euro_text(*credited) +
               ". Nog te crediteren: " + euro_text(shown) + "."};
}

// The stored date and company of a credit note, read together when its date changes: the date
// tells whether the year changes, the company whose number series to take from.
struct DateAndCompany {
  std::string date;
  std::string company_id;
};

// The stored status and whether the credit note was ever sent.
struct StoredCreditNote {
  // `status` and `sent` are kept apart because either one makes the content final; see
  // content_final. The invoice id is taken along so that the checks on a stored credit note can
  // find the invoice without another query.
  std::string status;
  std::string original_invoice_id;
  bool sent = false;
};

Result<StoredCreditNote> stored_credit_note(db::Connection& conn, const std::string& id) {
  // The columns are read by position, so the SELECT list and the scan must change together. SQLite
  // gives `sent_at IS NOT NULL` as 0 or 1, which is why it is read as an integer. The callers
  // count on an unknown id being a failure and not an empty record.
  return db::query_single_row(conn,
                              "SELECT status, original_invoice_id, sent_at IS NOT NULL FROM credit_notes WHERE id = ?",
                              {id}, [](const db::Row& r) -> Result<StoredCreditNote> {
                                StoredCreditNote s;
                                db::RowScan scan(r);
                                scan.text(0, s.status);
                                scan.text(1, s.original_invoice_id);
                                int64_t sent = 0;
                                scan.int64(2, sent);
                                s.sent = sent != 0;
                                return scan.finish(std::move(s));
                              });
}

// Under the small-business scheme a credit note states no VAT of its own, but
// it may carry the rates of the invoice it credits: an invoice sent before
// the company came under the scheme is corrected at the rates it charged.
Status check_credit_kor_rates(db::Connection& conn, const std::string& company_id, const std::string& invoice_id,
                              const std::vector<CreditNoteLine>& lines) {
  // DISTINCT, as only the set of rates matters: an invoice with ten lines at 21 and one at 9 gives
  // two rows. The rates come from the invoice's stored lines, not from the request, so a caller
  // can't widen what is allowed.
  auto rates = db::collect_rows(conn, "SELECT DISTINCT vat_rate FROM invoice_lines WHERE invoice_id = ?",
                                {invoice_id}, [](const db::Row& r) { return r.real(0); });
  if (!rates) return std::move(rates).take_error();
  return check_kor_rates(conn, company_id, lines, *rates);
}

// A credit note that is or ever was sent keeps its content.
bool content_final(const StoredCreditNote& s) { return s.status == "sent" || s.sent; }

// What a new credit note must be on its own: lines that pass, a real date.
// Answers the lines' totals.
Result<DocumentTotals> check_new_content(const std::string& credit_note_date, std::vector<CreditNoteLine>& lines) {
  // Needs no database, so it can run before a transaction is opened. The lines come before the
  // date: when both are wrong, the message is about the lines.
  auto checked = check_lines(lines);
  if (!checked) return checked;
  if (auto s = check_document_date(credit_note_date, kCreditNoteDateInvalidText, "De creditnotadatum"); !s) {
    return std::move(s).take_error();
  }
  return checked;
}

// What a new credit note must be against the invoice it credits: an issued
// invoice not dated after it, the rates it may carry and the credit limit.
// Answers that invoice.
Result<db::CreditedInvoice> check_new_against_invoice(db::Connection& conn, const std::string& invoice_id,
                                                      const std::string& credit_note_date,
                                                      const std::vector<CreditNoteLine>& lines, int64_t total) {
  auto invoice = db::query_credited_invoice(conn, invoice_id);
  if (!invoice) return Error{kOriginalInvoiceNotFoundText};
  // A draft invoice can still be changed itself, so there is nothing to correct with a credit note
  // yet.
  if (!db::invoice_issued(invoice->status, false)) return Error{kInvoiceNotCreditableText};
  if (auto s = check_date(*invoice, credit_note_date); !s) return std::move(s).take_error();
  if (auto s = check_credit_kor_rates(conn, invoice->company_id, invoice_id, lines); !s) {
    return std::move(s).take_error();
  }
  // No credit note is left out of the sum: the new one is not stored yet, so all that is found
  // there belongs to others. The caller must already hold the write transaction for this answer to
  // stay true until the insert.
  if (auto s = check_credit_limit(conn, invoice_id, *invoice, std::nullopt, total); !s) {
    return std::move(s).take_error();
  }
  return invoice;
}

// What a draft's new date must be: a real date, not before its invoice's.
Status check_date_change(db::Connection& conn, const std::string& id, const std::string& credit_note_date) {
  auto stored = stored_credit_note(conn, id);
  if (!stored) return Error{kCreditNoteNotFoundText};
  // Tested before the date itself, so a sent credit note is refused for being sent, whatever date
  // is given.
  if (content_final(*stored)) return Error{kSentCreditNoteText};
  // The date must be proven real before check_date, which compares it merely as text.
  if (auto s = check_document_date(credit_note_date, kCreditNoteDateInvalidText, "De creditnotadatum"); !s) return s;
  auto invoice = db::query_credited_invoice(conn, stored->original_invoice_id);
  if (!invoice) return Error{kOriginalInvoiceNotFoundText};
  return check_date(*invoice, credit_note_date);
}

// What a draft's new lines must be: lines that pass, the rates it may carry
// and the credit limit, its own stored total left out. Answers their totals.
Result<DocumentTotals> check_line_change(db::Connection& conn, const std::string& id,
                                         std::vector<CreditNoteLine>& lines) {
  auto stored = stored_credit_note(conn, id);
  if (!stored) return Error{kCreditNoteNotFoundText};
  if (content_final(*stored)) return Error{kSentCreditNoteLinesText};
  auto checked = check_lines(lines);
  if (!checked) return checked;
  // The limit needs the new total, so the lines are checked and added up before the invoice is
  // read.
  auto invoice = db::query_credited_invoice(conn, stored->original_invoice_id);
  if (!invoice) return Error{kOriginalInvoiceNotFoundText};
  if (auto s = check_credit_kor_rates(conn, invoice->company_id, stored->original_invoice_id, lines); !s) {
    return std::move(s).take_error();
  }
  // Passes its own id, so that its stored total gives way to the new one instead of being counted
  // beside it.
  if (auto s = check_credit_limit(conn, stored->original_invoice_id, *invoice, id, checked->total); !s) {
    return std::move(s).take_error();
  }
  return checked;
}

}  // namespace

Result<std::vector<CreditNote>> get_credit_notes(db::Connection& conn) {
  // SQLite takes a negative LIMIT as no limit, so -1 lists every credit note with the statement
  // the limited list uses.
  return db::collect_rows(conn, kSelectFirstCreditNotes, {int64_t{-1}}, db::read_record_row<CreditNote>);
}

Result<shell::JsonText> get_relation_credit_notes_json(db::Connection& conn, const std::string& business_id) {
  return rows_as_json(conn, kSelectCreditNotesOfRelation, {business_id}, db::read_record_row<CreditNote>);
}

Result<shell::JsonText> get_invoice_credit_notes_json(db::Connection& conn, const std::string& invoice_id) {
  return rows_as_json(conn, kSelectCreditNotesOfInvoice, {invoice_id}, db::read_record_row<CreditNote>);
}

Result<shell::JsonText> get_credit_notes_json(db::Connection& conn, std::optional<int32_t> limit,
                                              bool with_invoice_numbers) {
  // Refused here, since SQLite would read a negative limit as none at all and answer the whole
  // list. Zero is accepted.
  if (limit && *limit < 0) return Error{kNegativeCreditNoteLimitText};
  // Written row by row, its text reserved for about as many bytes as the
  // credit notes take.
  int64_t rows = limit ? *limit : 0;
  // Without a limit the number of rows is not known beforehand; it is counted only to size the
  // text, not to decide what is listed.
  if (!limit) {
    auto count = db::query_count(conn, "SELECT COUNT(*) FROM credit_notes");
    if (!count) return std::move(count).take_error();
    rows = *count;
  }
  // An estimate and no bound: the text still grows when rows are longer. For a limit of 50 with
  // invoice numbers it comes to 50 * 480 + 64 = 24064 bytes, without them to 21064.
  const size_t reserve = static_cast<size_t>(rows) * (with_invoice_numbers ? 480 : 420) + 64;
  const int64_t listed = limit ? int64_t{*limit} : -1;  // -1: no limit
  auto list = rows_as_json(conn, kSelectFirstCreditNotes, {listed}, db::read_record_row<CreditNote>, reserve);
  // Two shapes of answer: without the numbers the bare array, with them an object that holds the
  // same array under "credit_notes" and a map from invoice id to number under "invoice_numbers".
  if (!list || !with_invoice_numbers) return list;
  shell::JsonText out;
  out.text.reserve(reserve);
  out.text += "{\"credit_notes\":";
  out.text += list->text;
  out.text += ",\"invoice_numbers\":{";
  bool first = true;
  // Bound to the same limit as the list, and its subquery sorts the same way, so the map covers
  // the invoices of the listed credit notes. Change the order in one statement and the other must
  // follow. The rows are written straight into `out`; the callback hands back only success or
  // failure.
  auto numbers = db::collect_rows(conn, kCreditedInvoiceNumbers, {listed}, [&](const db::Row& row) -> Status {
    auto id = row.text(0);
    if (!id) return std::move(id).take_error();
    auto number = row.text(1);
    if (!number) return std::move(number).take_error();
    if (!first) out.text += ',';
    first = false;
    // Both go through the JSON writer, so quotes or control characters in a stored number can't
    // break the object.
    json::write_string(out.text, *id);
    out.text += ':';
    json::write_string(out.text, *number);
    return ok_status();
  });
  if (!numbers) return std::move(numbers).take_error();
  out.text += "}}";
  return out;
}

Result<std::vector<CreditNoteLine>> get_credit_note_lines(db::Connection& conn, const std::string& credit_note_id) {
  return db::select_lines<CreditNoteLineKind>(conn, credit_note_id);
}

Result<CreditNote> create_credit_note_with_lines(db::Connection& conn, const CreateCreditNoteRequest& request) {
  // A copy, because the check sets each line's total; the request is const, and the totals sent
  // along in it are not what gets stored.
  std::vector<CreditNoteLine> lines = request.lines;
  // Done before the transaction, so input that is wrong in itself never makes another writer wait.
  auto checked = check_new_content(request.credit_note_date, lines);
  if (!checked) return std::move(checked).take_error();
  const DocumentTotals& totals = *checked;

  // The checks, the credit limit above all, and the number in the write
  // transaction that stores the credit note: what another process credits
  // meanwhile waits, and is counted once it is stored.
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto invoice =
      check_new_against_invoice(conn, request.original_invoice_id, request.credit_note_date, lines, totals.total);
  if (!invoice) return std::move(invoice).take_error();
  // The series follows the credit note's own year, not the invoice's: an invoice of December 2024
  // credited in January 2025 gets a number of 2025. The number is taken in the transaction that
  // stores it, so that two writers can't both get the same one.
  auto number = db::next_credit_note_number(conn, invoice->company_id, document_year(request.credit_note_date));
  if (!number) return std::move(number).take_error();

  CreditNote out;
  out.id = clock::new_uuid();
  out.created_at = clock::now_rfc3339();
  // Company, relation and contact come from the stored invoice and not from the request, so a
  // credit note can't end up with another party than the invoice it corrects.
  out.company_id = invoice->company_id;
  out.business_id = invoice->business_id;
  out.contact_id = invoice->contact_id;
  out.original_invoice_id = request.original_invoice_id;
  out.credit_note_number = std::move(number).value();
  out.credit_note_date = request.credit_note_date;
  out.status = "draft";
  out.subtotal = totals.subtotal;
  out.vat_total = totals.vat_total;
  out.total = totals.total;
  out.notes = request.notes;

  auto inserted = db::execute(conn, kInsertCreditNote,
                              {out.id, out.company_id, out.business_id, out.contact_id, out.original_invoice_id,
                               out.credit_note_number, out.credit_note_date, out.subtotal, out.vat_total, out.total,
                               out.notes, out.created_at});
  if (!inserted) return std::move(inserted).take_error();
  // After the insert above, as the lines refer to the credit note's id. If they fail, the function
  // returns without a commit and the credit note is not kept either.
  if (auto s = db::insert_lines<CreditNoteLineKind>(conn, out.id, lines); !s) return std::move(s).take_error();
  if (auto c = tx->commit(); !c) return std::move(c).take_error();
  return out;
}

Result<Unit> update_credit_note(db::Connection& conn, const UpdateCreditNoteRequest& request) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  // Also proves that the credit note exists and is not final, which the steps below rely on.
  if (auto s = check_date_change(conn, request.id, request.credit_note_date); !s) return s;
  // Moved to another year, it takes the next free number of that year and
  // its old number is free again, unless the number has left the program:
  // then the credit note keeps its year.
  auto was = db::query_single_row(conn, "SELECT credit_note_date, company_id FROM credit_notes WHERE id = ?",
                                  {request.id},
                                  (db::read_two_texts<DateAndCompany, &DateAndCompany::date,
                                                      &DateAndCompany::company_id>));
  if (!was) return std::move(was).take_error();
  // Only the year counts. From 2024-12-30 to 2024-12-31 the number stays; from 2024-12-31 to
  // 2025-01-02 a number of 2025 is needed.
  if (document_year(was->date) != document_year(request.credit_note_date)) {
    auto old_number =
        db::query_single_text(conn, "SELECT credit_note_number FROM credit_notes WHERE id = ?", {request.id});
    if (!old_number) return std::move(old_number).take_error();
    auto left = db::number_has_left(conn, db::DocumentKind::CreditNote, *old_number);
    if (!left) return std::move(left).take_error();
    // Refuses the whole change: returning here also leaves the new notes unwritten, as the update
    // below has not run.
    if (*left) {
      return Error{db::number_keeps_its_year_text("Creditnota", "creditnota", *old_number, document_year(was->date),
                                                  document_year(request.credit_note_date))};
    }
    auto number = db::next_credit_note_number(conn, was->company_id, document_year(request.credit_note_date));
    if (!number) return std::move(number).take_error();
    auto renumbered =
        db::execute(conn, "UPDATE credit_notes SET credit_note_number = ? WHERE id = ?", {*number, request.id});
    if (!renumbered) return std::move(renumbered).take_error();
  }
  // Runs whether or not the number changed, in the same transaction, so number and date can't come
  // to stand in different years. An absent note clears the column.
  auto r = db::execute(conn, "UPDATE credit_notes SET credit_note_date = ?, notes = ? WHERE id = ?",
                       {request.credit_note_date, request.notes, request.id});
  if (!r) return std::move(r).take_error();
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<Unit> update_credit_note_lines(db::Connection& conn, const std::string& credit_note_id,
                                      const std::vector<CreditNoteLine>& new_lines) {
  // The limit is checked in the transaction that writes the lines.
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  std::vector<CreditNoteLine> lines = new_lines;
  // Checks and fills in the totals of the copy; `new_lines` stays as the caller gave it.
  auto checked = check_line_change(conn, credit_note_id, lines);
  if (!checked) return std::move(checked).take_error();
  const DocumentTotals& totals = *checked;

  // Lines and header totals are replaced together. A commit between the two would leave a credit
  // note whose total differs from the sum of its lines, and check_credit_limit goes by stored
  // totals.
  if (auto s = db::replace_lines<CreditNoteLineKind>(conn, credit_note_id, lines); !s) return s;
  auto updated = db::execute(conn, "UPDATE credit_notes SET subtotal = ?, vat_total = ?, total = ? WHERE id = ?",
                             {totals.subtotal, totals.vat_total, totals.total, credit_note_id});
  if (!updated) return std::move(updated).take_error();
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

// Dry run of a write: nothing is stored and no number is taken. The answer holds only for this
// moment, as another credit note may use up the invoice's remaining amount afterwards; the writing
// functions therefore check again in their own transaction.
Result<Unit> check_credit_note(db::Connection& conn, const std::optional<std::string>& invoice_id,
                               const std::optional<std::string>& credit_note_id, const std::string& credit_note_date,
                               const std::vector<CreditNoteLine>& new_lines) {
  // Exactly one of the two must be given: the invoice for a credit note still to be made, or the
  // id of a stored one. Both or neither is refused.
  if (invoice_id.has_value() == credit_note_id.has_value()) return Error{kCheckCreditNoteArgumentsText};
  std::vector<CreditNoteLine> lines = new_lines;
  // A stored draft goes through the checks of update_credit_note and update_credit_note_lines in
  // turn, so its own total does not count against it.
  if (credit_note_id) {
    if (auto s = check_date_change(conn, *credit_note_id, credit_note_date); !s) return std::move(s).take_error();
    if (auto s = check_line_change(conn, *credit_note_id, lines); !s) return std::move(s).take_error();
    return Unit{};
  }
  auto checked = check_new_content(credit_note_date, lines);
  if (!checked) return std::move(checked).take_error();
  if (auto s = check_new_against_invoice(conn, *invoice_id, credit_note_date, lines, checked->total); !s) {
    return std::move(s).take_error();
  }
  return Unit{};
}

Result<Unit> update_credit_note_status(db::Connection& conn, const std::string& credit_note_id,
                                       const std::string& status) {
  // Refused before the transaction starts, so no other word can reach the status column.
  if (status != "draft" && status != "sent") return Error{unknown_status_text(status)};
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto stored = stored_credit_note(conn, credit_note_id);
  if (!stored) return db::or_not_found(std::move(stored), kCreditNoteNotFoundText).take_error();
  // Sending is one-way: draft to sent is allowed, sent to sent as well, but a credit note that was
  // ever sent does not return to draft.
  if (content_final(*stored) && status != "sent") return Error{kCreditNoteStatusBackText};
  Result<int64_t> changed = int64_t{0};
  if (status == "sent") {
    // COALESCE keeps the first moment of sending: marking a sent credit note as sent again
    // succeeds without moving sent_at.
    changed = db::execute(conn, "UPDATE credit_notes SET status = ?, sent_at = COALESCE(sent_at, ?) WHERE id = ?",
                          {status, clock::now_rfc3339(), credit_note_id});
    // The database keeps the parties it printed (printed_parties_triggers).
  } else {
    changed = db::execute(conn, "UPDATE credit_notes SET status = ? WHERE id = ?", {status, credit_note_id});
  }
  if (!changed) return std::move(changed).take_error();
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<Unit> delete_credit_note(db::Connection& conn, const std::string& id) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto stored = stored_credit_note(conn, id);
  if (!stored) return Error{kCreditNoteNotFoundText};
  // Stricter than content_final: any status other than draft stops the deletion, and so does a
  // filled sent_at, even when the status reads draft.
  if (stored->status != "draft" || stored->sent) return Error{kCreditNoteDeleteRefusedText};
  auto r = db::execute(conn, "DELETE FROM credit_notes WHERE id = ?", {id});
  if (!r) return std::move(r).take_error();
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

void register_credit_notes_commands(shell::CommandTable& table) {
  using namespace shell;
  // One command with three kinds of answer. An invoice or a relation each stands alone: combined
  // with a limit or with invoice numbers it is refused instead of being silently ignored. An
  // explicit false for withInvoiceNumbers counts as not given.
  table.sync("get_credit_notes",
             params(db_read(), added_arg<int32_t>("limit"), added_arg<bool>("withInvoiceNumbers"),
                    added_arg<std::string>("businessId"), added_arg<std::string>("invoiceId")),
             [](db::Connection& conn, std::optional<int32_t> limit, std::optional<bool> with_invoice_numbers,
                const std::optional<std::string>& business_id, const std::optional<std::string>& invoice_id) {
               if (invoice_id) {
                 if (limit || with_invoice_numbers.value_or(false) || business_id) {
                   // The type is spelled out because every return of the lambda must have the same
                   // one for it to be deduced.
                   return Result<shell::JsonText>(Error{kInvoiceCreditNotesAloneText});
                 }
                 return get_invoice_credit_notes_json(conn, *invoice_id);
               }
               if (business_id) {
                 if (limit || with_invoice_numbers.value_or(false)) {
                   return Result<shell::JsonText>(Error{kRelationCreditNotesAloneText});
                 }
                 return get_relation_credit_notes_json(conn, *business_id);
               }
               return get_credit_notes_json(conn, limit, with_invoice_numbers.value_or(false));
             });
  table.sync("get_credit_note_lines", params(db_read(), arg<std::string>("creditNoteId")),
             [](db::Connection& conn, const std::string& id) { return get_credit_note_lines(conn, id); });
  table.sync("create_credit_note_with_lines", params(db_conn(), arg<CreateCreditNoteRequest>("request")),
             [](db::Connection& conn, const CreateCreditNoteRequest& request) {
               return create_credit_note_with_lines(conn, request);
             });
  table.sync("update_credit_note", params(db_conn(), arg<UpdateCreditNoteRequest>("request")),
             [](db::Connection& conn, const UpdateCreditNoteRequest& request) {
               return update_credit_note(conn, request);
             });
  table.sync("update_credit_note_lines",
             params(db_conn(), arg<std::string>("creditNoteId"), arg<std::vector<CreditNoteLine>>("lines")),
             [](db::Connection& conn, const std::string& id, const std::vector<CreditNoteLine>& lines) {
               return update_credit_note_lines(conn, id, lines);
             });
  // Registered with db_read, unlike the writing commands around it, since it changes nothing. Both
  // ids are optional at this level; check_credit_note itself insists on exactly one.
  table.sync("check_credit_note",
             params(db_read(), added_arg<std::string>("invoiceId"), added_arg<std::string>("creditNoteId"),
                    arg<std::string>("creditNoteDate"), arg<std::vector<CreditNoteLine>>("lines")),
             [](db::Connection& conn, const std::optional<std::string>& invoice_id,
                const std::optional<std::string>& credit_note_id, const std::string& date,
                const std::vector<CreditNoteLine>& lines) {
               return check_credit_note(conn, invoice_id, credit_note_id, date, lines);
             });
  table.sync("update_credit_note_status",
             params(db_conn(), arg<std::string>("creditNoteId"), arg<std::string>("status")),
             [](db::Connection& conn, const std::string& id, const std::string& status) {
               return update_credit_note_status(conn, id, status);
             });
  table.sync("delete_credit_note", params(db_conn(), arg<std::string>("id")),
             [](db::Connection& conn, const std::string& id) { return delete_credit_note(conn, id); });
}

}  // namespace brevaan
