/*
 * Turns the compile-time descriptors into one JSON array: type_of names a member's C++ type,
 * shape_of writes one record's keys and types, and shapes_json sorts the records by name and joins
 * them. No record object is built, as the types and descriptors hold all that is needed. A nested
 * record appears by name alone, so its own fields are listed only if it is among the records at
 * the end too.
 */
#include "records/shapes.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/invoice_preview.h"
#include "records/json.h"
#include "records/records.h"

namespace brevaan::records {

namespace {

// The branch is chosen at compile time, and a type that matches none stops the build instead of
// getting a wrong name. An `std::optional<int32_t>` gives "optional i32"; a vector is accepted
// only when it holds records, so a vector of strings does not compile.
template <class M>
std::string type_of() {
  if constexpr (std::is_same_v<M, std::string>) return "text";
  else if constexpr (std::is_same_v<M, std::optional<std::string>>) return "optional text";
  else if constexpr (std::is_same_v<M, int64_t>) return "i64";
  else if constexpr (std::is_same_v<M, int32_t>) return "i32";
  else if constexpr (std::is_same_v<M, std::optional<int32_t>>) return "optional i32";
  else if constexpr (std::is_same_v<M, std::optional<int64_t>>) return "optional i64";
  else if constexpr (std::is_same_v<M, double>) return "f64";
  else if constexpr (std::is_same_v<M, bool>) return "boolean";
  else if constexpr (std::is_same_v<M, std::optional<bool>>) return "optional boolean";
  else if constexpr (is_record<M>::value) return std::string(Descriptor<M>::name);
  else if constexpr (is_optional<M>::value && is_record<typename M::value_type>::value)
    return "optional " + std::string(Descriptor<typename M::value_type>::name);
  else if constexpr (is_vector<M>::value && is_record<typename M::value_type>::value)
    return "list of " + std::string(Descriptor<typename M::value_type>::name);
  else static_assert(sizeof(M) == 0, "a field type without a JSON form");
}

// Pairs the record's name with its JSON, so that the caller can sort without parsing. The fold
// runs from left to right, which keeps the fields in the descriptor's order.
template <class R>
std::pair<std::string_view, std::string> shape_of() {
  std::string out = "{\"name\":";
  json::write_string(out, Descriptor<R>::name);
  out += ",\"fields\":[";
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              using M = std::decay_t<decltype(std::declval<R&>().*(f.member))>;
              // `first` lives outside the lambda and is shared by the whole fold: each field but
              // the first puts a comma before itself.
              if (!first) out += ',';
              first = false;
              out += "{\"key\":";
              json::write_string(out, f.key);
              out += ",\"type\":";
              json::write_string(out, type_of<M>());
              out += '}';
            }(),
            ...);
      },
      Descriptor<R>::fields());
  out += "]}";
  return {Descriptor<R>::name, std::move(out)};
}

template <class... R>
std::string shapes_json() {
  std::vector<std::pair<std::string_view, std::string>> shapes{shape_of<R>()...};
  // Pairs compare by name first, so the output does not depend on the order of the template
  // arguments.
  std::sort(shapes.begin(), shapes.end());
  std::string out = "[";
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (i) out += ',';
    out += shapes[i].second;
  }
  return out + "]";
}

}  // namespace

// Every record with a descriptor; a new record is added here too.
std::string record_shapes_json() {
  return shapes_json<Company, Business, BusinessContact, Invoice, InvoiceLine, CreditNote, CreditNoteLine,
                     CreateInvoiceRequest, CreateCreditNoteRequest, UpdateCreditNoteRequest, Offerte, OfferteLine,
                     CreateOfferteInput, CreateOfferteRequest, UpdateOfferteRequest, Expense, ExpenseLine,
                     ExpenseCategory, CreateExpenseRequest, OnboardingCompany, OnboardingConfig, TelemetryConfig,
                     PlatformAsset, RawManifest, UpdateInfo, InvoicePreview, InvoiceNotification, OfferteDefaults, DashboardStats,
                     OfferteForInvoice, OfferteDashboardStats, MonthlyRevenue, MonthlyExpenseTotal, CategoryTotal,
                     PrintedSaleParty, VatDocuments>();
}

}  // namespace brevaan::records
