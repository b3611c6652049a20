// Fixture of the invoice, credit-note and quote tests: the shared
// administration with one relation and one contact person, the program's
// clock pinned to a chosen moment, the local time zone set to Amsterdam,
// and short ways to make the documents the tests start from.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "commands_support.h"
#include "records/records.h"

namespace brevaan::document_tests {

inline constexpr const char* kBusiness = "b0000000-0000-4000-8000-000000000001";
inline constexpr const char* kContact = "c0000000-0000-4000-8000-000000000001";

// A moment by the UTC calendar.
clock::TimePoint utc(int year, unsigned month, unsigned day, int hour = 12, int minute = 0);

class DocumentsTest : public testing::CommandsDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Pins the program's clock to `t` (every reading answers it).
  void at(clock::TimePoint t);

  // A draft as the invoice editor sends a new one: the own company, the
  // relation, dated 2026-03-02, due 2026-04-01, 100,00 + 21,00 VAT.
  static Invoice draft_invoice();
  template <class Line>
  static Line line(std::string description, double quantity, int64_t unit_price, double vat_rate = 21,
                   int64_t total = 0) {
    return testing::document_line<Line>(std::move(description), quantity, unit_price, vat_rate, total);
  }

  // Stores an invoice through the command; its identifier.
  std::string create_invoice(const Invoice& invoice, const std::vector<InvoiceLine>& lines = {});
  // A stored invoice whose line comes to that total, set to `status`.
  std::string invoice_with_status(const std::string& status, int64_t total = 12100);
  // A draft credit note of `total` cents (one line, 0 % VAT) against `invoice_id`.
  std::string credit(const std::string& invoice_id, int64_t total);
  // A concept quote of the relation, valid until `valid_until`, with one line of 1,5 × 19,99 at 21 %.
  std::string create_offerte(const std::string& valid_until = "2026-04-01");
  // Moves a quote to a stored status through the allowed transitions.
  void offerte_to(const std::string& id, const std::string& status);

  int64_t count(const std::string& table);
};

// The error text of a result, or "<ok>" when it succeeded.
template <class T>
std::string error_of(const T& r) {
  return r.ok() ? std::string("<ok>") : r.error();
}

}  // namespace brevaan::document_tests
