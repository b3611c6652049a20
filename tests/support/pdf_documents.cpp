/*
 * Assembles one SQL script in which fixed ids link a relation, an invoice, its credit note and a
 * quote. Amounts are computed in whole cents before the text is built, and every caller's text
 * passes through sql_text. Parent rows are inserted before the rows that refer to them, and the
 * clean-up of party copies runs last so that it also covers the new invoice.
 */
#include "support/pdf_documents.h"

namespace brevaan::testing {

namespace {

std::string cents(int64_t v) { return std::to_string(v); }

// 21 % of a positive amount, rounded half up to whole cents.
int64_t vat_of(int64_t net) { return (net * 21 + 50) / 100; }

}  // namespace

// Doubles each single quote, the only character SQL treats specially inside such a literal: Foto's
// becomes 'Foto''s'.
std::string sql_text(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "''";
    else out.push_back(c);
  }
  return out + "'";
}

std::string pdf_documents_sql(const std::string& company_id, const PdfDocuments& d) {
  const std::string company = sql_text(company_id);
  // A net of 250 gives (5250 + 50) / 100 = 53 cents. The credit note negates this result instead
  // of calling vat_of with -250, where division truncating towards zero would give -52 and the two
  // documents would not cancel out.
  const int64_t inv_vat = vat_of(d.invoice_net), off_vat = vat_of(d.offerte_net);
  const std::string inv_line = sql_text(d.invoice_line), off_line = sql_text(d.offerte_line);
  // NULL has to stay outside quotes, or the subject would be stored as that word.
  const std::string subject = d.offerte_subject.empty() ? "NULL" : sql_text(d.offerte_subject);
  // The credit line has quantity -1 and a positive unit price, so only its total is negative: for
  // 250 cents it stores -1, 250 and -250.
  return "INSERT INTO businesses (id, company_id, name, address) VALUES ('b1', " + company + ", " +
         sql_text(d.relation) +
         ", 'Straat 1');\n"
         "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status,"
         " subtotal, vat_total, total) VALUES ('i1', " +
         company + ", 'b1', " + sql_text(d.invoice_number) + ", '2026-03-15', '2026-03-29', 'sent', " +
         cents(d.invoice_net) + ", " + cents(inv_vat) + ", " + cents(d.invoice_net + inv_vat) +
         ");\n"
         "INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total)"
         " VALUES ('l1', 'i1', " +
         inv_line + ", 1, " + cents(d.invoice_net) + ", 21, " + cents(d.invoice_net) +
         ");\n"
         "INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number,"
         " credit_note_date, subtotal, vat_total, total) VALUES ('cn1', " +
         company + ", 'b1', 'i1', " + sql_text(d.credit_note_number) + ", '2026-04-01', " + cents(-d.invoice_net) +
         ", " + cents(-inv_vat) + ", " + cents(-(d.invoice_net + inv_vat)) +
         ");\n"
         "INSERT INTO credit_note_lines (id, credit_note_id, description, quantity, unit_price, vat_rate, total)"
         " VALUES ('cl1', 'cn1', " +
         inv_line + ", -1, " + cents(d.invoice_net) + ", 21, " + cents(-d.invoice_net) +
         ");\n"
         "INSERT INTO offertes (id, company_id, business_id, offerte_number, offerte_date, valid_until, subject,"
         " subtotal, vat_total, total) VALUES ('o1', " +
         company + ", 'b1', " + sql_text(d.offerte_number) + ", '2026-02-01', '2026-03-01', " + subject + ", " +
         cents(d.offerte_net) + ", " + cents(off_vat) + ", " + cents(d.offerte_net + off_vat) +
         ");\n"
         "INSERT INTO offerte_lines (id, offerte_id, description, quantity, unit_price, vat_rate, total)"
         " VALUES ('ol1', 'o1', " +
         off_line + ", 1, " + cents(d.offerte_net) + ", 21, " + cents(d.offerte_net) +
         ");\n"
         // Sent before copies of the parties were kept: the PDFs read the
         // records as the tests set them.
         "DELETE FROM printed_parties;\n";
}

}  // namespace brevaan::testing
