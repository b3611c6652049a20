/*
 * Builds complete invoices, credit notes and quotes from fixed values, so that tests can look for
 * exact texts and amounts. Each document builder takes a fresh company and relation, adds its own
 * header fields and gets its lines from one shared template. The results are returned by value, so
 * a test may change its own without touching another's. Subtotals and totals are a fixed amount
 * per line times n, not a sum over the lines.
 */
#include "pdf/layouts_support.h"

#include "support/companies.h"

namespace pdf_fixture {

using namespace brevaan;

Company company() {
  Company c = brevaan::testing::sample_company();
  c.id = "c1";
  return c;
}

Business business() {
  Business b;
  b.id = "b1";
  b.name = "Klant B.V.";
  b.address = "Damrak 5, 1012 LG Amsterdam";
  b.vat_number = "NL999999999B01";
  b.payment_term = 14;
  return b;
}

namespace {
template <class Line>
std::vector<Line> lines(int n) {
  std::vector<Line> out;
  for (int i = 0; i < n; ++i) {
    Line l;
    l.description = "Ontwerpwerk " + std::to_string(i + 1);
    l.quantity = 2;
    // In cents: 2 × 61728 gives the line total of 123456 below.
    l.unit_price = 61728;
    l.vat_rate = i % 2 ? 9 : 21;
    l.total = 123456;
    out.push_back(l);
  }
  return out;
}
}  // namespace

pdf::InvoicePdfData invoice(int n) {
  pdf::InvoicePdfData d;
  d.company = company();
  d.business = business();
  d.contact_name = "Jan de Vries";
  d.invoice.invoice_number = "F2024-001";
  d.invoice.invoice_date = "2024-03-15";
  d.invoice.due_date = "2024-03-29";
  d.invoice.notes = "Graag het factuurnummer vermelden.";
  d.lines = lines<InvoiceLine>(n);
  d.invoice.subtotal = 123456 * n;
  d.invoice.total = 149382 * n;
  return d;
}

pdf::CreditNotePdfData credit_note(int n) {
  pdf::CreditNotePdfData d;
  d.company = company();
  d.business = business();
  d.contact_name = "Jan de Vries";
  d.credit_note.credit_note_number = "C2024-001";
  d.credit_note.credit_note_date = "2024-04-01";
  d.credited_invoice_number = "F2024-001";
  d.credited_invoice_date = "2024-03-15";
  d.credit_note.notes = "Creditering wegens retour.";
  d.lines = lines<CreditNoteLine>(n);
  // A credit note stores its totals negative while its lines stay positive: three lines give
  // -370368, printed as -3.703,68.
  d.credit_note.subtotal = -123456 * n;
  d.credit_note.total = -149382 * n;
  return d;
}

pdf::OffertePdfData offerte(int n) {
  pdf::OffertePdfData d;
  d.company = company();
  d.business = business();
  d.contact_name = "Jan de Vries";
  d.offerte.offerte_number = "O2024-007";
  d.offerte.offerte_date = "2024-05-01";
  d.offerte.valid_until = "2024-05-31";
  d.offerte.subject = "Nieuwe huisstijl";
  d.offerte.intro_text = "Hierbij onze offerte.";
  d.offerte.outro_text = "Wij zien uw reactie graag tegemoet.";
  d.offerte.notes = "Prijzen zijn geldig tot de einddatum.";
  d.lines = lines<OfferteLine>(n);
  d.offerte.subtotal = 123456 * n;
  d.offerte.total = 149382 * n;
  return d;
}

}  // namespace pdf_fixture
