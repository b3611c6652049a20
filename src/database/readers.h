// The row readers: one per query shape, turning the current row into a
// record or a small tuple. Every SELECT they serve lists the record's columns
// in the record's declared field order, so column i fills field i. Strict readers fail on a NULL or a wrong
// stored type; the lenient ones behind the PDF exports and the mail hand-off
// turn such a value into an absent field.
//
// Run them with db::collect_rows (lists) or db::query_single_row (one row):
//
//   auto invoices = db::collect_rows(conn, "SELECT id, company_id, ... FROM invoices ...", {},
//                                    db::read_record_row<Invoice>);
//
// What one domain reads lives beside its commands
// (src/commands/<domain>_queries.h), the PDF loaders' reads beside them
// (src/pdf_data/queries.h); what is left here is shared by the command
// files, the PDF loaders and the background services.
#pragma once

#include <cstdint>
#include <string>

#include "database/record_rows.h"
#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

// ------------------------------------------------------------ list readers

// A record read in its declared field order is db::read_record_row<R>
// (strict) or db::read_lenient_record_row<R> (the PDFs and the mail
// hand-off); document lines are db::read_line_row<L> and
// db::read_lenient_line_row<L> (database/record_rows.h).

// An invoice that falls due, as the due-date reminders read it with
// db::read_record_row: id, invoice_number, due_date, outstanding.
struct DueInvoiceRow {
  std::string id;
  std::string invoice_number;
  std::string due_date;
  int64_t outstanding = 0;
  bool operator==(const DueInvoiceRow&) const = default;
};

}  // namespace brevaan::db

namespace brevaan::records {
using db::DueInvoiceRow;
BREVAAN_RECORD(DueInvoiceRow, BREVAAN_F(id), BREVAAN_F(invoice_number), BREVAAN_F(due_date), BREVAAN_F(outstanding))
}  // namespace brevaan::records

namespace brevaan::db {

// ------------------------------------------------------------ whole records, one row

// The company of get_company: the first row of companies, strict. Its
// statement selects the record's fields as its descriptor lists them; a few
// of the look's columns read leniently even here (read_company_row).
Result<Company> query_company_row(Connection& conn);
// The columns of query_company_row's statement into a Company.
Result<Company> read_company_row(const Row& row);

// The PDF loaders' company: a document's own, the optional texts lenient.
Result<Company> query_company_row_for_pdf(Connection& conn, const std::string& company_id);

// ------------------------------------------------------------ counts and values

Result<int64_t> count_companies(Connection& conn);
Result<std::string> query_first_company_id(Connection& conn);

}  // namespace brevaan::db
