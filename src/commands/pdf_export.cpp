#include "commands/pdf_export.h"

#include <exception>
#include <future>
#include <utility>

#include "commands/credit_notes.h"
#include "commands/invoices.h"
#include "commands/offertes.h"
#include "database/rows.h"
#include "database/state.h"
#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "pdf/data.h"
#include "pdf/export.h"
#include "pdf/preview.h"
#include "pdf/typesetter.h"

namespace brevaan {

namespace {

// Waits for the blocking task; a task that threw instead of answering is
// the render task's failure.
Result<std::string> answer(std::future<Status> task, const std::string& path) {
  try {
    Status done = task.get();
    if (!done) return std::move(done).take_error();
  } catch (const std::exception& e) {
    return Error{std::string(kRenderTaskFailedPrefix) + e.what()};
  } catch (...) {
    return Error{std::string(kRenderTaskFailedPrefix) + "unknown exception"};
  }
  return path;
}

// The one road of every export: the loaded document (one that is not there
// named in the user's words), then `render` on the blocking pool writing the
// PDF to `path`.
template <class Data>
Result<std::string> export_pdf(shell::App& app, Result<Data> loaded, const char* not_found, const std::string& path,
                               Status (*render)(pdf::Typesetter&, const Data&, const std::string&)) {
  auto data = db::or_not_found(std::move(loaded), not_found);
  if (!data) return std::move(data).take_error();
  auto task = app.runtime().blocking([data = std::move(data).value(), render, output = path]() {
    return render(pdf::default_typesetter(), data, output);
  });
  return answer(std::move(task), path);
}

// A quote is built into its typesetting source here, before the blocking
// pool only compiles and writes it.
Result<pdf::OfferteRender> prepared_offerte(DatabaseState& db, const std::string& offerte_id) {
  auto data = pdf::load_offerte_pdf_data(db, offerte_id);
  if (!data) return std::move(data).take_error();
  return pdf::prepare_offerte_pdf(*data);
}

}  // namespace

Result<std::string> export_invoice_pdf(shell::App& app, DatabaseState& db, const std::string& invoice_id,
                                       const std::string& path) {
  return export_pdf(app, pdf::lock_and_load_invoice_pdf_data(db, invoice_id), kInvoiceNotFoundText, path,
                    pdf::render_invoice_pdf);
}

Result<std::string> export_credit_note_pdf(shell::App& app, DatabaseState& db, const std::string& credit_note_id,
                                           const std::string& path) {
  return export_pdf(app, pdf::lock_and_load_credit_note_pdf_data(db, credit_note_id), kCreditNoteNotFoundText, path,
                    pdf::render_credit_note_pdf);
}

Result<std::string> export_offerte_pdf(shell::App& app, DatabaseState& db, const std::string& offerte_id,
                                       const std::string& path) {
  return export_pdf(app, prepared_offerte(db, offerte_id), kOfferteNotFoundText, path, pdf::compile_offerte_pdf);
}

Result<InvoicePreview> render_invoice_preview(shell::App& app, const Company& company) {
  auto task = app.runtime().blocking(
      [company]() { return pdf::render_invoice_preview(pdf::default_typesetter(), company); });
  try {
    return task.get();
  } catch (const std::exception& e) {
    return Error{std::string(kRenderTaskFailedPrefix) + e.what()};
  } catch (...) {
    return Error{std::string(kRenderTaskFailedPrefix) + "unknown exception"};
  }
}

void register_pdf_export_commands(shell::CommandTable& table) {
  using namespace shell;
  table.async("render_invoice_preview", params(app_handle(), arg<Company>("company")),
              [](App& app, const Company& company) { return render_invoice_preview(app, company); });
  table.async("export_credit_note_pdf",
              params(app_handle(), db_state(), arg<std::string>("creditNoteId"), arg<std::string>("path")),
              [](App& app, DatabaseState& db, const std::string& id, const std::string& path) {
                return export_credit_note_pdf(app, db, id, path);
              });
  table.async("export_invoice_pdf",
              params(app_handle(), db_state(), arg<std::string>("invoiceId"), arg<std::string>("path")),
              [](App& app, DatabaseState& db, const std::string& id, const std::string& path) {
                return export_invoice_pdf(app, db, id, path);
              });
  table.async("export_offerte_pdf",
              params(app_handle(), db_state(), arg<std::string>("offerteId"), arg<std::string>("path")),
              [](App& app, DatabaseState& db, const std::string& id, const std::string& path) {
                return export_offerte_pdf(app, db, id, path);
              });
}

}  // namespace brevaan
