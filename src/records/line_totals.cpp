#include "records/line_totals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brevaan {

namespace {

// Rounds half away from zero and checks the range; NaN and infinities fail.
Result<int64_t> to_cents(double value) {
  if (!std::isfinite(value)) return Error{kAmountTooLargeText};
  const double rounded = std::round(value);
  // Compared as doubles: kMaxAmountCents is exact in a double, and anything
  // beyond it is refused before the conversion could overflow.
  if (std::fabs(rounded) > static_cast<double>(kMaxAmountCents)) return Error{kAmountTooLargeText};
  return static_cast<int64_t>(rounded);
}

}  // namespace

Result<int64_t> checked_amount(int64_t cents) {
  if (cents > kMaxAmountCents || cents < -kMaxAmountCents) return Error{kAmountTooLargeText};
  return cents;
}

Result<int64_t> checked_add(int64_t a, int64_t b) {
  auto x = checked_amount(a);
  if (!x) return x;
  auto y = checked_amount(b);
  if (!y) return y;
  return checked_amount(a + b);  // |a + b| <= 2^54: no overflow
}

Result<int64_t> line_total_cents(double quantity, int64_t unit_price) {
  if (!std::isfinite(quantity)) return Error{kAmountTooLargeText};
  return to_cents(static_cast<double>(unit_price) * quantity);
}

Result<int64_t> line_vat_cents(int64_t line_total, double vat_rate) {
  if (!std::isfinite(vat_rate)) return Error{kAmountTooLargeText};
  auto total = checked_amount(line_total);
  if (!total) return total;
  return to_cents(static_cast<double>(line_total) * vat_rate / 100.0);
}

Status check_line_values(double quantity, int64_t unit_price, double vat_rate) {
  // Written so that NaN fails every comparison and is refused.
  if (!(quantity > 0)) return Error{kLineQuantityText};
  // An amount that does not fit says so first, as it always did.
  if (auto s = checked_amount(unit_price); !s) return std::move(s).take_error();
  if (auto s = line_total_cents(quantity, unit_price); !s) return std::move(s).take_error();
  if (!(quantity <= kMaxLineQuantity)) return Error{kLineQuantityTooLargeText};
  // Thousandths, as far as a double holds them: 1,125 passes, 1,2345 does not.
  const double thousandths = quantity * 1000;
  const double slack = std::max(1e-6, thousandths * 4 * std::numeric_limits<double>::epsilon());
  if (std::fabs(thousandths - std::round(thousandths)) > slack) return Error{kLineQuantityDecimalsText};
  if (!(vat_rate >= 0 && vat_rate <= 100)) return Error{kLineVatRateText};
  return ok_status();
}

}  // namespace brevaan
