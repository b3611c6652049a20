// The documents the PDF export tests print, as the SQL that stores them: one
// relation 'b1' of the company, its invoice 'i1' (sent, line 'l1'), a full
// credit note 'cn1' of that invoice (line 'cl1') and a quote 'o1' (line
// 'ol1'). Every document has one line of one unit at 21 % VAT.
#pragma once

#include <cstdint>
#include <string>

namespace brevaan::testing {

struct PdfDocuments {
  std::string relation = {};  // the relation's name; its address is "Straat 1"
  std::string invoice_number = {};
  std::string invoice_line = {};
  int64_t invoice_net = 0;  // the invoice's one line, in cents; the credit note takes it all back
  std::string credit_note_number = {};
  std::string offerte_number = {};
  std::string offerte_subject = {};  // "" leaves it NULL
  std::string offerte_line = {};
  int64_t offerte_net = 0;
};

// The text as an SQL string literal.
std::string sql_text(const std::string& text);

// The INSERTs of the relation and the three documents with their lines. The
// invoice is stored sent without a copy of its parties (as one sent before
// copies were kept), so its PDFs read today's records.
std::string pdf_documents_sql(const std::string& company_id, const PdfDocuments& d);

}  // namespace brevaan::testing
