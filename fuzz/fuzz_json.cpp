// Feeds arbitrary bytes to the parser, the command table's argument decoding and the text
// readers; checks that whatever parses writes back to text that parses to
// the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/decoders.h"
#include "records/json.h"
#include "records/settings.h"

namespace json = brevaan::json;

namespace {

template <class... Kinds>
void decode_all(const brevaan::CommandCall& call) {
  ((void)brevaan::decode_arg<Kinds>(call, "k"), ...);
  ((void)brevaan::decode_arg<std::optional<Kinds>>(call, "k"), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)brevaan::read_onboarding_config(text);
  (void)brevaan::read_telemetry_config(text);
  (void)brevaan::read_raw_manifest(text);

  auto parsed = json::parse(text);
  if (!parsed) return 0;
  const json::Value& v = *parsed;

  std::string written = json::to_string(v);
  auto again = json::parse(written);
  if (!again || !(*again == v)) std::abort();

  // The value as every kind of argument the command table's handlers read,
  // through the decoding they use, present and as an optional one.
  json::Value args = json::Value::object({{"k", v}});
  const brevaan::CommandCall call{"fuzz", &args};
  decode_all<brevaan::OnboardingCompany, brevaan::Company, brevaan::Business, brevaan::BusinessContact,
             brevaan::Invoice, brevaan::CreateInvoiceRequest, brevaan::CreateCreditNoteRequest,
             brevaan::UpdateCreditNoteRequest, brevaan::CreateOfferteRequest, brevaan::UpdateOfferteRequest,
             brevaan::Expense, brevaan::CreateExpenseRequest, brevaan::ExpenseCategory,
             std::vector<brevaan::InvoiceLine>, std::vector<brevaan::CreditNoteLine>,
             std::vector<brevaan::OfferteLine>, std::vector<brevaan::ExpenseLine>, std::string, int32_t, bool,
             json::Value>(call);
  if (auto c = brevaan::decode_arg<brevaan::ExpenseCategory>(call, "k")) (void)brevaan::records::to_json(*c);
  if (auto l = brevaan::decode_arg<std::vector<brevaan::InvoiceLine>>(call, "k")) {
    (void)brevaan::records::list_to_json(*l);
  }
  return 0;
}
