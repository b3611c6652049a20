// The core's folders stand on floors: a file includes from its own folder and
// from the floors below it, never from one above or beside it, so the ground
// never depends on a command and a command never on the program's start-up.
// The shell's backends (gtk, http, headless) are reached only from main, and
// the command groups reach the shell only through the dispatch room below them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace brevaan {
namespace {

namespace fs = std::filesystem;

// Lowest first. Folders on one floor do not include each other.
const std::map<std::string, int> kFloors = {
    {"records", 0},                                  // records and their JSON form
    {"base", 1},                                     // log, paths, files, clock, HTTP client
    {"database", 2}, {"manifest", 2}, {"net", 2},    // SQLite, the embedded assets, the vendor,
    {"typesetter", 2},                               // the typesetting helper's client and the font table
    {"dispatch", 3}, {"telemetry", 3},               // the command channel, the background services,
    {"fonts", 3},                                    // the invoice fonts' download and cache,
    {"pdf_data", 3},                                 // what a document's PDF shows, read from the database
    {"shell", 4},                                    // the window's bridge and menu, the backends
    {"pdf", 5},                                      // a document's data, model, markup and export
    {"commands", 6},                                 // the command groups
    {"main", 7},                                     // start-up and the command registration
};

// Folders that stand above another yet never include it: typesetting knows
// nothing of the window or the command channel (the mail hand-off, which
// does, is a command), and a command knows the application handle and the
// command table, never the window's bridge or menu.
const std::vector<std::pair<std::string, std::string>> kApart = {
    {"pdf", "shell"}, {"pdf", "dispatch"}, {"commands", "shell"}};

const std::vector<std::string> kBackends = {"shell/gtk/", "shell/http/", "shell/headless/"};

std::string folder_of(const std::string& path) { return path.substr(0, path.find('/')); }

std::optional<std::string> backend_of(const std::string& path) {
  for (const auto& b : kBackends)
    if (path.rfind(b, 0) == 0) return b;
  return std::nullopt;
}

// Why `from` (a path below src/) may not include `target` (as written in its
// #include), or nothing when it may.
std::optional<std::string> violation(const std::string& from, const std::string& target) {
  const std::string home = folder_of(from);
  const auto own = kFloors.find(home);
  if (own == kFloors.end()) return "src/" + home + " stands on no floor";
  if (target.find('/') == std::string::npos) return std::nullopt;  // beside the file itself
  const auto to = kFloors.find(folder_of(target));
  if (to == kFloors.end()) return from + " includes " + target + " from a folder on no floor";
  if (const auto backend = backend_of(target)) {
    if (home == "main" || backend_of(from) == backend) return std::nullopt;
    return from + " includes the backend " + target;
  }
  for (const auto& [folder, apart] : kApart)
    if (home == folder && to->first == apart) return from + " includes " + target + " from a folder it stays apart from";
  if (to->first == home || to->second < own->second) return std::nullopt;
  return from + " includes " + target + " from a floor " + (to->second == own->second ? "beside" : "above") +
         " it";
}

struct Include {
  std::string from;
  std::string target;
};

std::vector<Include> includes_of_src() {
  const fs::path src = fs::path(BREVAAN_SOURCE_DIR) / "src";
  const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".cc")) continue;
    const std::string from = entry.path().lexically_relative(src).generic_string();
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, quoted)) found.push_back({from, m[1]});
  }
  return found;
}

TEST(LayersTest, NoFileIncludesFromAFloorAboveOrBesideIt) {
  const auto includes = includes_of_src();
  ASSERT_FALSE(includes.empty());
  std::vector<std::string> problems;
  for (const auto& inc : includes)
    if (auto why = violation(inc.from, inc.target)) problems.push_back(*why);
  EXPECT_EQ(problems, std::vector<std::string>{});
}

// The floors as docs/domain-shape.md's table under "## Layers" gives them:
// `| 2 | `database`, `manifest` | what |`, a folder on each floor it names.
std::map<std::string, int> floors_in_the_notes() {
  std::ifstream in(fs::path(BREVAAN_SOURCE_DIR) / "docs" / "domain-shape.md");
  std::map<std::string, int> floors;
  std::string line;
  bool in_section = false;
  const std::regex row(R"re(^\|\s*(\d+)\s*\|([^|]*)\|)re");
  const std::regex folder("`([^`]+)`");
  std::smatch m;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Layers";
    if (!in_section || !std::regex_search(line, m, row)) continue;
    const int floor = std::stoi(m[1]);
    const std::string folders = m[2];
    for (auto it = std::sregex_iterator(folders.begin(), folders.end(), folder); it != std::sregex_iterator(); ++it)
      floors[(*it)[1]] = floor;
  }
  return floors;
}

TEST(LayersTest, TheNotesGiveTheSameFloors) {
  EXPECT_EQ(floors_in_the_notes(), kFloors) << "docs/domain-shape.md's table of floors differs from kFloors";
}

TEST(LayersTest, TheRuleItself) {
  struct Case {
    const char* from;
    const char* target;
    bool allowed;
  };
  const Case cases[] = {
      {"base/http_client.h", "records/result.h", true},
      {"records/json.h", "base/log.h", false},
      {"database/rows.h", "base/log.h", true},
      {"database/rows.h", "manifest/assets.h", false},  // beside it
      {"base/paths.cpp", "database/config.h", false},
      {"dispatch/command_table.h", "database/state.h", true},
      {"dispatch/runtime.cpp", "telemetry/telemetry.h", false},
      {"shell/menu.cpp", "dispatch/app.h", true},
      {"dispatch/app.cpp", "shell/menu.h", false},
      {"telemetry/telemetry.cpp", "net/vendor.h", true},
      {"pdf/export.cpp", "commands/pdf_export.h", false},
      {"fonts/font_cache.h", "typesetter/typesetter.h", true},
      {"typesetter/typesetter.cpp", "fonts/font_cache.h", false},
      {"typesetter/typesetter.cpp", "pdf/format.h", false},
      {"pdf/export.cpp", "telemetry/telemetry.h", true},
      {"pdf/export.cpp", "dispatch/app.h", false},
      {"commands/mail_handoff.cpp", "dispatch/app.h", true},
      {"commands/invoices.cpp", "dispatch/command_table.h", true},
      {"commands/invoices.cpp", "shell/menu.h", false},
      {"commands/mail.cpp", "shell/bridge.h", false},
      {"commands/invoices.cpp", "pdf_data/loaders.h", true},
      {"pdf/model.h", "pdf_data/loaders.h", true},
      {"pdf_data/loaders.cpp", "pdf/format.h", false},
      {"pdf_data/queries.cpp", "database/issued.h", true},
      {"commands/invoices.cpp", "main/setup.h", false},
      {"commands/invoices.cpp", "invoices_queries.h", true},
      {"commands/mail.cpp", "shell/gtk/gtk_shell.h", false},
      {"shell/shell.cpp", "shell/http/http_bridge.h", false},
      {"shell/http/http_bridge.cpp", "shell/http/connections.h", true},
      {"shell/http/http_bridge.cpp", "shell/gtk/gtk_shell.h", false},
      {"main/desktop.h", "shell/gtk/gtk_shell.h", true},
      {"main/main.cpp", "commands/onboarding.h", true},
      {"newfolder/a.cpp", "records/json.h", false},
      {"commands/a.cpp", "generated/x.h", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!violation(c.from, c.target).has_value(), c.allowed) << c.from << " -> " << c.target;
}

}  // namespace
}  // namespace brevaan
