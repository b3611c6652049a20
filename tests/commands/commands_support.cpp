/*
 * Gives each command test a throwaway administration and two ways to work on it: SQL on the
 * state's own connection, and whole command calls. SetUp makes the home first and the database
 * inside it, and the SQL helpers then take the state's lock for the length of one helper call. A
 * command call builds a new scripted App, puts a state under its management and waits in send_call
 * for the answer, so nothing in the App carries over to the next call; only the database does.
 */
#include "commands_support.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "commands/onboarding.h"
#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "main/setup.h"
#include "records/records.h"
#include "shell/headless/scripted.h"
#include "support/administration.h"
#include "support/companies.h"
#include "support/sql_rows.h"

namespace brevaan::testing {

namespace fs = std::filesystem;

void CommandsDbTest::SetUp() {
  home_.emplace("brevaan-cmd");
  root_ = home_->root();
  // The sample under a name of its own with nothing else entered: a command
  // test sets what its documents print itself.
  OnboardingCompany company = sample_onboarding_company();
  company.name = "Eigen Bedrijf";
  company.kvk_number = company.vat_number = company.iban = company.address = company.email = company.phone =
      std::nullopt;
  state_ = onboarded_administration(root_ / "administratie", company);
  ASSERT_NE(state_, nullptr);
}

void CommandsDbTest::TearDown() {
  // The state goes before the home, so the fixture gives up the database while the folder it lies
  // in is still there.
  state_.reset();
  home_.reset();
}

// A failed ASSERT here returns from this helper only; the test is marked failed but goes on after
// the call.
void CommandsDbTest::exec(const std::string& sql) {
  auto db = state_->lock();
  ASSERT_TRUE(db.ok()) << db.error();
  auto r = db::execute_batch(db->connection(), sql);
  ASSERT_TRUE(r.ok()) << r.error() << "\n" << sql;
}

void CommandsDbTest::exec_credit_note_of_invoice(const std::string& invoice_business,
                                                 const std::string& credit_business, const std::string& contact) {
  const std::string company = kTestCompanyId;
  exec("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
       "subtotal, vat_total, total) VALUES ('i1', '" + company + "', '" + invoice_business +
       "', '2025-0001', '2025-01-01', '2025-01-31', 'sent', 100, 21, 121);"
       "INSERT INTO credit_notes (id, company_id, business_id, contact_id, original_invoice_id, "
       "credit_note_number, credit_note_date) VALUES ('cn1', '" + company + "', '" + credit_business + "', " +
       (contact.empty() ? std::string("NULL") : "'" + contact + "'") + ", 'i1', 'CN-2025-0001', '2025-02-01');");
}

std::vector<std::string> CommandsDbTest::rows(const std::string& sql) {
  auto db = state_->lock();
  if (!db) {
    ADD_FAILURE() << db.error();
    return {};
  }
  return query_rows(db->connection().raw(), sql, RowValues::Plain);
}

std::string CommandsDbTest::scalar(const std::string& sql) {
  auto r = rows(sql);
  if (r.empty()) return "<no row>";
  // Cuts at the first separator: "a|b" gives "a". A row of one column has no '|', so find returns
  // npos and substr keeps the whole text.
  return r[0].substr(0, r[0].find('|'));
}

LockedConnection::LockedConnection(DatabaseState& state)
    : guard_([&] {
        // A constructor has no result to return an error in, so a state that cannot be locked ends
        // the test by an exception.
        auto g = state.lock();
        if (!g) throw std::runtime_error("the test's database is not available: " + g.error());
        return std::move(g).value();
      }()) {}

namespace {

// Puts a state the caller owns under an App's management.
std::shared_ptr<DatabaseState> borrowed(DatabaseState& state) {
  // The deleter does nothing, so the last copy of the pointer leaves the state alone; the caller
  // must keep it alive longer than the App.
  return std::shared_ptr<DatabaseState>(&state, [](DatabaseState*) {});
}

}  // namespace

CallAnswer call_table(const shell::CommandTable& table, DatabaseState* state, const std::string& command,
                      const std::string& args_json) {
  shell::ScriptedBackend backend;
  // The App refers to the backend, which is declared first and so destroyed last.
  shell::App app(backend, 1);
  if (state) app.states().manage(borrowed(*state));
  return send_call(app, [&table](shell::App& a, shell::Call& c) { return table.dispatch(a, c); }, command,
                   args_json);
}

CallAnswer CommandsDbTest::call(const std::string& command, const std::string& args_json, bool with_state) {
  shell::ScriptedBackend backend;
  shell::App app(backend, 1);
  if (with_state) app.states().manage(state_);
  return send_call(app, dispatch_command, command, args_json);
}

CallAnswer CommandsDbTest::call_on(DatabaseState& state, const std::string& command, const std::string& args_json) {
  shell::ScriptedBackend backend;
  shell::App app(backend, 1);
  app.states().manage(borrowed(state));
  return send_call(app, dispatch_command, command, args_json);
}

Expense new_expense() {
  Expense e;
  e.company_id = kTestCompanyId;
  e.date = "2025-03-14";
  e.description = "Laptop en muis";
  e.amount = 125000;
  // 21% of the 125000 above: 125000 * 0.21 = 26250, both in cents.
  e.vat_amount = 26250;
  e.category = "Apparatuur";
  e.payment_method = "card";
  return e;
}

}  // namespace brevaan::testing
