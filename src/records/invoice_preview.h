// The answer of render_invoice_preview, kept apart from records.h because
// only the preview's code and the record list use it.
#pragma once

#include <cstdint>
#include <string>

#include "records/records.h"

namespace brevaan {

// The appearance page's sample invoice drawn by the typesetter from the same
// document its PDF export would make.
struct InvoicePreview {
  std::string image;  // "data:image/svg+xml;base64," and the pages as one SVG picture
  int32_t pages = 0;
  // False when the chosen font is not in the font cache yet: the picture,
  // like a PDF made now, falls back to the default faces.
  bool font_available = true;
  bool operator==(const InvoicePreview&) const = default;
};

}  // namespace brevaan

namespace brevaan::records {
BREVAAN_RECORD(InvoicePreview, BREVAAN_F(image), BREVAAN_F(pages), BREVAAN_F(font_available))
}  // namespace brevaan::records
