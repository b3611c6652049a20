#include "commands/pdf_export.h"

#include <exception>
#include <future>
#include <utility>

#include "commands/credit_notes.h"
#include "commands/document_common.h"
#include "commands/invoices.h"
#include "commands/offertes.h"
#include "database/issued.h"
#include "database/rows.h"
#include "database/sqlite.h"
#include "database/state.h"
#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "pdf/export.h"
#include "pdf/preview.h"
#include "pdf_data/loaders.h"
#include "records/json.h"
#include "typesetter/typesetter.h"

namespace brevaan {

namespace {

// A render that threw instead of answering is the render task's failure.
template <class Render>
Status rendered(Render&& render) {
  try {
    return render();
  } catch (const std::exception& e) {
    return Error{std::string(kRenderTaskFailedPrefix) + e.what()};
  } catch (...) {
    return Error{std::string(kRenderTaskFailedPrefix) + "unknown exception"};
  }
}

// The one road of every export: the loaded document (one that is not there
// named in the user's words), then `render` writing the PDF to `path`; the
// notice says why the company's logo is left out. The export commands run
// on the blocking pool already (see register_pdf_export_commands), so the
// render runs right here, without a hand-over to another thread and back.
template <class Data, class Render>
Result<PdfExportAnswer> export_pdf(Result<Data> loaded, const char* not_found, const std::string& path, Render render,
                                   std::optional<std::string> notice) {
  auto data = db::or_not_found(std::move(loaded), not_found);
  if (!data) return std::move(data).take_error();
  Status written = rendered([&] { return render(pdf::default_typesetter(), *data, path); });
  if (!written) return std::move(written).take_error();
  return PdfExportAnswer{path, std::move(notice)};
}

template <class Data>
std::optional<std::string> logo_notice(const Result<Data>& loaded, const std::optional<std::string>& folder) {
  return loaded ? pdf::logo_left_out_text(loaded->company, folder) : std::nullopt;
}

// The notice with a further sentence, when there is one.
std::optional<std::string> with_sentence(std::optional<std::string> notice, std::optional<std::string> more) {
  if (!more) return notice;
  if (!notice) return more;
  return *notice + " " + *more;
}

// The answer's notice also says when the chosen font could not be had (the
// render fetches it first, so what the cache holds afterwards decides).
Result<PdfExportAnswer> noting_font(Result<PdfExportAnswer> answer, const std::optional<Company>& company,
                                    const std::optional<std::string>& folder) {
  if (!answer || !company) return answer;
  answer->notice = with_sentence(std::move(answer->notice), pdf::font_left_out_text(*company, folder));
  return answer;
}

// An invoice or credit note says what it lacks of the seller it names (the
// company as it printed it), besides the logo's notice.
template <class Data>
std::optional<std::string> document_notice(const Result<Data>& loaded, std::string_view document,
                                           const std::optional<std::string>& folder) {
  if (!loaded) return std::nullopt;
  return pdf::joined_notices({logo_notice(loaded, folder), pdf::missing_seller_text(loaded->company, document)});
}

// Under one lock: the document's PDF data (`load`) and the reservation of
// its number (`number_of`, into `number`), before the PDF is written, so no
// draft can go and hand its number to another document in between. A
// number released before stays released whatever this export does, so its
// export again reserves nothing and writes nothing to the database
// (`number` stays empty).
template <class Load, class NumberOf>
auto load_and_reserve(DatabaseState& state, db::DocumentKind kind, Load load, NumberOf number_of, std::string& number)
    -> decltype(load(std::declval<db::Connection&>())) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  // The document's many statements and the look at its number in one read
  // transaction: the file is locked and checked once, not once a statement.
  auto read = db::Transaction::begin(guard->connection(), db::Transaction::Mode::Deferred);
  if (!read) return std::move(read).take_error();
  auto data = load(guard->connection());
  if (!data) return data;
  const std::string& own = number_of(*data);
  auto released = db::number_released(guard->connection(), kind, own);
  if (!released) return std::move(released).take_error();
  if (auto s = read->commit(); !s) return std::move(s).take_error();
  if (*released) return data;
  if (auto s = db::reserve_number(guard->connection(), kind, own); !s) return std::move(s).take_error();
  number = own;
  return data;
}

// Once the export has ended: a PDF written has released the number; one
// never written leaves it as it was before. `number` is empty when nothing
// was reserved. Should the database not take this now, the reservation
// stays and the number stays taken.
template <class Answer>
Answer settled(DatabaseState& state, db::DocumentKind kind, const std::string& number, Answer answer) {
  if (number.empty()) return answer;
  if (auto guard = state.lock()) (void)db::settle_reserved_number(guard->connection(), kind, number, answer.ok());
  return answer;
}

// A quote is built into its typesetting source here, before the blocking
// pool only compiles and writes it.
struct PreparedOfferte {
  Result<pdf::OfferteRender> render;
  std::optional<std::string> notice;
  std::string number;  // reserved; empty when nothing was
};
PreparedOfferte prepared_offerte(DatabaseState& db, const std::string& offerte_id) {
  // config.json read once for the whole export: logo, font and notices.
  const std::optional<std::string> folder = pdf::read_data_folder();
  std::string number;
  auto data = load_and_reserve(
      db, db::DocumentKind::Offerte,
      [&](db::Connection& conn) -> Result<pdf::OffertePdfData> {
        if (auto s = check_offerte_issue(conn, offerte_id); !s) return std::move(s).take_error();
        return pdf::load_offerte_pdf_data(conn, offerte_id);
      },
      [](const pdf::OffertePdfData& d) { return d.offerte.offerte_number; }, number);
  if (!data) return {std::move(data).take_error(), std::nullopt, {}};
  // (the font is fetched here, before the compile)
  auto render = pdf::prepare_offerte_pdf(*data, folder);
  return {std::move(render),
          with_sentence(pdf::logo_left_out_text(data->company, folder), pdf::font_left_out_text(data->company, folder)),
          std::move(number)};
}

Result<std::string> path_of(Result<PdfExportAnswer> answer) {
  if (!answer) return std::move(answer).take_error();
  return std::move(answer->path);
}

// Each export reads config.json once: the render's logo and font and the
// notices all take the data folder it names.
template <class Data>
auto render_with(Status (*render)(pdf::Typesetter&, const Data&, const std::string&, const std::optional<std::string>&),
                 std::optional<std::string> folder) {
  return [render, folder = std::move(folder)](pdf::Typesetter& typesetter, const Data& data, const std::string& out) {
    return render(typesetter, data, out, folder);
  };
}

}  // namespace

Result<pdf::InvoicePdfData> issuable_invoice_pdf_data(db::Connection& conn, const std::string& invoice_id) {
  auto data = pdf::load_invoice_pdf_data(conn, invoice_id);
  if (!data) return data;
  // An invoice issued already is history: its PDF states what it charged.
  if (db::invoice_issued(data->invoice.status, data->invoice.sent_at || data->invoice.paid_at)) return data;
  // A draft shows today's company, so its scheme is the one just read; a
  // kept copy of the parties is not, and is asked.
  OptText refusal;
  if (data->parties_printed) {
    auto stored = invoice_issue_refusal(conn, invoice_id);
    if (!stored) return std::move(stored).take_error();
    refusal = std::move(stored).value();
  } else {
    refusal = kor_issue_refusal(data->company.is_kor, data->lines, "factuur");
  }
  if (refusal) return Error{std::move(*refusal)};
  return data;
}

Result<PdfExportAnswer> export_invoice_pdf_noting(shell::App& /*app*/, DatabaseState& db, const std::string& invoice_id,
                                                  const std::string& path) {
  const std::optional<std::string> folder = pdf::read_data_folder();
  std::string number;
  auto loaded = load_and_reserve(
      db, db::DocumentKind::Invoice, [&](db::Connection& conn) { return issuable_invoice_pdf_data(conn, invoice_id); },
      [](const pdf::InvoicePdfData& d) { return d.invoice.invoice_number; }, number);
  auto notice = document_notice(loaded, "factuur", folder);
  std::optional<Company> company = loaded ? std::optional<Company>(loaded->company) : std::nullopt;
  return settled(
      db, db::DocumentKind::Invoice, number,
      noting_font(export_pdf(std::move(loaded), kInvoiceNotFoundText, path,
                             render_with<pdf::InvoicePdfData>(pdf::render_invoice_pdf, folder), std::move(notice)),
                  company, folder));
}

Result<PdfExportAnswer> export_credit_note_pdf_noting(shell::App& /*app*/, DatabaseState& db,
                                                      const std::string& credit_note_id, const std::string& path) {
  const std::optional<std::string> folder = pdf::read_data_folder();
  std::string number;
  auto loaded = load_and_reserve(
      db, db::DocumentKind::CreditNote,
      [&](db::Connection& conn) { return pdf::load_credit_note_pdf_data(conn, credit_note_id); },
      [](const pdf::CreditNotePdfData& d) { return d.credit_note.credit_note_number; }, number);
  auto notice = document_notice(loaded, "creditnota", folder);
  std::optional<Company> company = loaded ? std::optional<Company>(loaded->company) : std::nullopt;
  return settled(db, db::DocumentKind::CreditNote, number,
                 noting_font(export_pdf(std::move(loaded), kCreditNoteNotFoundText, path,
                                        render_with<pdf::CreditNotePdfData>(pdf::render_credit_note_pdf, folder),
                                        std::move(notice)),
                             company, folder));
}

Result<PdfExportAnswer> export_offerte_pdf_noting(shell::App& /*app*/, DatabaseState& db, const std::string& offerte_id,
                                                  const std::string& path) {
  PreparedOfferte prepared = prepared_offerte(db, offerte_id);
  const std::string number = prepared.number;
  return settled(db, db::DocumentKind::Offerte, number,
                 export_pdf(std::move(prepared.render), kOfferteNotFoundText, path, pdf::compile_offerte_pdf,
                            std::move(prepared.notice)));
}

Result<std::string> export_invoice_pdf(shell::App& app, DatabaseState& db, const std::string& invoice_id,
                                       const std::string& path) {
  return path_of(export_invoice_pdf_noting(app, db, invoice_id, path));
}

Result<std::string> export_credit_note_pdf(shell::App& app, DatabaseState& db, const std::string& credit_note_id,
                                           const std::string& path) {
  return path_of(export_credit_note_pdf_noting(app, db, credit_note_id, path));
}

Result<std::string> export_offerte_pdf(shell::App& app, DatabaseState& db, const std::string& offerte_id,
                                       const std::string& path) {
  return path_of(export_offerte_pdf_noting(app, db, offerte_id, path));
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

namespace {

// Without `withNotice` the answer is the path alone, as it always was.
Result<json::Value> as_answer(Result<PdfExportAnswer> answer, const std::optional<bool>& with_notice) {
  if (!answer) return std::move(answer).take_error();
  if (!with_notice.value_or(false)) return json::Value(std::move(answer->path));
  return json::Value::object({{"path", json::Value(std::move(answer->path))},
                              {"notice", answer->notice ? json::Value(std::move(*answer->notice)) : json::Value()}});
}

}  // namespace

namespace {

// What the editors show before an issuing button is pressed: the refusal
// that sending, exporting or mailing the document would meet (null when it
// may leave the program). Exactly one of the two ids.
Result<OptText> issue_refusal(db::Connection& conn, const std::optional<std::string>& invoice_id,
                              const std::optional<std::string>& offerte_id) {
  if (invoice_id.has_value() == offerte_id.has_value()) return Error{kIssueRefusalArgumentsText};
  return invoice_id ? invoice_issue_refusal(conn, *invoice_id) : offerte_issue_refusal(conn, *offerte_id);
}

}  // namespace

void register_pdf_export_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_issue_refusal",
             params(db_read(), added_arg<std::string>("invoiceId"), added_arg<std::string>("offerteId")),
             [](db::Connection& conn, const std::optional<std::string>& invoice_id,
                const std::optional<std::string>& offerte_id) { return issue_refusal(conn, invoice_id, offerte_id); });
  table.async("render_invoice_preview", params(app_handle(), arg<Company>("company")),
              [](App& app, const Company& company) { return render_invoice_preview(app, company); });
  // The exports wait on the typesetter and the disk: their tasks run on the
  // blocking pool, never on a worker.
  table.async_blocking("export_credit_note_pdf",
                       params(app_handle(), db_state(), arg<std::string>("creditNoteId"), arg<std::string>("path"),
                              added_arg<bool>("withNotice")),
                       [](App& app, DatabaseState& db, const std::string& id, const std::string& path,
                          const std::optional<bool>& with_notice) {
                         return as_answer(export_credit_note_pdf_noting(app, db, id, path), with_notice);
                       });
  table.async_blocking("export_invoice_pdf",
                       params(app_handle(), db_state(), arg<std::string>("invoiceId"), arg<std::string>("path"),
                              added_arg<bool>("withNotice")),
                       [](App& app, DatabaseState& db, const std::string& id, const std::string& path,
                          const std::optional<bool>& with_notice) {
                         return as_answer(export_invoice_pdf_noting(app, db, id, path), with_notice);
                       });
  table.async_blocking("export_offerte_pdf",
                       params(app_handle(), db_state(), arg<std::string>("offerteId"), arg<std::string>("path"),
                              added_arg<bool>("withNotice")),
                       [](App& app, DatabaseState& db, const std::string& id, const std::string& path,
                          const std::optional<bool>& with_notice) {
                         return as_answer(export_offerte_pdf_noting(app, db, id, path), with_notice);
                       });
}

}  // namespace brevaan
