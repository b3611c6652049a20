/*
 * Registers an asynchronous command that takes a font id through lookup, data folder and download,
 * stopping at the first step that settles the answer.
 */
#include "commands/invoice_fonts.h"

#include <string>

#include "database/config.h"
#include "dispatch/command_table.h"
#include "fonts/font_cache.h"
#include "records/result.h"

namespace brevaan {

Result<Unit> ensure_invoice_font_cached(const std::string& font_id) {
  if (!pdf::find_invoice_font(font_id)) return Unit{};  // not a downloadable font: nothing to do
  // Read only after the id is known, so an unknown font succeeds even when the config is
  // unreadable.
  config::DataPathRead read = config::read_data_folder();
  // Every config fault gets this one text; read.reason is dropped.
  if (read.fault != config::ConfigFault::None) return Error{std::string("Data path not available")};
  if (auto r = pdf::download_invoice_font(read.data_path, font_id); !r) return std::move(r).take_error();
  return Unit{};
}

void register_invoice_fonts_commands(shell::CommandTable& table) {
  using namespace shell;
  table.async("ensure_invoice_font_cached", params(arg<std::string>("fontId")),
              [](const std::string& font_id) { return ensure_invoice_font_cached(font_id); });
}

}  // namespace brevaan
