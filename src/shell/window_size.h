// The main window's size across starts: the size the user left it at, kept
// in window.json in the roaming folder beside config.json, and the fit of a
// wanted size to the screen's work area, so that no part of the first window
// lies off a small screen.
#pragma once

#include <filesystem>
#include <optional>

#include "records/result.h"

namespace brevaan::shell {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

inline constexpr const char* kWindowSizeFile = "window.json";

// The size stored in `folder`; none when the file is missing, larger than a
// few bytes can be, unreadable, or holds no two whole numbers between 1 and
// 100000.
std::optional<WindowSize> read_window_size(const std::filesystem::path& folder);

// Stores `size` in `folder` (through a temporary file and a rename).
Status write_window_size(const std::filesystem::path& folder, WindowSize size);

// `wanted` made to fit within `area`, each side on its own: a side larger
// than the area's becomes the area's, a smaller one stays. An empty area
// (unknown screen) changes nothing.
WindowSize fit_to_area(WindowSize wanted, WindowSize area);

}  // namespace brevaan::shell
