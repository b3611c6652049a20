// The few small helpers the document model and its markup blocks share:
// rounding a double to whole units with saturation, bold markup and whether
// an optional text holds anything.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "records/records.h"

namespace brevaan::pdf::basics {

// Rounds half away from zero and converts with saturation: NaN gives 0,
// values beyond the range give the nearest limit.
inline int64_t round_to_int64(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

inline std::string bold(std::string_view markup) { return "#strong[" + std::string(markup) + "];"; }

inline bool present(const OptText& text) { return text && !text->empty(); }

}  // namespace brevaan::pdf::basics
