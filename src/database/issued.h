// What has left the program with a document: when a document counts as
// issued (issued_sql), the parties it printed once it was issued
// (printed_parties: one descriptor for the copy, the triggers that make it
// and its read), and the numbers of documents exported or handed to the mail
// program (released_numbers).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan::db {

enum class DocumentKind { Invoice, CreditNote, Offerte };

// The condition under which a row `alias` of the kind's table has been
// issued: an invoice once sent or paid (its moments stay whatever its status
// says later, and a stored "overdue" counts too), a credit note once sent, a
// quote once it left "concept". `alias` may be a table alias or NEW/OLD.
std::string issued_sql(DocumentKind kind, std::string_view alias);

// The same for an invoice read into the program: its stored status and
// whether a moment of sending or payment is stored.
bool invoice_issued(std::string_view stored_status, bool sent_or_paid_moment);

// Whether an invoice's content is final (every edit of it refused): sent or
// paid by its stored word, or ever stamped so. Unlike invoice_issued, a
// stored "overdue" without a moment (no screen stores one) may be edited.
bool invoice_content_final(std::string_view stored_status, bool sent_or_paid_moment);

// Copies the document's company, relation and contact person as they stand
// now into printed_parties. A copy once made stays: marking the document
// sent again, or paid, keeps the parties of the first time. The triggers of
// printed_parties_triggers() do this for every writer; this is for a
// document issued before they existed.
Status store_printed_parties(Connection& conn, DocumentKind kind, const std::string& document_id);

// The statements that give every document already issued (of any kind) and
// still without one a copy of today's records, the best that can be known of
// what it printed.
std::vector<std::string> printed_parties_of_sent_documents();

// The triggers that copy a document's parties the moment it is first issued,
// by whichever program writes the row (CREATE TRIGGER IF NOT EXISTS, one per
// kind and per insert or update).
std::vector<std::string> printed_parties_triggers();

// The contact person's name parts as the copy holds them.
struct PrintedContact {
  OptText first_name;
  OptText middle_name;
  OptText last_name;
};

// Puts the parties a sent document printed (its row of printed_parties) over
// the current records read into `company`, `business` and `contact`: the
// company's and the relation's own fields and the contact person's name; the
// company's look (colours, template, font, logo) stays today's. A required
// text of the copy that cannot be read leaves today's value. False, with
// nothing changed, for a document without a copy (a draft).
Result<bool> read_printed_parties(Connection& conn, const std::string& document_id, Company& company,
                                  Business& business, std::optional<PrintedContact>& contact);

// The printed_parties columns that classify a sale in the VAT return: the
// relation's country and VAT number at sending.
inline constexpr const char* kPrintedCountryColumn = "business_country";
inline constexpr const char* kPrintedVatNumberColumn = "business_vat_number";

// Records that the document's number has left the program; recording it
// again changes nothing.
Status release_number(Connection& conn, DocumentKind kind, const std::string& number);

// A number leaves the program only with a PDF that was written or a mail
// hand-off that was made. While one is being made the number is reserved
// (pending_releases), so that no draft can go and hand its number to
// another document meanwhile; the end of the writing settles it: written,
// the number is released; not written, the reservation is withdrawn and the
// number is free again, unless another writing of it is still under way or
// it had left before.
Status reserve_number(Connection& conn, DocumentKind kind, const std::string& number);
Status settle_reserved_number(Connection& conn, DocumentKind kind, const std::string& number, bool written);

// True when the number has been released (a PDF written, a mail hand-off
// made): a release is for good.
Result<bool> number_released(Connection& conn, DocumentKind kind, const std::string& number);

// True when the number has left the program, or may have: it is released,
// or a writing of it is under way (or was cut short by a crash).
Result<bool> number_has_left(Connection& conn, DocumentKind kind, const std::string& number);

// The refusal of a draft whose number has left the program and whose date
// is moved to another year: "Factuur INV-2026-0014 is al als PDF of per
// e-mail verstuurd; het nummer blijft bij 2026. Maak een nieuwe factuur in
// 2025." (`noun` "Factuur", `lower_noun` "factuur"). The year named is the
// one the number carries, else `date_year`, that of its stored date. A
// document that has no mail hand-off (a quote: `mailable` false) left only
// as a PDF, and the text says "is al als PDF verstuurd".
std::string number_keeps_its_year_text(const char* noun, const char* lower_noun, const std::string& number,
                                       std::string_view date_year, std::string_view new_year,
                                       bool mailable = true);

}  // namespace brevaan::db
