/*
 * Lists, creates, changes and switches off a company's expense categories and offers these
 * operations as commands. Creating goes through three outcomes in a fixed order: a switched-off
 * row of the same company and name is switched on again, else an active one refuses the name, else
 * a new row is inserted. The unique constraint on the name stands behind the lookups, and its
 * failure is turned into the same Dutch refusal. No row is deleted here: is_active alone decides
 * whether a category is in the default list.
 */
#include "commands/expense_categories.h"

#include <utility>

#include "base/clock.h"
#include "commands/expense_categories_queries.h"
#include "database/record_rows.h"
#include "database/sqlite.h"
#include "database/state.h"
#include "dispatch/command_table.h"

namespace brevaan {

namespace {

std::string name_taken_text(const std::string& name) { return "Een categorie met de naam '" + name + "' bestaat al."; }

// A write refused by the unique name answers in the words of the active
// namesake's refusal.
Error named_refusal(Error e, const std::string& name) {
  // Just the unique-constraint failure is reworded; another database failure keeps its own text.
  // Storing a taken "Reiskosten" thus answers "Een categorie met de naam 'Reiskosten' bestaat al."
  if (e.text == db::kAlreadyExistsText) return Error{name_taken_text(name)};
  return e;
}

}  // namespace

Result<std::vector<ExpenseCategory>> get_expense_categories(db::Connection& conn, const std::string& company_id,
                                                            bool include_inactive) {
  // With ?2 false the condition comes down to is_active = 1; with ?2 true it holds for every row
  // of the company.
  return db::collect_rows(conn,
                          "SELECT id, company_id, name, description, is_vat_deductible, is_active, created_at "
                          "FROM expense_categories WHERE company_id = ?1 AND (is_active = 1 OR ?2) ORDER BY name",
                          {company_id, include_inactive}, db::read_record_row<ExpenseCategory>);
}

Result<ExpenseCategory> create_expense_category(db::Connection& conn, const ExpenseCategory& category) {
  // A switched-off namesake comes back with its own id. A failing lookup is
  // taken as finding none: the insert below still meets the unique constraint.
  if (auto found = db::query_inactive_category_id(conn, category.company_id, category.name)) {
    // Name and company need no writing, because the lookup matched on both.
    auto r = db::execute(conn,
                         "UPDATE expense_categories SET description = ?, is_vat_deductible = ?, is_active = 1 "
                         "WHERE id = ?",
                         {category.description, category.is_vat_deductible, *found});
    if (!r) return std::move(r).take_error();
    ExpenseCategory out = category;
    // The id may be moved out only now, after the UPDATE has used it.
    out.id = std::move(*found);
    out.is_active = true;
    out.created_at = clock::now_rfc3339();
    return out;
  }

  // A failed count is passed over like a count of 0, since the INSERT still refuses a duplicate.
  auto active = db::query_active_category_count(conn, category.company_id, category.name);
  if (active && *active > 0) {
    return Error{name_taken_text(category.name)};
  }

  // is_active is stored as the caller sent it; the id and created_at are replaced.
  ExpenseCategory out = category;
  out.id = clock::new_uuid();
  out.created_at = clock::now_rfc3339();
  auto r = db::execute(conn,
                       "INSERT INTO expense_categories (id, company_id, name, description, is_vat_deductible, "
                       "is_active, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       {out.id, out.company_id, out.name, out.description, out.is_vat_deductible, out.is_active,
                        out.created_at});
  if (!r) return named_refusal(std::move(r).take_error(), category.name);
  return out;
}

Result<ExpenseCategory> update_expense_category(db::Connection& conn, const ExpenseCategory& category) {
  // The new name is not looked up first: a clash, also with a switched-off category, comes back as
  // the UPDATE's failure. company_id is not written, so a category stays with its company.
  auto r = db::execute(conn,
                       "UPDATE expense_categories SET name = ?, description = ?, is_vat_deductible = ?, "
                       "is_active = ? WHERE id = ?",
                       {category.name, category.description, category.is_vat_deductible, category.is_active,
                        category.id});
  if (!r) return named_refusal(std::move(r).take_error(), category.name);
  return category;
}

Status delete_expense_category(db::Connection& conn, const std::string& id) {
  // The row and its name stay, which is what lets create_expense_category find it and switch it on
  // again.
  auto r = db::execute(conn, "UPDATE expense_categories SET is_active = 0 WHERE id = ?", {id});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

void register_expense_categories_commands(shell::CommandTable& table) {
  using namespace shell;
  // An absent includeInactive counts as false, so a caller that does not send it gets the active
  // categories.
  table.sync("get_expense_categories",
             params(db_read(), arg<std::string>("companyId"), added_arg<bool>("includeInactive")),
             [](db::Connection& conn, const std::string& company_id, std::optional<bool> include_inactive) {
               return get_expense_categories(conn, company_id, include_inactive.value_or(false));
             });
  table.sync("create_expense_category", params(db_conn(), arg<ExpenseCategory>("category")),
             [](db::Connection& conn, const ExpenseCategory& c) { return create_expense_category(conn, c); });
  table.sync("update_expense_category", params(db_conn(), arg<ExpenseCategory>("category")),
             [](db::Connection& conn, const ExpenseCategory& c) { return update_expense_category(conn, c); });
  table.sync("delete_expense_category", params(db_conn(), arg<std::string>("id")),
             [](db::Connection& conn, const std::string& id) { return delete_expense_category(conn, id); });
}

}  // namespace brevaan
