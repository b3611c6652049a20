/*
 * Keeps a window size as a small JSON file in a given folder and cuts a wanted size down to an
 * area. Reading yields both sides or nothing, so a caller never gets half a size. No state is held
 * between calls.
 */
#include "shell/window_size.h"

#include <fcntl.h>

#include <algorithm>
#include <string>

#include "base/files.h"
#include "records/json.h"

namespace brevaan::shell {

namespace {

// {"width":100000,"height":100000} and some room for blanks.
constexpr std::size_t kMaxFileBytes = 256;
constexpr int64_t kLargestSide = 100000;

std::optional<int> side(const json::Value& object, const char* name) {
  const json::Value* v = object.find(name);
  if (!v || v->kind() != json::Kind::UInt) return std::nullopt;
  uint64_t n = v->as_uint();
  // Compared while still 64 bits wide, so the cast below cannot cut anything off: 4294967297 is
  // refused here instead of turning into 1.
  if (n < 1 || n > static_cast<uint64_t>(kLargestSide)) return std::nullopt;
  return static_cast<int>(n);
}

}  // namespace

std::optional<WindowSize> read_window_size(const std::filesystem::path& folder) {
  base::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return std::nullopt;
  std::string text;
  if (base::read_regular_file_at(dir.get(), kWindowSizeFile, text, kMaxFileBytes) != 0) return std::nullopt;
  auto value = json::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  auto width = side(*value, "width");
  auto height = side(*value, "height");
  if (!width || !height) return std::nullopt;
  return WindowSize{*width, *height};
}

Status write_window_size(const std::filesystem::path& folder, WindowSize size) {
  std::string text = "{\"width\":" + std::to_string(size.width) + ",\"height\":" + std::to_string(size.height) + "}\n";
  return base::write_file_atomically(folder / kWindowSizeFile, text);
}

WindowSize fit_to_area(WindowSize wanted, WindowSize area) {
  if (area.width <= 0 || area.height <= 0) return wanted;
  // A wanted 1200 by 800 in an area of 1024 by 900 gives 1024 by 800; the proportions are not
  // kept.
  return WindowSize{std::min(wanted.width, area.width), std::min(wanted.height, area.height)};
}

}  // namespace brevaan::shell
