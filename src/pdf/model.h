// The document model of one PDF render: everything a layout prints, already
// decided (labels, formatted dates, payment term and sentence, VAT per rate,
// colours and logo), and the building blocks that every layout assembles.
//
// Every text field of the models that a layout prints as is (the values of
// the labelled dates, the payment note, the formatted quote dates) is markup:
// user data in it is escaped. The stored records (company, relation, quote)
// and `number` and `notes` are kept as stored; the blocks escape them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_data/loaders.h"
#include "records/records.h"

namespace brevaan::pdf {

// One document line as the layouts print it (invoice, credit note and quote
// lines alike).
struct PdfLine {
  std::string description;
  double quantity = 0;
  int64_t unit_price = 0;  // cents
  double vat_rate = 0;     // percent
  int64_t total = 0;       // cents
};

struct PdfLabels {
  std::string title;
  std::string date_label;
  std::string second_label;
  std::string third_label;
  std::string payment_title;
  std::string total_label;
};

PdfLabels invoice_labels();
PdfLabels credit_note_labels();

// The render's appearance, decided by the export from the company and the
// files at hand: the style's colours (as stored, "#rrggbb"), the checked
// logo, the hide flag and the font that was selected.
struct PdfAppearance {
  std::string primary_color = "#3b82f6";
  std::string secondary_color = "#1e293b";
  std::string accent_color = "#10b981";
  OptText logo_path;    // relative to the data folder
  OptText logo_format;  // "png", "jpg", "gif", "webp" or "svg" when the extension lies
  bool hide_company_name = false;
  OptText font_id;      // absent when no font was selected
  // The appearance preview draws a placeholder where a layout shows the
  // logo and none is chosen; an exported document leaves the place empty.
  bool logo_placeholder = false;
};

// What one VAT rate carries: the line totals it is charged on and the VAT.
struct VatRateTotals {
  int64_t base = 0;  // cents
  int64_t vat = 0;   // cents
  friend bool operator==(const VatRateTotals&, const VatRateTotals&) = default;
};
// Rate in hundredths of a percent (550 is 5,5 %) -> its totals, ascending.
using VatByRate = std::map<int64_t, VatRateTotals>;

struct PdfDocumentModel {
  Company company;
  Business business;
  OptText contact_name;
  std::vector<PdfLine> lines;
  std::string primary_color;
  std::string secondary_color;
  std::string accent_color;
  OptText logo_path;
  OptText logo_format;
  bool hide_company_name = false;
  OptText font_id;
  std::string title;
  std::string number;  // as stored
  OptText notes;       // as stored
  int64_t subtotal = 0;
  int64_t total = 0;
  std::string date_label, date_value;      // value: markup
  std::string second_label, second_value;  // value: markup
  std::string third_label, third_value;    // value: markup
  std::string payment_title;
  std::string total_label;
  std::string payment_note;  // markup
  VatByRate vat_by_rate;
  bool logo_placeholder = false;
  // Decided once from the company and the lines (document_states_kor): the
  // company is under the KOR and no line charges VAT. Then the document has
  // no VAT column, rows or "incl. BTW" and states the exemption; otherwise
  // it states the VAT its lines charge, whatever the company's scheme today.
  bool kor_exempt = false;
  // What the document states about its VAT beside the totals (plain text):
  // reverse charge, export, or a credit note's refund of charged VAT; never
  // the export sentence beside the exemption.
  OptText vat_note;
};

struct OffertePdfModel {
  std::string formatted_date;         // markup
  std::string formatted_valid_until;  // markup
  Company company;
  Business business;
  Offerte offerte;
  std::vector<PdfLine> lines;
  std::string primary_color;
  std::string secondary_color;
  std::string accent_color;
  OptText contact_name;
  OptText logo_path;
  OptText logo_format;
  OptText font_id;
  VatByRate vat_by_rate;
  bool hide_company_name = false;
  bool logo_placeholder = false;
  bool kor_exempt = false;  // as PdfDocumentModel's
  OptText vat_note;         // as PdfDocumentModel's
  std::string total_label = "Totaal (incl. BTW)";
};

PdfDocumentModel build_invoice_pdf_model(const InvoicePdfData& data, const PdfAppearance& look);
PdfDocumentModel build_credit_note_pdf_model(const CreditNotePdfData& data, const PdfAppearance& look);
OffertePdfModel build_offerte_pdf_model(const OffertePdfData& data, const PdfAppearance& look);
// The common constructor: takes every field but vat_by_rate, kor_exempt
// and vat_note, which it computes from the company and the lines (and the
// total's label, which loses "(incl. BTW)" on an exempt document).
PdfDocumentModel build_pdf_document_model(PdfDocumentModel fields);

// Whether a document of `company` with these lines states the KOR
// exemption: the company is under the KOR and no line charges VAT. A line
// that charges VAT (a draft made before the switch, a credit note refunding
// a VAT invoice) makes the document state its VAT instead.
bool document_states_kor(const Company& company, const std::vector<PdfLine>& lines);
// Whether any line charges VAT (a rate other than 0).
bool charges_vat(const std::vector<PdfLine>& lines);

// Per line, grouped by the line's own rate (to a hundredth of a percent): the
// line total adds to the base, and rate x line total / 100, rounded half
// away from zero, to the VAT.
VatByRate vat_by_rate(const std::vector<PdfLine>& lines);

// The closing sentence: the small-business exemption under KOR, else the
// thanks of an invoice; a quote and a credit note have none ("").
enum class ClosingFor { Invoice, Quote, CreditNote };
std::string footer_sentence(const Company& company, ClosingFor kind = ClosingFor::Invoice);
// The same for a document whose model decided whether it states the
// exemption (kor_exempt).
std::string footer_sentence(bool kor_exempt, ClosingFor kind);
inline constexpr std::string_view kKorNote = "Vrijgesteld van btw op grond van de kleineondernemersregeling (KOR)";
// What a document states about its VAT when the VAT return puts a line of it
// in rubric 3b (EU business with a VAT number, 0 %) or 3a (outside the EU,
// 0 %): plain text, or nothing for every other document.
inline constexpr std::string_view kReverseChargeNote = "Intracommunautaire levering/dienst, btw verlegd";
inline constexpr std::string_view kExportNote = "Export buiten de EU, 0% btw";
std::optional<std::string> vat_treatment_note(const Business& business, const std::vector<PdfLine>& lines);
// "Gemaakt met " and the vendor's web address (markup).
std::string credit_line();

}  // namespace brevaan::pdf
