/*
 * Makes a sample invoice for a company in memory, has it typeset as SVG and returns the first page
 * as a base64 data URI, with the page count and whether the font was there. The cut to one page
 * edits the SVG text by exact patterns, and a picture whose viewBox is not recognised comes back
 * whole.
 */
#include "pdf/preview.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/sha256.h"
#include "pdf/export.h"
#include "records/line_totals.h"

namespace brevaan::pdf {

namespace {

// The sample customer's payment_term below states the same 14 days, so change both together.
constexpr auto kSampleTerm = std::chrono::hours(24 * 14);

InvoiceLine sample_line(const char* description, double quantity, int64_t unit_price, double vat_rate) {
  InvoiceLine line;
  line.description = description;
  line.quantity = quantity;
  line.unit_price = unit_price;
  line.vat_rate = vat_rate;
  return line;
}

}  // namespace

std::string first_page_svg(std::string svg, int pages) {
  // Also keeps a page count of 0 away from the division below.
  if (pages <= 1) return svg;
  // The picture's height: "viewBox="0 0 W H"" and "height="Hpt"".
  const std::string view = "viewBox=\"0 0 ";
  const size_t v = svg.find(view);
  if (v == std::string::npos) return svg;
  const size_t w_end = svg.find(' ', v + view.size());
  // If no space was found, w_end + 1 wraps to 0 and this searches from the start; the check below
  // then rejects the outcome.
  const size_t h_end = svg.find('"', w_end + 1);
  if (w_end == std::string::npos || h_end == std::string::npos) return svg;
  const double total = std::strtod(svg.substr(w_end + 1, h_end - w_end - 1).c_str(), nullptr);
  // Text that is not a number reads as 0 and is refused here, and so is NaN, which fails the
  // comparison.
  if (!(total > 0)) return svg;
  char one[64];
  std::snprintf(one, sizeof one, "%.10g", total / pages);
  // Taken before the replacement, after which h_end no longer fits. With 2 pages a height of 1684
  // becomes 842, in the viewBox and in the height attribute.
  const std::string old_height = svg.substr(w_end + 1, h_end - w_end - 1);
  svg.replace(w_end + 1, h_end - w_end - 1, one);
  const std::string height_attr = "height=\"" + old_height + "pt\"";
  if (const size_t h = svg.find(height_attr); h != std::string::npos)
    svg.replace(h, height_attr.size(), "height=\"" + std::string(one) + "pt\"");
  // Every page's background is drawn where the first page's is, the later
  // ones over the first page's content: only the first stays.
  const std::string background = "\n    <path class=\"typst-shape\"";
  size_t at = svg.find(background);
  if (at == std::string::npos) return svg;
  at = svg.find(background, at + background.size());
  while (at != std::string::npos) {
    const size_t end = svg.find('\n', at + 1);
    if (end == std::string::npos) break;
    // Erases from the line break before the path up to the next one, so that at then stands on a
    // line break, where a background that follows directly is found.
    svg.erase(at, end - at);
    at = svg.find(background, at);
  }
  return svg;
}

InvoicePdfData sample_invoice_pdf_data(const Company& company) {
  // Read once, so that both dates start from the same moment.
  const clock::TimePoint now = clock::now();
  InvoicePdfData data;
  data.company = company;

  Invoice& inv = data.invoice;
  inv.id = "preview";
  inv.company_id = company.id;
  inv.business_id = "preview";
  inv.invoice_date = clock::format_date_local(now);
  inv.due_date = clock::format_date_local(now + kSampleTerm);
  inv.invoice_number = "INV-" + inv.invoice_date.substr(0, 4) + "-0001";
  inv.status = "draft";
  inv.notes = "Dit is een voorbeeld factuur. Bedankt voor uw vertrouwen in onze diensten.";

  // A company under the KOR charges no VAT: its sample does as its
  // documents do.
  const double high = company.is_kor ? 0 : 21, low = company.is_kor ? 0 : 9;
  // Prices are in cents: 8 x 8500 is 68000, and with 2500 and 15000 the lines come to 85500 before
  // VAT.
  data.lines = {
      sample_line("Consultancy werkzaamheden", 8, 8500, high),
      sample_line("Reiskostenvergoeding", 1, 2500, low),
      sample_line("Software licentie (Jaarlijks)", 1, 15000, high),
  };
  // Small whole amounts: the rule cannot refuse them.
  if (auto totals = compute_totals(data.lines)) {
    inv.subtotal = totals->subtotal;
    inv.vat_total = totals->vat_total;
    inv.total = totals->total;
  }

  Business& b = data.business;
  b.id = "preview";
  b.company_id = company.id;
  b.name = "Voorbeeld Klant B.V.";
  b.address = "Kerkstraat 1, 1234 AB Amsterdam";
  b.country = "NL";
  b.vat_number = "NL123456789B01";
  b.payment_term = 14;
  b.is_customer = true;
  b.is_active = true;
  return data;
}

Result<InvoicePreview> render_invoice_preview(Typesetter& typesetter, const Company& company) {
  InvoiceRenderOptions options;
  options.fetch_font = false;
  options.logo_placeholder = true;
  options.output = TypesetOutput::Svg;
  InvoiceRender render = typeset_invoice(typesetter, sample_invoice_pdf_data(company), options);
  if (!render.typeset.ok()) return typeset_failure(std::move(render.typeset));
  InvoicePreview preview;
  preview.image =
      "data:image/svg+xml;base64," + base::base64_encode(first_page_svg(render.typeset.svg, render.typeset.pages));
  // Counts the whole document, though the picture shows one page.
  preview.pages = render.typeset.pages;
  preview.font_available = !render.font_missing;
  return preview;
}

}  // namespace brevaan::pdf
