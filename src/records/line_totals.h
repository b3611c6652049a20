// The one rule for the amounts of document lines, the same in the core and
// in the UI's line arithmetic:
//
//   line total  = quantity × unit price (cents), rounded half away from zero
//   line VAT    = line total × rate / 100 (the product first, then the
//                 division), rounded half away from zero
//   subtotal    = Σ line totals
//   vat_total   = Σ line VATs (VAT per line, never on the subtotal)
//   total       = subtotal + vat_total;   no lines: all three 0
//
// Every amount is checked, not saturated: a quantity or rate that is not a
// finite number, or a line total, line VAT or sum beyond ±(2^53 − 1) cents
// (the largest whole number the UI holds exactly), is refused with
// kAmountTooLargeText.
//
// Before the arithmetic, every line of every kind (invoice, credit note,
// quote, expense) passes the same check of the values a real line can have
// (checked_document_totals): a quantity above 0 and at most
// kMaxLineQuantity, a unit price and line total within the amount bound and
// a VAT rate from 0 to 100.
#pragma once

#include <cstdint>
#include <vector>

#include "records/result.h"

namespace brevaan {

inline constexpr const char* kAmountTooLargeText = "Het bedrag is te groot.";
inline constexpr const char* kLineQuantityText = "Elke regel moet een aantal groter dan 0 hebben.";
inline constexpr const char* kLineQuantityTooLargeText =
    "Het aantal van een regel kan niet groter zijn dan 1.000.000.000.";
inline constexpr const char* kLineVatRateText = "Het btw-percentage van een regel moet tussen 0 en 100 liggen.";
// A quantity has at most this many decimals: every screen and PDF shows all
// of them (tests/fixtures/quantity_display.json), so what a customer reads
// is what the line counts.
inline constexpr int kMaxQuantityDecimals = 3;
inline constexpr const char* kLineQuantityDecimalsText =
    "Het aantal van een regel heeft ten hoogste 3 cijfers achter de komma.";

// A billion units: far beyond any real line, far below what makes the
// arithmetic inexact.
inline constexpr double kMaxLineQuantity = 1e9;

// 2^53 − 1 cents.
inline constexpr int64_t kMaxAmountCents = 9007199254740991;

struct DocumentTotals {
  int64_t subtotal = 0;
  int64_t vat_total = 0;
  int64_t total = 0;
  bool operator==(const DocumentTotals&) const = default;
};

// The amount itself when it is within ±kMaxAmountCents.
Result<int64_t> checked_amount(int64_t cents);
// a + b, both and the sum within ±kMaxAmountCents.
Result<int64_t> checked_add(int64_t a, int64_t b);

Result<int64_t> line_total_cents(double quantity, int64_t unit_price);
Result<int64_t> line_vat_cents(int64_t line_total, double vat_rate);

// The document's totals from its lines (quantity, unit_price, vat_rate);
// each line's `total` is set to its line total. On a refusal no line is
// changed.
template <class L>
Result<DocumentTotals> compute_totals(std::vector<L>& lines) {
  DocumentTotals t;
  for (const L& line : lines) {
    auto total = line_total_cents(line.quantity, line.unit_price);
    if (!total) return std::move(total).take_error();
    auto vat = line_vat_cents(*total, line.vat_rate);
    if (!vat) return std::move(vat).take_error();
    auto subtotal = checked_add(t.subtotal, *total);
    if (!subtotal) return std::move(subtotal).take_error();
    auto vat_total = checked_add(t.vat_total, *vat);
    if (!vat_total) return std::move(vat_total).take_error();
    t.subtotal = *subtotal;
    t.vat_total = *vat_total;
  }
  auto total = checked_add(t.subtotal, t.vat_total);
  if (!total) return std::move(total).take_error();
  t.total = *total;
  // Every line passed above, so this pass cannot fail.
  for (L& line : lines) line.total = *line_total_cents(line.quantity, line.unit_price);
  return t;
}

// The check every document line passes before it is stored, in this order:
// kLineQuantityText; kAmountTooLargeText for a unit price or line total
// beyond the bound; kLineQuantityTooLargeText; kLineQuantityDecimalsText;
// kLineVatRateText.
Status check_line_values(double quantity, int64_t unit_price, double vat_rate);

// The document's totals from lines that each pass check_line_values (the
// first line that does not answers its refusal); as compute_totals, each
// line's `total` is set, and on a refusal no line changes.
template <class L>
Result<DocumentTotals> checked_document_totals(std::vector<L>& lines) {
  for (const L& line : lines) {
    if (auto s = check_line_values(line.quantity, line.unit_price, line.vat_rate); !s) return std::move(s).take_error();
  }
  return compute_totals(lines);
}

}  // namespace brevaan
