// Feeds arbitrary bytes to the parser, every argument decoder and the text
// readers; checks that whatever parses writes back to text that parses to
// the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dispatch/decoders.h"
#include "records/json.h"
#include "records/settings.h"

namespace json = brevaan::json;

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

  // The value as the argument of every decoder, under every key it reads.
  for (const char* key : {"company", "business", "contact", "invoice", "request", "expense", "category", "lines"}) {
    json::Value args = json::Value::object({{key, v}});
    brevaan::CommandCall call{"fuzz", &args};
    (void)brevaan::parse_onboarding_company(call);
    (void)brevaan::parse_company(call);
    (void)brevaan::parse_business(call);
    (void)brevaan::parse_business_contact(call);
    (void)brevaan::parse_invoice(call);
    (void)brevaan::parse_create_invoice_request(call);
    (void)brevaan::parse_create_credit_note_request(call);
    (void)brevaan::parse_update_credit_note_request(call);
    (void)brevaan::parse_create_offerte_request(call);
    (void)brevaan::parse_update_offerte_request(call);
    (void)brevaan::parse_expense(call);
    (void)brevaan::parse_create_expense_request(call);
    if (auto c = brevaan::parse_expense_category(call)) (void)brevaan::records::to_json(*c);
    if (auto l = brevaan::parse_invoice_lines(call)) (void)brevaan::records::list_to_json(*l);
    (void)brevaan::parse_credit_note_lines(call);
    (void)brevaan::parse_expense_lines(call);
  }
  return 0;
}
