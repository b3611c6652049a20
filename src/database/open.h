// Opening the administration's database: from config.json to an open,
// foreign-key-enforcing connection brought up to the current schema.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "database/data_folder.h"
#include "database/sqlite.h"
#include "records/result.h"

namespace brevaan::db {

// The one company row's fixed identifier.
inline constexpr const char* kCompanyId = "00000000-0000-0000-0000-000000000001";

struct DefaultCategory {
  const char* name;
  const char* description;
};
// The seven expense categories every administration starts with, in order.
inline constexpr DefaultCategory kDefaultCategories[] = {
    {"Kantoorbenodigdheden", "Kantoor- en administratiekosten"},
    {"Reiskosten", "Reis en vervoer"},
    {"Software & Abonnementen", "Software, apps en online diensten"},
    {"Marketing & Advertenties", "Marketing en reclame uitgaven"},
    {"Apparatuur", "Computers en randapparatuur"},
    {"Professionele diensten", "Consultancy en zakelijke diensten"},
    {"Overig", "Overige bedrijfskosten"},
};

// The built-in category keys that older expenses hold, in the order of
// kDefaultCategories (whose names are their labels).
inline constexpr const char* kDefaultCategoryKeys[] = {
    "office", "travel", "software", "marketing", "equipment", "professional_services", "other",
};

// Whether an expense of company `company` (an SQL expression) in category
// `category` (another) counts its VAT as input VAT, as the categories say
// now: the category of that name, else the one a built-in key names, else
// (no such category) deductible. An expense keeps what this gave when it was
// stored or last changed.
std::string category_deductible_sql(std::string_view company, std::string_view category);

// The whole schema script of a new database.
const std::string& schema_script();
// One table's CREATE TABLE IF NOT EXISTS statement, or one index's CREATE
// INDEX IF NOT EXISTS statement, taken from the schema script so that the
// migrations and the script cannot disagree. Empty when not in the script.
std::string schema_table_statement(std::string_view table);
std::string schema_index_statement(std::string_view index);
// One trigger's CREATE TRIGGER IF NOT EXISTS statement, through its END.
std::string schema_trigger_statement(std::string_view trigger);

// What a brevaan.db that holds no administration is told with: an empty
// file (a synchronisation's placeholder, a copy that failed), something
// other than a file (a link to a device, a pipe, a folder), a file that is
// no SQLite database, or a database without the company table. Such a file
// is never opened for writing: nothing is added to it or written over it.
std::string not_an_administration_text(const std::string& data_path);

// The file itself, before SQLite sees it: a regular file (a link is
// followed to what it names) that begins with SQLite's header. Never waits
// on a pipe. Nothing, or the text above; an error of the file system (it
// cannot be read) as "Kan database niet openen: " and the reason.
Status check_administration_file(const std::string& data_path);

// Reads config.json, opens <data_path>/brevaan.db (never creating it),
// switches foreign keys on and runs every migration. Failure texts:
//   "Failed to get config dir: <reason>"
//   "Database not initialized. Please complete onboarding first."
//   "Failed to read config: <reason>"   "Failed to parse config: <message>"
//   "Invalid config"
//   "Database file does not exist. Please complete onboarding first."
//   not_an_administration_text() for a file that holds no administration;
//   SQLite's own text when the open or the foreign-key pragma fails;
//   kBusyText when another program holds the file (see migrate());
//   folder_not_answering_text() when config.json's folder or the data
//   folder gave no answer within `files_bound` (data_folder.h): those
//   reads, up to the file's head, run on the file-system thread.
Result<Connection> open_database(std::chrono::milliseconds files_bound = kFolderAnswerBound);

// Brings an open database up to the current schema: the guarded migrations
// in their fixed order, then each data migration the file has not had yet
// (its schema version says which). A failing guard counts as 0, a failing
// statement is skipped, a failing data migration is tried again at the next
// open. Another program's lock is the one fault that ends it, with
// kBusyText: the statements wait for it together, at most the read timeout
// while they only read (all an up-to-date file needs, so another program's
// write lock costs it nothing) and at most the busy timeout once one must
// write. What was done before stays; the next open goes on from there.
Status migrate(Connection& conn);
// The same without the answer (a file no other program holds).
void run_migrations(Connection& conn);

// The schema version the file records (PRAGMA user_version; 0 when unread),
// and the one every open brings a file up to.
int64_t schema_version(Connection& conn);
int64_t latest_schema_version();

}  // namespace brevaan::db
