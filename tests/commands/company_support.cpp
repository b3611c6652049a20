/*
 * Sets up an administration that a test reaches over two connections: the commands go through the
 * state, while exec, rows and scalar use raw_ and so need no lock of the state. Unlike the App of
 * a single call, the one built here is made on the first call and kept until TearDown. That is why
 * use_database, which replaces both connections, has to come before any call.
 */
#include "company_support.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>

#include "commands/onboarding.h"
#include "records/records.h"
#include "support/administration.h"
#include "support/companies.h"
#include "support/sql_rows.h"

namespace brevaan::testing {

namespace fs = std::filesystem;

void CompanyDbTest::SetUp() {
  home_.emplace("brevaan-company");
  root_ = home_->root();
  // The sample as a profile under test: its KvK number, a name and address
  // of its own, nothing else entered.
  OnboardingCompany company = sample_onboarding_company();
  company.name = "Jansen Advies";
  company.address = "Kerkstraat 1, 3511 AB Utrecht";
  company.vat_number = company.iban = company.email = company.phone = std::nullopt;
  state_ = onboarded_administration(data_folder(), company);
  ASSERT_NE(state_, nullptr);

  auto raw = db::Connection::open(db_file().string());
  ASSERT_TRUE(raw.ok()) << raw.error();
  raw_ = std::move(raw).value();
  // SQLite keeps this setting per connection, so it covers raw_ as opened here and not the one
  // use_database puts in its place.
  exec("PRAGMA foreign_keys = ON");
}

void CompanyDbTest::TearDown() {
  // The App goes first, since it refers to the backend and shares the state. Both connections are
  // given up before the home that holds their file.
  app_.reset();
  backend_.reset();
  state_.reset();
  raw_.close();
  home_.reset();
}

void CompanyDbTest::use_database(const std::string& file_name, const std::string& setup_sql) {
  // An App already built would keep the state it was given, and its calls would still reach the
  // old database.
  ASSERT_EQ(app_, nullptr) << "use_database after the first call";
  auto file = (root_ / file_name).string();
  auto raw = db::Connection::open(file);
  ASSERT_TRUE(raw.ok()) << raw.error();
  raw_ = std::move(raw).value();
  exec(setup_sql);
  auto conn = db::Connection::open(file);
  ASSERT_TRUE(conn.ok()) << conn.error();
  state_ = std::make_shared<DatabaseState>(std::move(conn).value());
}

void CompanyDbTest::exec(const std::string& sql) {
  auto r = db::execute_batch(raw_, sql);
  ASSERT_TRUE(r.ok()) << r.error() << "\n" << sql;
}

std::vector<std::string> CompanyDbTest::rows(const std::string& sql) {
  return query_rows(raw_.raw(), sql, RowValues::Typed);
}

std::string CompanyDbTest::scalar(const std::string& sql) {
  auto r = rows(sql);
  return r.empty() ? "<no row>" : r[0];
}

CompanyDbTest::Answer CompanyDbTest::call(const shell::CommandTable& table, const std::string& command,
                                          const std::string& args_json) {
  if (!app_) {
    backend_ = std::make_unique<shell::ScriptedBackend>();
    app_ = std::make_unique<shell::App>(*backend_, 1);
    app_->states().manage(state_);
    // The dispatcher is set once but reads table_ when it runs, so successive calls on the one App
    // can each use another table.
    app_->set_dispatcher([this](shell::App& a, shell::Call& c) { return table_->dispatch(a, c); });
  }
  table_ = &table;
  return send_call(*app_, through_app, command, args_json);
}

}  // namespace brevaan::testing
