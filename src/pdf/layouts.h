// The six layouts of invoices, credit notes and quotes as markup documents:
// "bold", "classic", "minimal", "studio", "footer", and the default layout
// for "modern" and every other id (compared exactly, "" included).
#pragma once

#include <string>
#include <string_view>

#include "pdf/model.h"

namespace brevaan::pdf {

std::string invoice_markup_source(const PdfDocumentModel& model, std::string_view template_id);
std::string offerte_markup_source(const OffertePdfModel& model, std::string_view template_id);

}  // namespace brevaan::pdf
