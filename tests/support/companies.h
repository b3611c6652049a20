// The company the tests and benchmarks print documents for (header only,
// like files.h, so a benchmark can borrow it).
#pragma once

#include <string>
#include <utility>

#include "records/records.h"

namespace brevaan::testing {

// A company named `name` with the display settings a new administration
// starts with: dates as DD-MM-YYYY, the euro, "," for decimals and "." for
// thousands, and 30 days to pay. The rest is the caller's.
inline Company dutch_company(std::string name) {
  Company c;
  c.name = std::move(name);
  c.default_payment_term = 30;
  c.date_format = "DD-MM-YYYY";
  c.currency = "EUR";
  c.currency_symbol = "€";
  c.decimal_separator = ",";
  c.thousands_separator = ".";
  return c;
}

}  // namespace brevaan::testing
