// The invoice's writes: creating, rewriting, its lines, its status and
// deleting, each in one transaction, with the checks that keep a sent or paid
// invoice as it was issued.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "commands/document_common.h"
#include "commands/invoices.h"
#include "commands/invoices_queries.h"
#include "database/document_lines.h"
#include "database/issued.h"
#include "database/numbering.h"
#include "database/rows.h"
#include "database/state.h"
#include "records/line_totals.h"

namespace brevaan {

namespace {

constexpr const char* kInsertInvoice =
    "INSERT INTO invoices (id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date, "
    "status, subtotal, vat_total, total, paid_at, sent_at, notes, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The totals follow the lines (store_totals_of_lines), never the caller.
constexpr const char* kUpdateInvoice =
    "UPDATE invoices SET business_id = ?, invoice_date = ?, due_date = ?, notes = ? WHERE id = ?";

bool known_status(const std::string& status) {
  return status == "draft" || status == "sent" || status == "paid" || status == "overdue" || status == "cancelled";
}

// The stored status and whether a moment of sending or payment is stored
// (it stays whatever the status says later).
struct StoredInvoice {
  std::string status;
  bool stamped = false;
  // Sent, paid or overdue, or ever stamped so: in the VAT return, never
  // deleted, its status only moving on.
  bool issued() const { return db::invoice_issued(status, stamped); }
};

// No invoice with that id: kInvoiceNotFoundText.
Result<StoredInvoice> stored_invoice(db::Connection& conn, const std::string& id) {
  auto row = db::query_single_row(
      conn, "SELECT status, sent_at IS NOT NULL OR paid_at IS NOT NULL FROM invoices WHERE id = ?", {id},
      [](const db::Row& r) -> Result<StoredInvoice> {
        StoredInvoice s;
        db::RowScan scan(r);
        scan.text(0, s.status);
        scan.boolean(1, s.stamped);
        return scan.finish(std::move(s));
      });
  return db::or_not_found(std::move(row), kInvoiceNotFoundText);
}

// New lines of a stored invoice state no VAT while its company is under the
// small-business scheme.
Status check_kor_rates_of(db::Connection& conn, const std::string& invoice_id, const std::vector<InvoiceLine>& lines) {
  auto company = db::or_not_found(
      db::query_single_text(conn, "SELECT company_id FROM invoices WHERE id = ?", {invoice_id}), kInvoiceNotFoundText);
  if (!company) return std::move(company).take_error();
  return check_kor_rates(conn, *company, lines);
}

// Content of a sent or paid invoice, or of one that ever was, is final (a
// stored "overdue" without a moment, which no screen stores, may be edited).
bool content_final(const StoredInvoice& s) { return db::invoice_content_final(s.status, s.stamped); }

// The order in which an issued invoice's status moves on; draft and
// cancelled lie before it.
int issued_rank(const std::string& status) {
  if (status == "sent") return 1;
  if (status == "overdue") return 2;
  if (status == "paid") return 3;
  return 0;
}

Status check_dates(const Invoice& invoice) {
  if (auto s = check_document_date(invoice.invoice_date, kInvoiceDateInvalidText, "De factuurdatum"); !s) return s;
  if (auto s = check_document_date(invoice.due_date, kDueDateInvalidText, "De vervaldatum"); !s) return s;
  return check_not_before(invoice.due_date, "De vervaldatum", invoice.invoice_date, "de factuurdatum");
}

// The amounts a caller sends, each within the bound every later sum and
// comparison relies on (the credit limit above all). The totals are then
// computed from the lines; one that could never be real is still refused.
Status check_amounts(const Invoice* invoice, const std::vector<InvoiceLine>& lines) {
  if (invoice) {
    for (int64_t v : {invoice->subtotal, invoice->vat_total, invoice->total}) {
      if (auto s = checked_amount(v); !s) return std::move(s).take_error();
    }
  }
  for (const InvoiceLine& line : lines) {
    if (auto s = checked_amount(line.unit_price); !s) return std::move(s).take_error();
    if (auto s = checked_amount(line.total); !s) return std::move(s).take_error();
  }
  return ok_status();
}

// Sets the invoice's totals to those of its stored lines (after they were
// written in this transaction): what a caller sends as totals is never stored.
Status store_totals_of_lines(db::Connection& conn, const std::string& invoice_id) {
  auto lines = db::select_lines<InvoiceLineKind>(conn, invoice_id);
  if (!lines) return std::move(lines).take_error();
  auto totals = compute_totals(*lines);
  if (!totals) return std::move(totals).take_error();
  auto updated = db::execute(conn, "UPDATE invoices SET subtotal = ?, vat_total = ?, total = ? WHERE id = ?",
                             {totals->subtotal, totals->vat_total, totals->total, invoice_id});
  if (!updated) return std::move(updated).take_error();
  return ok_status();
}

}  // namespace

Result<Invoice> create_invoice_with_lines(db::Connection& conn, const CreateInvoiceRequest& request) {
  if (auto s = check_amounts(&request.invoice, request.lines); !s) return std::move(s).take_error();
  // The totals are the lines' own, whatever the request says.
  std::vector<InvoiceLine> lines = request.lines;
  auto totals = checked_document_totals(lines);
  if (!totals) return std::move(totals).take_error();
  if (auto s = check_dates(request.invoice); !s) return std::move(s).take_error();
  if (!known_status(request.invoice.status)) return Error{unknown_status_text(request.invoice.status)};
  if (request.invoice.paid_at && !is_real_moment(*request.invoice.paid_at)) return Error{kPaidAtInvalidText};

  // The number is drawn in the transaction that stores it: no other
  // process can take the same one, and a refusal or a crash leaves no gap.
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  const Invoice& in = request.invoice;
  if (auto s = check_references(conn, in.company_id, in.business_id, in.contact_id); !s) {
    return std::move(s).take_error();
  }
  if (auto s = check_kor_rates(conn, in.company_id, lines); !s) return std::move(s).take_error();
  Invoice out = in;
  out.invoice_number = next_invoice_number(conn, document_year(out.invoice_date));
  out.id = clock::new_uuid();
  out.created_at = clock::now_rfc3339();
  out.subtotal = totals->subtotal;
  out.vat_total = totals->vat_total;
  out.total = totals->total;
  // Created sent or paid: stamped as the status change would stamp it.
  out.sent_at.reset();
  if (out.status == "sent") out.sent_at = out.created_at;
  if (out.status == "paid" && !out.paid_at) out.paid_at = out.created_at;

  auto inserted = db::execute(conn, kInsertInvoice,
                              {out.id, out.company_id, out.business_id, out.contact_id, out.invoice_number,
                               out.invoice_date, out.due_date, out.status, out.subtotal, out.vat_total, out.total,
                               out.paid_at, out.sent_at, out.notes, out.created_at});
  if (!inserted) return std::move(inserted).take_error();
  if (auto s = db::insert_lines<InvoiceLineKind>(conn, out.id, lines); !s) return std::move(s).take_error();
  // Created sent or paid: the database keeps the parties it printed
  // (printed_parties_triggers).
  if (auto c = tx->commit(); !c) return std::move(c).take_error();
  return out;
}

Result<Unit> update_invoice(db::Connection& conn, const Invoice& invoice,
                            const std::optional<std::vector<InvoiceLine>>& lines) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto stored = stored_invoice(conn, invoice.id);
  if (!stored) return std::move(stored).take_error();
  if (content_final(*stored)) return Error{kInvoiceSentOrPaidText};
  static const std::vector<InvoiceLine> kNoLines;
  if (auto s = check_amounts(&invoice, lines ? *lines : kNoLines); !s) return s;
  std::optional<std::vector<InvoiceLine>> new_lines = lines;
  if (new_lines) {
    if (auto totals = checked_document_totals(*new_lines); !totals) return std::move(totals).take_error();
  }
  if (auto s = check_dates(invoice); !s) return s;
  if (auto s = check_relation(conn, invoice.business_id); !s) return s;
  if (new_lines) {
    if (auto s = check_kor_rates_of(conn, invoice.id, *new_lines); !s) return s;
  }

  // A draft moved to another year takes the next free number of that year
  // and its old number is free again, unless the number has left the
  // program: then the draft keeps its year.
  auto stored_date = db::or_not_found(
      db::query_single_text(conn, "SELECT invoice_date FROM invoices WHERE id = ?", {invoice.id}), kInvoiceNotFoundText);
  if (!stored_date) return std::move(stored_date).take_error();
  if (document_year(*stored_date) != document_year(invoice.invoice_date)) {
    auto old_number = db::query_single_text(conn, "SELECT invoice_number FROM invoices WHERE id = ?", {invoice.id});
    if (!old_number) return std::move(old_number).take_error();
    auto left = db::number_has_left(conn, db::DocumentKind::Invoice, *old_number);
    if (!left) return std::move(left).take_error();
    if (*left) {
      return Error{db::number_keeps_its_year_text("Factuur", "factuur", *old_number, document_year(*stored_date),
                                                  document_year(invoice.invoice_date))};
    }
    const std::string number = next_invoice_number(conn, document_year(invoice.invoice_date));
    auto renumbered = db::execute(conn, "UPDATE invoices SET invoice_number = ? WHERE id = ?", {number, invoice.id});
    if (!renumbered) return std::move(renumbered).take_error();
  }

  auto updated = db::execute(conn, kUpdateInvoice,
                             {invoice.business_id, invoice.invoice_date, invoice.due_date, invoice.notes, invoice.id});
  if (!updated) return std::move(updated).take_error();
  if (new_lines) {
    if (auto s = db::replace_lines<InvoiceLineKind>(conn, invoice.id, *new_lines); !s) return s;
  }
  if (auto s = store_totals_of_lines(conn, invoice.id); !s) return s;
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<Unit> update_invoice_lines(db::Connection& conn, const std::string& invoice_id,
                                  const std::vector<InvoiceLine>& lines) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto stored = stored_invoice(conn, invoice_id);
  if (!stored) return std::move(stored).take_error();
  if (content_final(*stored)) return Error{kInvoiceLinesSentOrPaidText};
  if (auto s = check_amounts(nullptr, lines); !s) return s;
  std::vector<InvoiceLine> new_lines = lines;
  if (auto totals = checked_document_totals(new_lines); !totals) return std::move(totals).take_error();
  if (auto s = check_kor_rates_of(conn, invoice_id, new_lines); !s) return s;

  if (auto s = db::replace_lines<InvoiceLineKind>(conn, invoice_id, new_lines); !s) return s;
  if (auto s = store_totals_of_lines(conn, invoice_id); !s) return s;
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<OptText> invoice_issue_refusal(db::Connection& conn, const std::string& invoice_id) {
  auto stored = stored_invoice(conn, invoice_id);
  if (!stored) return std::move(stored).take_error();
  // An invoice issued already is history: its PDF states what it charged.
  if (stored->issued()) return OptText();
  auto company = db::or_not_found(
      db::query_single_text(conn, "SELECT company_id FROM invoices WHERE id = ?", {invoice_id}), kInvoiceNotFoundText);
  if (!company) return std::move(company).take_error();
  auto lines = db::select_lenient_lines<InvoiceLineKind>(conn, invoice_id);
  if (!lines) return std::move(lines).take_error();
  return kor_issue_refusal(conn, *company, *lines, "factuur");
}

Status check_invoice_issue(db::Connection& conn, const std::string& invoice_id) {
  auto refusal = invoice_issue_refusal(conn, invoice_id);
  if (!refusal) return std::move(refusal).take_error();
  if (*refusal) return Error{**refusal};
  return ok_status();
}

Result<Unit> update_invoice_status(db::Connection& conn, const std::string& invoice_id, const std::string& status,
                                   const std::optional<std::string>& payment_date) {
  if (!known_status(status)) return Error{unknown_status_text(status)};
  if (payment_date && status != "paid") return Error{kPaymentDateNotPaidText};
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto stored = stored_invoice(conn, invoice_id);
  if (!stored) return std::move(stored).take_error();
  if (stored->issued() && issued_rank(status) < std::max(issued_rank(stored->status), 1)) {
    return Error{kInvoiceStatusBackText};
  }
  // Issued now (sent, or straight to paid): under the KOR only at 0 %.
  if (!stored->issued() && issued_rank(status) > 0) {
    if (auto s = check_invoice_issue(conn, invoice_id); !s) return s;
  }
  Result<int64_t> changed = int64_t{0};
  if (status == "paid") {
    auto dated = db::or_not_found(
        db::query_single_text(conn, "SELECT invoice_date FROM invoices WHERE id = ?", {invoice_id}),
        kInvoiceNotFoundText);
    if (!dated) return std::move(dated).take_error();
    if (payment_date) {
      auto paid = payment_moment(*payment_date, *dated, kPaymentDateBeforeInvoiceText);
      if (!paid) return std::move(paid).take_error();
      // The day the user gives is the day it was paid, also when the
      // invoice is paid already: a payment booked on the wrong day is
      // corrected so (as an expense's is).
      changed = db::execute(conn, "UPDATE invoices SET status = ?, paid_at = ? WHERE id = ?",
                            {status, std::move(paid).value(), invoice_id});
    } else {
      // Without a day it is paid today (by the user's calendar), under the
      // same checks as a day given: never before the invoice's own date.
      const clock::TimePoint now = clock::now();
      if (is_calendar_date(*dated) && clock::format_date_local(now) < *dated) return Error{kPaidTodayBeforeInvoiceText};
      // Marked paid again without a day: the first moment stays.
      changed = db::execute(conn, "UPDATE invoices SET status = ?, paid_at = COALESCE(paid_at, ?) WHERE id = ?",
                            {status, clock::format_rfc3339(now), invoice_id});
    }
  } else if (status == "sent") {
    changed = db::execute(conn, "UPDATE invoices SET status = ?, sent_at = COALESCE(sent_at, ?) WHERE id = ?",
                          {status, clock::now_rfc3339(), invoice_id});
  } else {
    changed = db::execute(conn, "UPDATE invoices SET status = ? WHERE id = ?", {status, invoice_id});
  }
  if (!changed) return std::move(changed).take_error();
  // Issued now: the database keeps the parties it printed
  // (printed_parties_triggers); a copy made earlier stays.
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<Unit> delete_invoice(db::Connection& conn, const std::string& id) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto stored = stored_invoice(conn, id);
  if (!stored) return Error{kInvoiceNotFoundText};
  if (stored->issued()) {
    return Error{kInvoiceDeleteRefusedText};
  }
  auto credited = db::query_single_int64(conn, "SELECT COUNT(*) FROM credit_notes WHERE original_invoice_id = ?", {id});
  if (!credited) return std::move(credited).take_error();
  if (*credited != 0) return Error{kInvoiceHasCreditNotesText};

  auto unlinked = db::execute(conn, "UPDATE offertes SET invoice_id = NULL WHERE invoice_id = ?", {id});
  if (!unlinked) return std::move(unlinked).take_error();
  auto deleted = db::execute(conn, "DELETE FROM invoices WHERE id = ?", {id});
  if (!deleted) return std::move(deleted).take_error();
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

}  // namespace brevaan
