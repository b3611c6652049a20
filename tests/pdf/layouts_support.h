// A small administration for the layout tests: a company with every field
// that a layout prints, a relation with a contact, and one document of each
// kind with a few lines.
#pragma once

#include <string>

#include "pdf/model.h"

namespace pdf_fixture {

brevaan::Company company();
brevaan::Business business();
brevaan::pdf::InvoicePdfData invoice(int lines = 3);
brevaan::pdf::CreditNotePdfData credit_note(int lines = 3);
brevaan::pdf::OffertePdfData offerte(int lines = 3);

inline const char* const kLayouts[] = {"modern", "footer", "bold", "classic", "studio", "minimal"};

}  // namespace pdf_fixture
