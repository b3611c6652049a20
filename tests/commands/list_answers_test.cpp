// The whole invoice and expense lists as one answer each: written row by row
// into one text, which is held in about its own size, also when each row
// takes more than the list's first guess (long notes, a field added since).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/expenses.h"
#include "commands/invoices.h"
#include "database/open.h"
#include "documents_support.h"
#include "records/json.h"

namespace brevaan::document_tests {
namespace {

class ListAnswersTest : public DocumentsTest {};

TEST_F(ListAnswersTest, AWholeListIsHeldInAboutItsOwnSizeWhateverItsRowsTake) {
  constexpr int kRows = 1500;
  // Notes of 600 characters make every row longer than either list guesses.
  const std::string notes(600, 'n');
  const std::string company = db::kCompanyId;
  const std::string each =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) + ") ";
  exec(each +
       "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
       "subtotal, vat_total, total, notes, created_at) SELECT printf('li-%05d', i), '" +
       company + "', '" + kBusiness +
       "', printf('INV-2026-%05d', i), '2026-03-02', '2026-04-01', 'draft', 10000, 2100, 12100, '" + notes +
       "', '2026-03-02T10:00:00Z' FROM n");
  exec(each +
       "INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, payment_method, "
       "notes, created_at) SELECT printf('le-%05d', i), '" +
       company + "', '2026-03-02', 'Kantoorartikelen', 12100, 2100, 'Kantoorbenodigdheden', 'card', '" + notes +
       "', '2026-03-02T10:00:00Z' FROM n");

  struct Case {
    const char* list;
    std::function<Result<shell::JsonText>()> answer;
  } cases[] = {
      {"invoices", [&] { return get_invoices_json(conn()); }},
      {"expenses", [&] { return get_expenses_json(conn()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    auto answer = c.answer();
    ASSERT_TRUE(answer.ok()) << answer.error();
    const std::string& text = answer->text;
    auto parsed = json::parse(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    ASSERT_TRUE(parsed->is_array());
    EXPECT_EQ(parsed->as_array().size(), static_cast<size_t>(kRows));
    const json::Value* last_notes = parsed->as_array().back().find("notes");
    ASSERT_NE(last_notes, nullptr);
    EXPECT_EQ(last_notes->as_string(), notes);
    // A text that outgrew its reservation is held in a block twice the
    // reservation (and had both blocks at once while it moved).
    EXPECT_LE(text.capacity(), text.size() + text.size() / 4) << text.size() << " bytes";
  }
}

}  // namespace
}  // namespace brevaan::document_tests
