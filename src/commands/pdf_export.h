// The three PDF export commands. Each loads its document under the database
// lock and releases it, then has the PDF made and written without any lock.
// Their tasks run on the runtime's blocking pool (they wait on the
// typesetter and the disk), and the export_* functions below do their work
// on the thread that calls them.
// The answer is the path as it was given; asked `withNotice`, it is
// {"path": …, "notice": …}, the notice saying why the logo is left out
// (null when nothing is).
//
// get_issue_refusal answers, for a draft invoice (invoiceId) or a quote
// (offerteId), the refusal that sending, exporting or mailing it would meet
// now, or null when it may leave the program: the editors say it first.
//
// render_invoice_preview draws the appearance page's sample invoice for the
// company record it is given (the page's unsaved choices) with the same
// render on the blocking pool; it reads no database.
#pragma once

#include <optional>
#include <string>

#include "records/invoice_preview.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

class DatabaseState;

namespace db {
class Connection;
}
namespace pdf {
struct InvoicePdfData;
}
namespace shell {
class App;
class CommandTable;
}  // namespace shell

inline constexpr const char* kRenderTaskFailedPrefix = "PDF-render taak mislukt: ";
inline constexpr const char* kIssueRefusalArgumentsText = "Geef een factuur of een offerte op.";

Result<std::string> export_invoice_pdf(shell::App& app, DatabaseState& db, const std::string& invoice_id,
                                       const std::string& path);
Result<std::string> export_credit_note_pdf(shell::App& app, DatabaseState& db, const std::string& credit_note_id,
                                           const std::string& path);
Result<std::string> export_offerte_pdf(shell::App& app, DatabaseState& db, const std::string& offerte_id,
                                       const std::string& path);

Result<InvoicePreview> render_invoice_preview(shell::App& app, const Company& company);

// The written path and what the user should know about the PDF.
struct PdfExportAnswer {
  std::string path;
  std::optional<std::string> notice;
};
Result<PdfExportAnswer> export_invoice_pdf_noting(shell::App& app, DatabaseState& db, const std::string& invoice_id,
                                                  const std::string& path);
Result<PdfExportAnswer> export_credit_note_pdf_noting(shell::App& app, DatabaseState& db,
                                                      const std::string& credit_note_id, const std::string& path);
Result<PdfExportAnswer> export_offerte_pdf_noting(shell::App& app, DatabaseState& db, const std::string& offerte_id,
                                                  const std::string& path);

// What an invoice's PDF shows (pdf_data/loaders.h), read once and refused
// as check_invoice_issue refuses it: the export's and the mail's load. The
// caller holds the lock.
Result<pdf::InvoicePdfData> issuable_invoice_pdf_data(db::Connection& conn, const std::string& invoice_id);

void register_pdf_export_commands(shell::CommandTable& table);

}  // namespace brevaan
