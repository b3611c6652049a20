/*
 * Turns the loaded records of an invoice, credit note or quote into the finished model that a
 * layout prints. A builder copies parties, lines, appearance and labels, then derives the VAT
 * totals, the exemption, the total's label and the VAT note from the company and the lines, in
 * that order because the label and the note depend on the exemption. Texts bound for markup fields
 * are escaped on the way in, while record fields, number, notes and the VAT note stay plain.
 * Nothing is kept between calls.
 */
#include "pdf/model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "pdf/format.h"
#include "pdf/markup_basics.h"
#include "records/sales_vat.h"

#ifndef BREVAAN_VENDOR_WEB_ADDRESS
#define BREVAAN_VENDOR_WEB_ADDRESS "www.brevaan.nl"
#endif

namespace brevaan::pdf {

namespace {

using basics::bold;
using basics::present;
using basics::round_to_int64;

// Days since 1970-01-01 of a real "YYYY-MM-DD" date, or nothing for any other text.
std::optional<int64_t> day_number(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int64_t part[3] = {0, 0, 0};
  const size_t from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (size_t k = from[i]; k < from[i] + len[i]; ++k) {
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
      part[i] = part[i] * 10 + (text[k] - '0');
    }
  }
  int64_t y = part[0];
  const int64_t m = part[1], d = part[2];
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m < 1 || m > 12 || d < 1 || d > (m == 2 && leap ? 29 : kDays[m - 1])) return std::nullopt;
  // Years are counted from March, so that a leap day is the last day of its year; January and
  // February belong to the year before. 2024-03-01 keeps y = 2024, which gives era 5, yoe 24 and
  // doy 0, and so 730485 + 8760 + 6 - 0 + 0 - 719468 = 19783.
  y -= m <= 2;
  // January of year 0000 gives y = -1; subtracting 399 makes the division round down to era -1, so
  // yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

template <class Line>
std::vector<PdfLine> to_pdf_lines(const std::vector<Line>& lines) {
  std::vector<PdfLine> out;
  out.reserve(lines.size());
  for (const auto& l : lines) out.push_back({l.description, l.quantity, l.unit_price, l.vat_rate, l.total});
  return out;
}

// Fills what invoices and credit notes share. The caller still has to set the three labelled
// values, the payment note, number, notes and amounts, and then pass the model through
// build_pdf_document_model.
PdfDocumentModel with_look(const Company& company, const Business& business, const OptText& contact_name,
                           std::vector<PdfLine> lines, const PdfAppearance& look, const PdfLabels& labels) {
  PdfDocumentModel m;
  m.company = company;
  m.business = business;
  m.contact_name = contact_name;
  m.lines = std::move(lines);
  m.primary_color = look.primary_color;
  m.secondary_color = look.secondary_color;
  m.accent_color = look.accent_color;
  m.logo_path = look.logo_path;
  m.logo_format = look.logo_format;
  m.hide_company_name = look.hide_company_name;
  m.font_id = look.font_id;
  m.logo_placeholder = look.logo_placeholder;
  m.title = labels.title;
  m.date_label = labels.date_label;
  m.second_label = labels.second_label;
  m.third_label = labels.third_label;
  m.payment_title = labels.payment_title;
  m.total_label = labels.total_label;
  return m;
}

}  // namespace

// The texts are placed by position, so two swapped ones still compile. The second and third label
// must match what build_invoice_pdf_model puts in second_value and third_value: the due date and
// the term.
PdfLabels invoice_labels() {
  return {"FACTUUR", "Factuurdatum", "Vervaldatum", "Betalingstermijn", "Betaalinformatie", "Totaal (incl. BTW)"};
}

// Here the second value is the credited invoice's number and the third its date.
PdfLabels credit_note_labels() {
  return {"CREDITNOTA", "Creditnotadatum", "Referentie", "Factuurdatum", "Creditering",
          "Totaal te crediteren (incl. BTW)"};
}

namespace {
// A sum overflows only when both amounts have the same sign, so the sign of amount tells which
// limit was passed. The builtin has stored the wrapped sum by then, and the assignment replaces
// it.
void add_saturating(int64_t& slot, int64_t amount) {
  if (__builtin_add_overflow(slot, amount, &slot))
    slot = amount > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
}  // namespace

VatByRate vat_by_rate(const std::vector<PdfLine>& lines) {
  VatByRate map;
  for (const auto& line : lines) {
    const double rate = std::isnan(line.vat_rate) ? 0.0 : line.vat_rate;
    const int64_t key = round_to_int64(rate * 100.0);
    // VAT is rounded per line before it is added: two lines of 2 cents at 21 % give 0.42 and so 0
    // each, while 4 cents at once would give 0.84 and so 1.
    const int64_t amount = round_to_int64(rate * static_cast<double>(line.total) / 100.0);
    VatRateTotals& slot = map[key];
    add_saturating(slot.base, line.total);
    add_saturating(slot.vat, amount);
  }
  return map;
}

// Tests the same rounded rate that vat_by_rate uses as its key, so a rate of 0.004 (0.4, rounded
// to 0) charges nothing here and lands in the 0 group there. A negative rate that does not round
// to 0 counts as charging.
bool charges_vat(const std::vector<PdfLine>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const PdfLine& l) { return round_to_int64(l.vat_rate * 100.0) != 0; });
}

// Without lines nothing charges VAT, so an empty document of a company under the KOR states the
// exemption.
bool document_states_kor(const Company& company, const std::vector<PdfLine>& lines) {
  return company.is_kor && !charges_vat(lines);
}

namespace {

constexpr std::string_view kInclVat = " (incl. BTW)";

// The total's label of a document that states the exemption: no VAT is
// included in it, so the label says nothing of VAT.
std::string exempt_total_label(std::string label) {
  // The size test comes first because the subtraction would wrap on a shorter label. "Totaal
  // (incl. BTW)" has 18 characters and loses the last 12, the space before the bracket included,
  // which leaves "Totaal"; a label without this ending is returned as it is.
  if (label.size() >= kInclVat.size() && label.compare(label.size() - kInclVat.size(), kInclVat.size(), kInclVat) == 0)
    label.erase(label.size() - kInclVat.size());
  return label;
}

// Reverse charge or export; a document that states the exemption says
// nothing of an export beside it (it charges no VAT at all).
OptText treatment_note(bool kor_exempt, const Business& business, const std::vector<PdfLine>& lines) {
  auto note = vat_treatment_note(business, lines);
  if (kor_exempt && note && *note == kExportNote) return std::nullopt;
  return note;
}

}  // namespace

// kor_exempt has to be set before the label and the note, since both read it.
PdfDocumentModel build_pdf_document_model(PdfDocumentModel fields) {
  fields.vat_by_rate = vat_by_rate(fields.lines);
  fields.kor_exempt = document_states_kor(fields.company, fields.lines);
  if (fields.kor_exempt) fields.total_label = exempt_total_label(std::move(fields.total_label));
  fields.vat_note = treatment_note(fields.kor_exempt, fields.business, fields.lines);
  return fields;
}

PdfDocumentModel build_invoice_pdf_model(const InvoicePdfData& data, const PdfAppearance& look) {
  const Company& c = data.company;
  PdfDocumentModel m =
      with_look(c, data.business, data.contact_name, to_pdf_lines(data.lines), look, invoice_labels());
  const std::string due = escape_markup_text(format_document_date(data.invoice.due_date, c.date_format));
  m.date_value = escape_markup_text(format_document_date(data.invoice.invoice_date, c.date_format));
  m.second_value = due;
  // The term printed is the one the two dates give, so it never contradicts the due date; only
  // when a date is unreadable does the relation's (or the company's) term stand in.
  const auto from = day_number(data.invoice.invoice_date);
  const auto to = day_number(data.invoice.due_date);
  // From 2025-01-20 to 2025-02-03 is 14 days, whatever term the relation has.
  const int64_t term = from && to ? *to - *from
                       : data.business.payment_term ? *data.business.payment_term
                                                    : c.default_payment_term;
  m.third_value = escape_markup_text(std::to_string(term)) + " dagen";
  m.payment_note = "Gelieve te betalen voor " + bold(due);
  m.number = data.invoice.invoice_number;
  m.notes = data.invoice.notes;
  m.subtotal = data.invoice.subtotal;
  m.total = data.invoice.total;
  return build_pdf_document_model(std::move(m));
}

PdfDocumentModel build_credit_note_pdf_model(const CreditNotePdfData& data, const PdfAppearance& look) {
  const Company& c = data.company;
  PdfDocumentModel m =
      with_look(c, data.business, data.contact_name, to_pdf_lines(data.lines), look, credit_note_labels());
  m.date_value = escape_markup_text(format_document_date(data.credit_note.credit_note_date, c.date_format));
  m.second_value = escape_markup_text(data.credited_invoice_number);
  m.third_value = escape_markup_text(format_document_date(data.credited_invoice_date, c.date_format));
  // A credit note asks nothing of the customer: it says what becomes of the amount.
  m.payment_note = "Het bedrag van deze creditnota wordt verrekend met factuur " +
                   bold(escape_markup_text(data.credited_invoice_number)) + " of aan u terugbetaald.";
  m.number = data.credit_note.credit_note_number;
  m.notes = data.credit_note.notes;
  m.subtotal = data.credit_note.subtotal;
  m.total = data.credit_note.total;
  // Has to run before the check below, which reads kor_exempt and vat_note. A reverse charge or
  // export note set here is kept.
  m = build_pdf_document_model(std::move(m));
  // A company under the KOR that credits a VAT invoice refunds the VAT it
  // charged: the credit note says so beside its VAT rows.
  if (c.is_kor && !m.kor_exempt && !m.vat_note) {
    // The number goes in unescaped, unlike in payment_note, because vat_note holds plain text.
    m.vat_note = "Deze creditnota crediteert ook de btw die op factuur " + data.credited_invoice_number +
                 " in rekening is gebracht.";
  }
  return m;
}

OffertePdfModel build_offerte_pdf_model(const OffertePdfData& data, const PdfAppearance& look) {
  const Company& c = data.company;
  OffertePdfModel m;
  m.formatted_date = escape_markup_text(format_document_date(data.offerte.offerte_date, c.date_format));
  m.formatted_valid_until = escape_markup_text(format_document_date(data.offerte.valid_until, c.date_format));
  m.company = c;
  m.business = data.business;
  m.offerte = data.offerte;
  m.lines = to_pdf_lines(data.lines);
  m.primary_color = look.primary_color;
  m.secondary_color = look.secondary_color;
  m.accent_color = look.accent_color;
  m.contact_name = data.contact_name;
  m.logo_path = look.logo_path;
  m.logo_format = look.logo_format;
  m.font_id = look.font_id;
  // The quote model is a type of its own and repeats the steps of build_pdf_document_model, so a
  // change to those has to be made here too. The lines must be filled by now.
  m.vat_by_rate = vat_by_rate(m.lines);
  m.hide_company_name = look.hide_company_name;
  m.logo_placeholder = look.logo_placeholder;
  m.kor_exempt = document_states_kor(c, m.lines);
  if (m.kor_exempt) m.total_label = exempt_total_label(std::move(m.total_label));
  m.vat_note = treatment_note(m.kor_exempt, m.business, m.lines);
  return m;
}

std::string footer_sentence(const Company& company, ClosingFor kind) { return footer_sentence(company.is_kor, kind); }

// The exemption is tested before the kind, so it closes quotes and credit notes too.
std::string footer_sentence(bool kor_exempt, ClosingFor kind) {
  if (kor_exempt) return std::string(kKorNote);
  return kind == ClosingFor::Invoice ? "Hartelijk dank voor uw opdracht" : "";
}

std::optional<std::string> vat_treatment_note(const Business& business, const std::vector<PdfLine>& lines) {
  const auto country = normalize_country(business.country);
  const bool has_vat_number = present(business.vat_number);
  bool reverse_charge = false, export_outside = false;
  for (const auto& line : lines) {
    const SalesVatRubric rubric = classify_sales_line(country, has_vat_number, line.vat_rate);
    reverse_charge |= rubric == SalesVatRubric::EuReverseCharge;
    export_outside |= rubric == SalesVatRubric::NonEuExport;
  }
  // One matching line is enough, and because the flags are gathered over all lines, their order
  // does not matter. If both are set, reverse charge wins.
  if (reverse_charge) return std::string(kReverseChargeNote);
  if (export_outside) return std::string(kExportNote);
  return std::nullopt;
}

std::string credit_line() { return "Gemaakt met " + escape_markup_text(BREVAAN_VENDOR_WEB_ADDRESS); }

}  // namespace brevaan::pdf
