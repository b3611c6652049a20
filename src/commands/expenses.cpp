/*
 * Stores expenses with their lines, lists them as records or JSON, marks them paid and deletes
 * them together with their receipt file. An expense's amount and VAT are derived from its lines,
 * and its vat_deductible mark from its category, so the creating and changing methods first write
 * the row or lines and then work these out again. Each of those methods runs in one transaction,
 * and the changing ones refuse a paid expense before they write. Deleting holds the database lock
 * until the file is dealt with, because another record may name the same file.
 */
#include "commands/expenses.h"

#include <optional>
#include <utility>

#include "base/clock.h"
#include "commands/document_common.h"
#include "commands/expenses_queries.h"
#include "commands/json_rows.h"
#include "database/attachments.h"
#include "database/config.h"
#include "database/document_lines.h"
#include "database/open.h"
#include "database/record_rows.h"
#include "database/rows.h"
#include "database/sqlite.h"
#include "dispatch/command_table.h"
#include "records/json.h"
#include "records/line_totals.h"

namespace brevaan {

namespace {

// The list's columns.
#define BREVAAN_EXPENSE_COLUMNS                                                                           \
  "SELECT id, company_id, business_id, date, description, amount, vat_amount, category, payment_method, " \
  "receipt_path, notes, paid_at, created_at, receipt_name, vat_deductible FROM expenses "

// rowid settles the order of expenses with the same date. Without it a limited list could differ
// from the start of the full list.
constexpr const char* kSelectExpenses = BREVAAN_EXPENSE_COLUMNS "ORDER BY date DESC, rowid DESC";
// The first ?1 of the same order, which idx_expenses_date serves from its end.
constexpr const char* kSelectNewestExpenses = BREVAAN_EXPENSE_COLUMNS "ORDER BY date DESC, rowid DESC LIMIT ?1";
// One expense (?1 its id) as the list shows it.
constexpr const char* kSelectOneExpense = BREVAAN_EXPENSE_COLUMNS "WHERE id = ?1";
#undef BREVAAN_EXPENSE_COLUMNS

// Every stored category with its number of expenses and their sums, the VAT
// also as far as the expenses count it deductible (each as it was marked).
constexpr const char* kExpensesByCategory =
    "SELECT category, COUNT(*), COALESCE(SUM(amount), 0), COALESCE(SUM(vat_amount), 0), "
    "COALESCE(SUM(CASE WHEN vat_deductible THEN vat_amount ELSE 0 END), 0) FROM expenses "
    "GROUP BY category ORDER BY category";

// vat_deductible is left out on purpose: mark_deductibility sets it once the row is stored. The
// values are bound by position, so a change to the column order must be made in
// create_expense_with_lines too.
constexpr const char* kInsertExpense =
    "INSERT INTO expenses (id, company_id, business_id, date, description, amount, vat_amount, category, "
    "payment_method, receipt_path, notes, paid_at, created_at, receipt_name) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The amounts follow the lines (store_amounts_of_lines), never the caller.
constexpr const char* kUpdateExpense =
    "UPDATE expenses SET business_id = ?, date = ?, category = ?, description = ?, "
    "payment_method = ?, receipt_path = ?, notes = ?, receipt_name = ? WHERE id = ?";

// Marks the expense (stored or changed just now) deductible or not as its
// category says now; it keeps that mark until it is changed again, whatever
// becomes of the category. Answers the mark.
Result<bool> mark_deductibility(db::Connection& conn, const std::string& expense_id) {
  // Built once, as the text is the same for each expense. The condition refers to the expense's
  // own company_id and category columns, so the row must already hold its new category when this
  // runs.
  static const std::string sql = "UPDATE expenses SET vat_deductible = " +
                                 db::category_deductible_sql("expenses.company_id", "expenses.category") +
                                 " WHERE id = ?";
  // An UPDATE that matches no row still succeeds; it is the read after it that turns an unknown id
  // into kExpenseNotFoundText.
  auto marked = db::execute(conn, sql, {expense_id});
  if (!marked) return std::move(marked).take_error();
  auto mark = db::or_not_found(
      db::query_single_int64(conn, "SELECT vat_deductible != 0 FROM expenses WHERE id = ?", {expense_id}),
      kExpenseNotFoundText);
  if (!mark) return std::move(mark).take_error();
  return *mark != 0;
}

// No row: kExpenseNotFoundText; a paid expense: the Dutch refusal.
Status check_unpaid(db::Connection& conn, const std::string& expense_id) {
  // Two levels are told apart here: the outer result fails when there is no such expense, while
  // the value inside is empty for an unpaid expense and filled for a paid one.
  auto paid_at = db::or_not_found(db::query_expense_paid_at(conn, expense_id), kExpenseNotFoundText);
  if (!paid_at) return std::move(paid_at).take_error();
  if (*paid_at) return Error{kPaidExpenseText};
  return ok_status();
}

// Compared exactly, so "Cash" or an empty text is unknown. A new method must be added here before
// an expense can carry it.
bool known_payment_method(const std::string& method) {
  return method == "bank_transfer" || method == "cash" || method == "card" || method == "other";
}

// The fields a caller sends that the table would otherwise refuse in its
// own words: the date, the payment method and the supplier.
Status check_fields(db::Connection& conn, const Expense& expense) {
  // The first fault found is the one answered: date, then payment method, then supplier. An
  // expense without a supplier passes the last check.
  if (auto s = check_document_date(expense.date, kExpenseDateInvalidText, "De uitgavedatum"); !s) return s;
  if (!known_payment_method(expense.payment_method)) {
    return Error{"Onbekende betaalwijze: " + expense.payment_method + "."};
  }
  return check_relation(conn, expense.business_id);
}

// Sets the expense's amount and VAT to those of its stored lines. With
// `keep_without_lines`, an expense without lines (one stored before its
// amounts were its lines' own) keeps the amounts it has.
Status store_amounts_of_lines(db::Connection& conn, const std::string& expense_id, bool keep_without_lines) {
  // The lines are read back from the table, so the sums describe what is stored and not what a
  // caller sent. This must therefore run after the lines are written.
  auto lines = db::select_lines<ExpenseLineKind>(conn, expense_id);
  if (!lines) return std::move(lines).take_error();
  // update_expense passes true, as it does not touch the lines and must not overwrite the amounts
  // of an expense that has none. update_expense_lines passes false, as its lines have just been
  // replaced.
  if (lines->empty() && keep_without_lines) return ok_status();
  auto totals = compute_totals(*lines);
  if (!totals) return std::move(totals).take_error();
  auto updated = db::execute(conn, "UPDATE expenses SET amount = ?, vat_amount = ? WHERE id = ?",
                             {totals->subtotal, totals->vat_total, expense_id});
  if (!updated) return std::move(updated).take_error();
  return ok_status();
}

// Removes a deleted expense's receipt file. Only a roaming folder that
// cannot be named is reported; any other fault keeps the file quietly.
Status remove_receipt_file(const std::string& receipt_path) {
  // The receipt path is relative to the data folder, so the folder is needed first. The expense's
  // row is already deleted at this point, and a failure here does not bring it back.
  config::DataPathRead read = config::read_data_path();
  if (read.fault == config::ConfigFault::NoRoamingFolder) return Error{read.reason};
  if (read.fault != config::ConfigFault::None) return ok_status();
  (void)remove_stored_file(read.data_path, receipt_path);
  return ok_status();
}

}  // namespace

Result<std::vector<Expense>> get_expenses(db::Connection& conn) {
  return db::collect_rows(conn, kSelectExpenses, {}, db::read_record_row<Expense>);
}

Result<shell::JsonText> get_one_expense_json(db::Connection& conn, const std::string& expense_id) {
  // Uses the list's columns and row reader, so a single expense has the same form as in the full
  // list.
  return rows_as_json(conn, kSelectOneExpense, {expense_id}, db::read_record_row<Expense>);
}

Result<shell::JsonText> get_expenses_json(db::Connection& conn, std::optional<int32_t> limit,
                                          std::optional<bool> by_category) {
  Result<shell::JsonText> list = shell::JsonText{};
  if (limit) {
    // SQLite takes a negative LIMIT as no limit at all, so -1 would return every expense. A limit
    // of 0 is allowed and gives an empty list.
    if (*limit < 0) return Error{"Het aantal uitgaven kan niet negatief zijn."};
    list = rows_as_json(conn, kSelectNewestExpenses, {int64_t{*limit}}, db::read_record_row<Expense>,
                        static_cast<size_t>(*limit) * 400 + 2);
  } else {
    // Written row by row, its text reserved for about as many bytes as the
    // expenses take, so no list of records is held beside the answer.
    auto count = db::query_count(conn, "SELECT COUNT(*) FROM expenses");
    if (!count) return std::move(count).take_error();
    // For 250 expenses the reserved size is 250 * 400 + 2 = 100002 bytes.
    list = rows_as_json(conn, kSelectExpenses, {}, db::read_record_row<Expense>, static_cast<size_t>(*count) * 400 + 2,
                        static_cast<size_t>(*count));
  }
  // The answer has two shapes: the bare list, or, with by_category true, an object holding
  // "expenses" and "categories". A failed list also leaves here, before its text is used.
  if (!list || !by_category.value_or(false)) return list;

  shell::JsonText out;
  out.text.reserve(list->text.size() + 256);
  out.text += "{\"expenses\":";
  // The list is JSON text already and goes in as it is; passing it through json::write_string
  // would turn it into one quoted string.
  out.text += list->text;
  out.text += ",\"categories\":[";
  bool first = true;
  // The groups are taken over the whole table, not over the listed expenses: with a limit of 10
  // the list is cut but the sums still cover every stored expense. The callback writes straight
  // into out.text, and the result is used just to see whether the read failed.
  auto rows = db::collect_rows(conn, kExpensesByCategory, {}, [&](const db::Row& row) -> Status {
    auto category = row.text(0);
    if (!category) return std::move(category).take_error();
    if (!first) out.text += ',';
    first = false;
    out.text += "{\"category\":";
    json::write_string(out.text, *category);
    static constexpr const char* names[] = {"count", "amount", "vat_amount", "deductible_vat_amount"};
    // Column 0 is the category, so column i belongs to names[i - 1]. Three expenses of "Reis" with
    // the sums 12000, 2520 and 2520 give
    // {"category":"Reis","count":3,"amount":12000,"vat_amount":2520,"deductible_vat_amount":2520}.
    // A column added to kExpensesByCategory needs its name here and a higher bound.
    for (int i = 1; i < 5; ++i) {
      auto n = row.int64(i);
      if (!n) return std::move(n).take_error();
      out.text += std::string(",\"") + names[i - 1] + "\":" + std::to_string(*n);
    }
    out.text += '}';
    return ok_status();
  });
  if (!rows) return std::move(rows).take_error();
  out.text += "]}";
  return out;
}

Result<std::vector<ExpenseLine>> get_expense_lines(db::Connection& conn, const std::string& expense_id) {
  return db::select_lines<ExpenseLineKind>(conn, expense_id);
}

Result<Expense> create_expense_with_lines(db::Connection& conn, const CreateExpenseRequest& request) {
  const Expense& in = request.expense;
  // The amount and VAT are the lines' own, whatever the request says.
  std::vector<ExpenseLine> lines = request.lines;
  // Worked out before the transaction begins, so lines that are refused end the call before the
  // database is touched. The same vector is stored below, which keeps the amounts and the lines in
  // step.
  auto totals = checked_document_totals(lines);
  if (!totals) return std::move(totals).take_error();
  // Starts as a copy of what was sent; the fields the caller has no say in are then replaced, and
  // vat_deductible follows once it is known.
  Expense out = in;
  out.amount = totals->subtotal;
  out.vat_amount = totals->vat_total;
  out.id = clock::new_uuid();
  out.created_at = clock::now_rfc3339();
  out.paid_at.reset();  // a new expense is never paid, whatever was sent

  // The expense, its lines and its deductible mark belong together: none of them is kept unless
  // the commit at the end succeeds.
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  // Checks the company alone. The supplier is left to check_fields, and an expense has no contact
  // person to check.
  if (auto s = check_references(conn, in.company_id, std::nullopt, std::nullopt); !s) return std::move(s).take_error();
  if (auto s = check_fields(conn, in); !s) return std::move(s).take_error();
  // The nullptr stands in the place of paid_at, which is stored as NULL.
  auto inserted = db::execute(conn, kInsertExpense,
                              {out.id, out.company_id, out.business_id, out.date, out.description, out.amount,
                               out.vat_amount, out.category, out.payment_method, out.receipt_path, out.notes,
                               nullptr, out.created_at, out.receipt_name});
  if (!inserted) return std::move(inserted).take_error();
  if (auto s = db::insert_lines<ExpenseLineKind>(conn, out.id, lines); !s) return std::move(s).take_error();
  // Needs the stored row, since the category condition reads the company and category from it. The
  // answer is copied into the returned record, so the caller sees the mark as stored and not the
  // one it sent.
  auto deductible = mark_deductibility(conn, out.id);
  if (!deductible) return std::move(deductible).take_error();
  out.vat_deductible = *deductible;
  if (auto c = tx->commit(); !c) return std::move(c).take_error();
  return out;
}

Result<Unit> update_expense(db::Connection& conn, const Expense& expense) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  // Comes before any write and inside the same transaction, so the paid state that is checked
  // belongs to the expense that is changed. An unknown id is refused here too, which the UPDATE
  // alone would not do.
  if (auto unpaid = check_unpaid(conn, expense.id); !unpaid) return unpaid;
  if (auto s = check_fields(conn, expense); !s) return s;
  // Amount, VAT, company, paid_at and created_at in the received record are not written; a caller
  // cannot change them this way.
  auto r = db::execute(conn, kUpdateExpense,
                       {expense.business_id, expense.date, expense.category, expense.description,
                        expense.payment_method, expense.receipt_path, expense.notes, expense.receipt_name,
                        expense.id});
  if (!r) return std::move(r).take_error();
  if (auto s = store_amounts_of_lines(conn, expense.id, true); !s) return s;
  // Must follow the UPDATE above, which may have moved the expense to a category with another
  // deductibility.
  if (auto marked = mark_deductibility(conn, expense.id); !marked) return std::move(marked).take_error();
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<Unit> update_expense_lines(db::Connection& conn, const std::string& expense_id,
                                  const std::vector<ExpenseLine>& lines) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  if (auto unpaid = check_unpaid(conn, expense_id); !unpaid) return unpaid;
  std::vector<ExpenseLine> new_lines = lines;
  // The new lines are checked before the old ones are replaced. The totals themselves are not used
  // here: store_amounts_of_lines computes them again from the stored lines.
  if (auto totals = checked_document_totals(new_lines); !totals) return std::move(totals).take_error();
  if (auto replaced = db::replace_lines<ExpenseLineKind>(conn, expense_id, new_lines); !replaced) return replaced;
  if (auto s = store_amounts_of_lines(conn, expense_id, false); !s) return s;
  // The category has not changed, but its deductibility may have since the last mark. If it was
  // switched to not deductible in the meantime, saving the lines turns the mark from true to
  // false.
  if (auto marked = mark_deductibility(conn, expense_id); !marked) return std::move(marked).take_error();
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<Unit> mark_expense_as_paid(db::Connection& conn, const std::string& expense_id,
                                  const std::optional<std::string>& payment_date) {
  // Without a payment date this moment is stored as it is. With one it is replaced by noon UTC of
  // that day: for an expense of 2026-03-02, the date 2026-03-05 is accepted once that day has
  // come, while 2026-03-01 is refused as earlier than the expense.
  std::string moment = clock::now_rfc3339();
  if (payment_date) {
    auto dated = db::or_not_found(db::query_single_text(conn, "SELECT date FROM expenses WHERE id = ?", {expense_id}),
                                  kExpenseNotFoundText);
    if (!dated) return std::move(dated).take_error();
    auto paid = payment_moment(*payment_date, *dated, kPaymentDateBeforeExpenseText);
    if (!paid) return std::move(paid).take_error();
    moment = std::move(paid).value();
  }
  // The earlier paid_at is not looked at, so marking a paid expense again replaces its moment.
  auto r = db::execute(conn, "UPDATE expenses SET paid_at = ? WHERE id = ?", {moment, expense_id});
  if (!r) return std::move(r).take_error();
  return Unit{};
}

Result<Unit> delete_expense(DatabaseState& state, const std::string& id) {
  // The lock is taken here and held to the end of the method, over both the delete and the removal
  // of the file.
  auto db = state.lock();
  if (!db) return std::move(db).take_error();
  db::Connection& conn = db->connection();
  // Any failure here counts as an expense without a receipt.
  std::optional<std::string> receipt_path;
  // Read before the delete, because the path stands in the row that is about to go.
  if (auto path = db::query_expense_receipt_path(conn, id)) receipt_path = std::move(*path);
  // The row has to be gone before stored_file_named is asked: while it stands, the expense itself
  // names the file, the answer would be true each time and no receipt would be removed.
  auto r = db::execute(conn, "DELETE FROM expenses WHERE id = ?", {id});
  if (!r) return std::move(r).take_error();
  if (!receipt_path) return Unit{};
  // A file that another record still names stays; so does one that cannot
  // be known not to be. The file goes while the lock is held, so no record
  // can come to name it in between.
  auto named = stored_file_named(conn, *receipt_path);
  if (!named || *named) return Unit{};
  if (auto removed = remove_receipt_file(*receipt_path); !removed) return removed;
  return Unit{};
}

Result<bool> stored_file_named(db::Connection& conn, std::string_view relative_path) {
  // ?1 is bound once and used in both parts, since a receipt and a company logo can be the same
  // stored file. EXISTS gives 0 or 1 and stops at the first match. Another kind of record that
  // comes to name stored files must be added here, or deleting an expense could remove its file.
  auto n = db::query_single_int64(conn,
                                  "SELECT EXISTS (SELECT 1 FROM expenses WHERE receipt_path = ?1) "
                                  "OR EXISTS (SELECT 1 FROM companies WHERE logo_path = ?1)",
                                  {relative_path});
  if (!n) return std::move(n).take_error();
  return *n != 0;
}

void register_expenses_commands(shell::CommandTable& table) {
  using namespace shell;
  // One command serves three requests: the full list, a limited or grouped list, and a single
  // expense. Each argument may be absent, and with none given the full bare list is returned.
  table.sync("get_expenses",
             params(db_read(), added_arg<int32_t>("limit"), added_arg<bool>("byCategory"),
                    added_arg<std::string>("expenseId")),
             [](db::Connection& conn, std::optional<int32_t> limit, std::optional<bool> by_category,
                const std::optional<std::string>& expense_id) {
               if (expense_id) {
                 // A single expense cannot be combined with the list's arguments. Any limit counts
                 // as given, even 0, while byCategory false counts the same as absent.
                 if (limit || by_category.value_or(false)) return Result<shell::JsonText>(Error{kOneExpenseAloneText});
                 return get_one_expense_json(conn, *expense_id);
               }
               return get_expenses_json(conn, limit, by_category);
             });
  table.sync("get_expense_lines", params(db_read(), arg<std::string>("expenseId")),
             [](db::Connection& conn, const std::string& expense_id) { return get_expense_lines(conn, expense_id); });
  table.sync("create_expense_with_lines", params(db_conn(), arg<CreateExpenseRequest>("request")),
             [](db::Connection& conn, const CreateExpenseRequest& request) {
               return create_expense_with_lines(conn, request);
             });
  table.sync("update_expense", params(db_conn(), arg<Expense>("expense")),
             [](db::Connection& conn, const Expense& expense) { return update_expense(conn, expense); });
  table.sync("update_expense_lines",
             params(db_conn(), arg<std::string>("expenseId"), arg<std::vector<ExpenseLine>>("lines")),
             [](db::Connection& conn, const std::string& expense_id, const std::vector<ExpenseLine>& lines) {
               return update_expense_lines(conn, expense_id, lines);
             });
  table.sync("mark_expense_as_paid",
             params(db_conn(), arg<std::string>("expenseId"), arg<std::optional<std::string>>("paymentDate")),
             [](db::Connection& conn, const std::string& expense_id, const std::optional<std::string>& payment_date) {
               return mark_expense_as_paid(conn, expense_id, payment_date);
             });
  // Takes the database state where the other commands take a connection, because delete_expense
  // locks it itself.
  table.async("delete_expense", params(db_state(), arg<std::string>("id")),
              [](DatabaseState& db, const std::string& id) { return delete_expense(db, id); });
}

}  // namespace brevaan
