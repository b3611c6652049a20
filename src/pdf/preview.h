// The appearance preview: a sample invoice for the company as the appearance
// page holds it (unsaved choices included), made by the same render as an
// exported invoice (style, logo, font, model, layout, typesetter) and drawn
// by the typesetter as an SVG picture instead of a PDF. What the page shows
// is therefore what the PDF prints, with two differences of purpose: the
// font is only read from the font cache (a font not there yet is reported,
// and the picture shows the default faces a PDF made now would use), and a
// layout's logo place shows the placeholder "LOGO" when there is no logo.
#pragma once

#include <string>

#include "pdf_data/loaders.h"
#include "records/invoice_preview.h"
#include "records/records.h"
#include "records/result.h"
#include "typesetter/typesetter.h"

namespace brevaan::pdf {

// The sample invoice for `company`: dated today (local), due 14 days later,
// numbered as the year's first invoice, three lines at two VAT rates with
// the core's line totals, a note, and a Dutch business customer without a
// contact person.
InvoicePdfData sample_invoice_pdf_data(const Company& company);

// The engine's picture of `pages` pages cut to its first page: its height
// one page's, and the later pages' backgrounds (which the engine draws at
// the first page's place, over it) left out.
std::string first_page_svg(std::string svg, int pages);

// The sample invoice drawn by the typesetter. Errors are the export's
// (typeset_failure: Dutch, the engine's detail in the log).
Result<InvoicePreview> render_invoice_preview(Typesetter& typesetter, const Company& company);

}  // namespace brevaan::pdf
