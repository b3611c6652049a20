// What the documents (invoices, credit notes, quotes, expenses) share: the
// year of their numbers, the dates the core gives a new document, the check
// of the dates a caller sends and of the rows a document refers to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

inline constexpr const char* kInvoiceDateInvalidText = "De factuurdatum moet een bestaande datum zijn (JJJJ-MM-DD).";
inline constexpr const char* kDueDateInvalidText = "De vervaldatum moet een bestaande datum zijn (JJJJ-MM-DD).";
inline constexpr const char* kCreditNoteDateInvalidText =
    "De creditnotadatum moet een bestaande datum zijn (JJJJ-MM-DD).";
inline constexpr const char* kOfferteDateInvalidText = "De offertedatum moet een bestaande datum zijn (JJJJ-MM-DD).";
inline constexpr const char* kValidUntilInvalidText =
    "De datum 'Geldig tot' moet een bestaande datum zijn (JJJJ-MM-DD).";
inline constexpr const char* kExpenseDateInvalidText = "De uitgavedatum moet een bestaande datum zijn (JJJJ-MM-DD).";

inline constexpr const char* kPaidAtInvalidText =
    "Het betaalmoment moet een bestaand tijdstip zijn (JJJJ-MM-DDTUU:MM:SSZ).";

// The years a document's date may lie in.
inline constexpr int64_t kFirstDocumentYear = 1900;
inline constexpr int64_t kLastDocumentYear = 2199;
inline constexpr const char* kPaymentDateInvalidText = "De betaaldatum moet een bestaande datum zijn (JJJJ-MM-DD).";
inline constexpr const char* kPaymentDateInFutureText = "De betaaldatum kan niet in de toekomst liggen.";
inline constexpr const char* kPaymentDateBeforeInvoiceText = "De betaaldatum kan niet voor de factuurdatum liggen.";
inline constexpr const char* kPaymentDateBeforeExpenseText = "De betaaldatum kan niet voor de uitgavedatum liggen.";
// Marked paid without a day: today is the day it is paid, under the same checks.
inline constexpr const char* kPaidTodayBeforeInvoiceText =
    "De betaaldatum (vandaag) kan niet voor de factuurdatum liggen.";


inline constexpr const char* kUnknownCompanyText = "Onbekend bedrijf.";

// Under the small-business scheme (the company's is_kor) a document states no VAT.
inline constexpr const char* kKorVatRateText =
    "Uw bedrijf valt onder de kleineondernemersregeling (KOR): u rekent geen btw. Gebruik 0% btw.";
inline constexpr const char* kKorQuoteConversionText =
    "Deze offerte rekent btw, maar uw bedrijf valt onder de kleineondernemersregeling (KOR): een factuur "
    "mag geen btw vermelden. Maak een nieuwe factuur met 0% btw.";
inline constexpr const char* kUnknownRelationText = "Onbekende relatie.";
inline constexpr const char* kUnknownContactText = "Onbekende contactpersoon.";

// "Onbekende status: betaald."
std::string unknown_status_text(const std::string& status);

// The year of a document's own date ("2027-01-01" gives "2027"): a number
// always carries the year its document is dated in. The date must have
// passed is_calendar_date.
std::string document_year(std::string_view date);

// `prefix` followed by `n` zero-padded to at least `width` digits.
std::string document_number(std::string_view prefix, int64_t n, int width);

// The local calendar date `days` days after today ("YYYY-MM-DD"); a new
// document is dated by the calendar on the user's wall.
std::string local_date_after_days(int64_t days);

// The days of month `m` (1 to 12) of year `y` in the Gregorian calendar.
int64_t days_in_month(int64_t y, int64_t m);

// True for a real calendar date written "YYYY-MM-DD".
bool is_calendar_date(std::string_view text);

// ok for a real calendar date, else `refusal`.
Status check_calendar_date(std::string_view text, const char* refusal);

// A document's own date: a real calendar date (else `refusal`) in the years
// kFirstDocumentYear to kLastDocumentYear (else "<noun> moet tussen 1900 en
// 2199 liggen.", `noun` being "De factuurdatum" and the like).
Status check_document_date(std::string_view text, const char* refusal, const char* noun);

// Refuses a date (`later`, of `later_noun`) before the document's own date
// (`date`, of `date_noun`), both real calendar dates:
// "De vervaldatum (2026-03-01) ligt vóór de factuurdatum (2026-03-02).".
Status check_not_before(std::string_view later, const char* later_noun, std::string_view date,
                        const char* date_noun);

// True for a real moment in RFC 3339 form ("2026-03-02T10:15:00Z",
// "2026-03-02T11:15:00.123+01:00"; T or t, Z or z) or a real calendar
// date, in the years a document's date may lie in.
bool is_real_moment(std::string_view text);
// The moment a payment on the day `date` ("YYYY-MM-DD", the user's own
// calendar) is stored as: noon UTC of that day, so its date is that day
// wherever it is read, in the reports' months as on the screen. Refused in
// Dutch: no real date, a day after today (local) or before `document_date`
// (`before_document` is the refusal then).
Result<std::string> payment_moment(std::string_view date, std::string_view document_date,
                                   const char* before_document);

// Refuses a relation (when given) that is not stored: kUnknownRelationText.
Status check_relation(db::Connection& conn, const OptText& business_id);

// Refuses, in this order, a company, a relation or a contact person (when
// given) that is not stored: the texts above.
Status check_references(db::Connection& conn, const std::string& company_id, const OptText& business_id,
                        const OptText& contact_id);

// Whether the company `company_id` is under the small-business scheme; a
// company that is not stored is not.
Result<bool> company_under_kor(db::Connection& conn, const std::string& company_id);

// The refusal of issuing `document` ("factuur" or "offerte": sending,
// exporting, mailing or converting it) while its company is under the
// scheme and line `line_number` (from 1) charges `rate`:
// "Regel 2 („Werk“) rekent 21% btw, maar uw bedrijf valt onder de
// kleineondernemersregeling (KOR): deze factuur kan zo niet worden
// verzonden, geëxporteerd of gemaild. Zet de regel op 0% btw."
std::string kor_issue_text(std::string_view document, size_t line_number, std::string_view description, double rate);

// Issuing a document that charges VAT while its company is under the scheme
// is refused, naming its first line with another rate than 0 (a document
// made before the switch keeps its rates, but leaves the program only at
// 0 %): that refusal, or nothing when the document may be issued.
template <class L>
Result<OptText> kor_issue_refusal(db::Connection& conn, const std::string& company_id, const std::vector<L>& lines,
                                  std::string_view document) {
  size_t first = 0;
  while (first < lines.size() && lines[first].vat_rate == 0) ++first;
  if (first == lines.size()) return OptText();
  auto kor = company_under_kor(conn, company_id);
  if (!kor) return std::move(kor).take_error();
  if (!*kor) return OptText();
  return OptText(kor_issue_text(document, first + 1, lines[first].description, lines[first].vat_rate));
}

// The same refusal where the caller has read already whether the company is
// under the scheme.
template <class L>
OptText kor_issue_refusal(bool under_kor, const std::vector<L>& lines, std::string_view document) {
  if (!under_kor) return OptText();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].vat_rate != 0)
      return OptText(kor_issue_text(document, i + 1, lines[i].description, lines[i].vat_rate));
  }
  return OptText();
}

// While the company is under the scheme, every line's VAT rate is 0 or one
// of `allowed` (a credit note may carry the rates of the invoice it
// credits); otherwise kKorVatRateText. Without the scheme every rate passes.
template <class L>
Status check_kor_rates(db::Connection& conn, const std::string& company_id, const std::vector<L>& lines,
                       const std::vector<double>& allowed = {}) {
  bool any_vat = false;
  for (const L& line : lines) any_vat = any_vat || line.vat_rate != 0;
  if (!any_vat) return ok_status();
  auto kor = company_under_kor(conn, company_id);
  if (!kor) return std::move(kor).take_error();
  if (!*kor) return ok_status();
  for (const L& line : lines) {
    if (line.vat_rate == 0) continue;
    bool mirrored = false;
    for (double rate : allowed) mirrored = mirrored || rate == line.vat_rate;
    if (!mirrored) return Error{kKorVatRateText};
  }
  return ok_status();
}

}  // namespace brevaan
