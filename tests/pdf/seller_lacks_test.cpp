// What a document lacks of its seller, against the golden table that the
// web application's editor warning reads too.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pdf/export.h"
#include "records/json.h"
#include "records/records.h"

namespace brevaan::pdf_tests {
namespace {

json::Value golden() {
  std::ifstream in(std::string(BREVAAN_SOURCE_DIR) + "/tests/fixtures/seller_lacks.json");
  std::stringstream text;
  text << in.rdbuf();
  auto v = json::parse(text.str());
  EXPECT_TRUE(v.ok()) << "tests/fixtures/seller_lacks.json: " << (v ? "" : v.error());
  return v ? std::move(v).value() : json::Value();
}

// The field `key` of the case's company, else of the complete one.
const json::Value* field(const json::Value& c, const json::Value& complete, const char* key) {
  const json::Value* own = c.find("company")->find(key);
  return own ? own : complete.find(key);
}

OptText opt_text(const json::Value* v) {
  if (!v || v->is_null()) return std::nullopt;
  return v->as_string();
}

TEST(SellerLacksTest, TheGoldenTable) {
  const json::Value table = golden();
  ASSERT_TRUE(table.find("cases"));
  const json::Value& complete = *table.find("complete");
  for (const json::Value& c : table.find("cases")->as_array()) {
    SCOPED_TRACE(c.find("case")->as_string());
    Company company;
    company.name = "Studio";
    company.address = opt_text(field(c, complete, "address")).value_or("");
    company.kvk_number = opt_text(field(c, complete, "kvk_number"));
    company.vat_number = opt_text(field(c, complete, "vat_number"));
    company.iban = opt_text(field(c, complete, "iban"));
    company.is_kor = field(c, complete, "is_kor")->as_bool();
    const json::Value& want = *c.find("text");
    EXPECT_EQ(pdf::missing_seller_text(company, c.find("document")->as_string()), opt_text(&want));
  }
}

}  // namespace
}  // namespace brevaan::pdf_tests
