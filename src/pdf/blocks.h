// The building blocks every layout assembles, as markup: the company and
// relation blocks, the payment lines, the VAT rows of the totals, the table
// rows of the lines (a long word made to break inside its cell), addresses,
// the logo, the title block and the header row. What they print is decided
// in the document model (model.h); these only write it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/model.h"

namespace brevaan::pdf {

enum class CompanyField { Address, Phone, Email, KvkNumber, VatNumber, Iban };
enum class CompanyLineList { Standard, StudioInvoice, StudioQuote };

// A forced line break and the two blanks of indentation between block lines.
inline constexpr std::string_view kBlockBreak = " \\\n  ";

std::optional<std::string> company_field_text(CompanyField kind, const Company& company);
std::optional<std::string> prefixed_line(std::optional<std::string> value, std::optional<std::string_view> prefix);
std::string company_lines(const Company& company, CompanyLineList list);
// The escaped company name, or "" when the name is hidden.
std::string company_name_shown(const Company& company, bool hide_company_name);
// The name in bold and a break before the standard lines, or the lines alone
// when no name is shown.
std::string sender_block(const Company& company, bool hide_company_name);
std::string recipient_block(const Business& business, const OptText& contact_name);
std::string company_footer_line(const Company& company, bool hide_company_name);
// The IBAN line and the BIC line; the BIC line starts with `separator`.
std::pair<std::string, std::string> iban_bic_lines(const Company& company, std::string_view separator);
// Cells of the totals grid per rate: "BTW 21% over €1.000,00:" and the
// bold VAT.
std::string vat_summary_rows(const VatByRate& vat, const Company& company);
// The image of the logo; `alignment` "right" or "center" wraps it. Its place
// is as wide as where it stands, or `max_width` (a length) where that is less.
std::string logo_block(std::string_view path, const OptText& format, int height_pt, std::string_view alignment,
                       std::string_view max_width = {});
std::string title_block(std::string_view logo_markup, std::string_view company_name);
std::string header_grid(std::string_view first, std::string_view second, std::string_view alignment);
// Table cells per line, each row ending in ",": description, quantity,
// price, VAT, total (quantity and VAT left-aligned); the same with every
// cell but the description right-aligned; or quantity, description, VAT,
// price, total. A company under the KOR charges no VAT: its rows have no
// VAT cell.
enum class LineCells { Standard, RightAligned, QuantityFirst };
// A line's description as markup (as markup_text_lines), a word of more
// than `longest` characters made to break inside its cell without a
// character added to its text: its letters hyphenate (a hyphen where it
// breaks), and what cannot hyphenate (digits, signs, a long stretch without
// a vowel) stands a character to a box, between which the line may break.
std::string description_markup(std::string_view text, size_t longest = 24);
std::vector<std::string> line_row_list(const std::vector<PdfLine>& lines, const Company& company, LineCells cells);
// The same with the VAT cell as the document's model decided (`vat_cell`
// is false on a document that states the KOR exemption).
std::vector<std::string> line_row_list(const std::vector<PdfLine>& lines, const Company& company, LineCells cells,
                                       bool vat_cell);
std::string line_rows(const std::vector<PdfLine>& lines, const Company& company);
std::string line_rows_four(const std::vector<PdfLine>& lines, const Company& company);
std::string line_rows_quantity_first(const std::vector<PdfLine>& lines, const Company& company);
// An address as its lines (plain text, trimmed, empty ones left out): the
// stored line breaks, or for a one-line address "street nr, postcode place"
// the street and "postcode place".
std::vector<std::string> address_line_list(std::string_view address);
// The same lines escaped and joined by forced breaks.
std::string address_lines(std::string_view address);
// The logo height: logo_size clamped to 10..500 when set, else the default.
int logo_height(const Company& company, int default_pt);
// The company's logo_alignment: exactly "right" or "center", else "left".
std::string_view normalized_alignment(const Company& company);
// The VAT rate with the Dutch decimal comma and no trailing zeros, to a
// hundredth of a percent: "21", "5,5", "0,25".
std::string vat_rate_text(double rate);
std::string vat_rate_text_of_key(int64_t hundredths);

}  // namespace brevaan::pdf
