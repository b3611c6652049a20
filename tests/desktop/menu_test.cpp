// The application menu and the menu-event handler: every id to its event,
// payload and log lines, the failure lines, and the menu bar's layout.
#include <fnmatch.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "dispatch/app.h"
#include "manifest/app_manifest.h"
#include "process_support.h"
#include "shell/headless/scripted.h"
#include "shell/menu.h"
#if BREVAAN_HAVE_GUI
#include "shell/gtk/gtk_shell.h"
#endif

namespace brevaan::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Stands in for the shell behind handle_menu_event: lines and sent record what the handler does,
// in call order, while has_main and emit_error steer it into its failure paths. The loops make a
// fresh one for each id, so one id's records never mix with the next.
struct FakeShell {
  bool has_main = true;
  std::optional<std::string> emit_error;
  std::vector<std::string> lines;  // "LEVEL message"
  std::vector<std::pair<std::string, std::string>> sent;  // event, payload JSON

  // The three callbacks capture this, so a target may not be used after its FakeShell is gone.
  MenuEventTarget target() {
    return MenuEventTarget{
        [this] { return has_main; },
        [this](std::string_view event, const json::Value& payload) -> Status {
          // Recorded before the error is considered, so sent counts attempts to send, including
          // those that then fail.
          sent.emplace_back(std::string(event), json::to_string(payload));
          if (emit_error) return Error{*emit_error};
          return ok_status();
        },
        [this](std::string_view level, std::string_view message) {
          lines.push_back(std::string(level) + " " + std::string(message));
        },
    };
  }
};

// One menu id with what the handler must do for it. The payload is compared as text with
// json::to_string, so a string payload carries its own quotes ("\"vat\"") and an absent one is the
// word null.
struct Row {
  const char* id;
  const char* event;
  const char* payload;  // JSON text
  // True where a line follows the send, reporting either success or failure. With false, nothing
  // is logged after the "Emitting" line, even when the send fails.
  bool outcome;
};

// Drives both event loops below and is also held against the real menu bar, so a new menu item
// needs a row here and a removed one must leave it.
const Row kRows[] = {
    {"menu_new_invoice", "menu:new_invoice", "null", false},
    {"menu_new_offerte", "menu:new_offerte", "null", false},
    {"menu_new_expense", "menu:new_expense", "null", false},
    {"menu_new_business", "menu:new_business", "null", false},
    {"menu_settings", "menu:navigate", "\"settings\"", false},
    {"menu_focus_search", "menu:focus_search", "null", false},
    {"menu_refresh", "menu:refresh", "null", false},
    {"menu_toggle_theme", "menu:toggle_theme", "null", true},
    {"menu_nav_dashboard", "menu:navigate", "\"dashboard\"", false},
    {"menu_nav_businesses", "menu:navigate", "\"businesses\"", false},
    {"menu_nav_offertes", "menu:navigate", "\"offertes\"", false},
    {"menu_nav_invoices", "menu:navigate", "\"invoices\"", false},
    {"menu_nav_expenses", "menu:navigate", "\"expenses\"", false},
    {"menu_nav_vat", "menu:navigate", "\"vat\"", false},
    {"menu_nav_reports", "menu:navigate", "\"reports\"", false},
    {"menu_documentation", "menu:open_documentation", "null", true},
    {"menu_check_updates", "menu:check_updates", "null", true},
    {"menu_new_database", "menu:new_database", "null", true},
    {"menu_open_database", "menu:open_database", "null", true},
};

std::string emitting_line(const Row& r) {
  std::string line = std::string("INFO Emitting ") + r.event + " event";
  // The string_view makes this a comparison of characters; == on two const char* would compare
  // addresses.
  if (std::string_view(r.payload) != "null") {
    std::string p(r.payload);
    // Drops the quotes around the JSON string: "\"vat\"" has 5 characters, so substr(1, 3) leaves
    // vat. This holds because the payloads in kRows contain no escapes.
    line += " with payload: " + p.substr(1, p.size() - 2);
  }
  return line;
}

TEST(MenuEvents, EveryIdSendsItsEventWithItsLogLines) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.id);
    FakeShell fake;
    handle_menu_event(fake.target(), r.id);
    // ElementsAreArray compares order and length too, so an extra line or a swapped pair fails as
    // well as a wrong text.
    std::vector<std::string> expected = {std::string("INFO Menu event received: ") + r.id, emitting_line(r)};
    if (r.outcome) expected.push_back(std::string("INFO Successfully emitted ") + r.event);
    EXPECT_THAT(fake.lines, ElementsAreArray(expected));
    // An ASSERT, because the next lines index sent[0] and would read past the end of an empty
    // vector.
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_EQ(fake.sent[0].first, r.event);
    EXPECT_EQ(fake.sent[0].second, r.payload);
  }
}

TEST(MenuEvents, AFailedSendIsLoggedOnlyForTheFiveWithOutcomeLines) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.id);
    FakeShell fake;
    fake.emit_error = "webview gone";
    handle_menu_event(fake.target(), r.id);
    // The "Emitting" line is expected here too: it announces the attempt and does not depend on
    // how the send ends.
    std::vector<std::string> expected = {std::string("INFO Menu event received: ") + r.id, emitting_line(r)};
    if (r.outcome) expected.push_back(std::string("ERROR Failed to emit ") + r.event + ": webview gone");
    EXPECT_THAT(fake.lines, ElementsAreArray(expected));
  }
}

TEST(MenuEvents, WithoutMainWindowOnlyTheErrorLine) {
  FakeShell fake;
  fake.has_main = false;
  // A valid id on purpose: the missing window alone must stop it, before even the "Menu event
  // received" line is written.
  handle_menu_event(fake.target(), "menu_nav_dashboard");
  EXPECT_THAT(fake.lines, ElementsAre("ERROR No main window found for menu event"));
  EXPECT_TRUE(fake.sent.empty());
}

TEST(MenuEvents, UnknownIdsAreWarnedAndSendNothing) {
  // Exact, case-sensitive comparison; the settings page has its own item, not one of "Navigatie".
  for (const char* id : {"MENU_REFRESH", "menu_nav_settings", "menu_refresh ", "", "new_invoice"}) {
    SCOPED_TRACE(id);
    FakeShell fake;
    handle_menu_event(fake.target(), id);
    // The id is echoed exactly as given. For the empty id both lines therefore end right after the
    // colon and space, and for "menu_refresh " the trailing space is kept.
    EXPECT_THAT(fake.lines, ElementsAre(std::string("INFO Menu event received: ") + id,
                                        std::string("WARN Unhandled menu event: ") + id));
    EXPECT_TRUE(fake.sent.empty());
  }
}

// Against the real shell: the event reaches the page's listener and the
// lines reach the log file.
TEST(MenuEvents, ThroughTheAppReachesListenersAndTheLog) {
  testing::TempHome home;
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied at once, since the setenv below may invalidate the pointer that getenv returned.
  std::string saved_value = saved ? saved : "";
  // Has to come before init_log_file, so that the log is written below the temporary home, where
  // log_text() reads it.
  setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  init_log_file();
  // Declared outside the block so that it outlives the App and its deliveries can still be read
  // after the App is destroyed.
  ScriptedBackend backend;
  {
    App app(backend);
    // The numbers 7 and 8 only tell the two listeners apart. The invoices item sends
    // menu:navigate, so just handler 7 may receive something; the second listener shows that other
    // events stay silent.
    app.listen("main", "menu:navigate", json::Value(7));
    app.listen("main", "menu:refresh", json::Value(8));
    handle_menu_event(app, "menu_nav_invoices");
  }
  // Restored before the first assertion: a failing ASSERT leaves the test at once, and later tests
  // would then inherit a path into a deleted folder.
  if (saved) setenv("XDG_DATA_HOME", saved_value.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");

  auto delivered = backend.delivered();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].handler, json::Value(7));
  EXPECT_EQ(delivered[0].message, R"({"event":"menu:navigate","id":1,"payload":"invoices"})");
  std::string log = home.log_text();
  // Searching from the closing bracket before the level up to the newline pins the level and the
  // whole message, while leaving open what stands in front of it.
  EXPECT_NE(log.find("] [INFO] Menu event received: menu_nav_invoices\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] [INFO] Emitting menu:navigate event with payload: invoices\n"), std::string::npos) << log;
}

TEST(AppMenu, SevenSubmenusWithTheirItemsInOrder) {
  manifest::AppManifest m = manifest::build_app_context(manifest::embedded_assets());
  auto bar = build_app_menu(m);
  ASSERT_TRUE(bar) << bar.error();
  std::vector<std::string> texts;
  for (const auto& s : bar->submenus) {
    texts.push_back(s.text);
    EXPECT_TRUE(s.enabled);
  }
  EXPECT_THAT(texts, ElementsAre("Brevaan", "Bestand", "Wijzig", "Weergave", "Navigatie", "Venster", "Help"));

  // Every item as "role:id:text:accelerator", separators as "-".
  auto describe = [](const Submenu& s) {
    std::vector<std::string> out;
    for (const auto& i : s.items) {
      // EXPECT rather than ASSERT, because a fatal assertion can't be used in a lambda that
      // returns a value.
      EXPECT_TRUE(i.enabled);
      switch (i.role) {
        case MenuRole::Separator: out.push_back("-"); break;
        // An item without an accelerator ends in a bare colon, as in
        // "menu_documentation:Documentatie:".
        case MenuRole::Item: out.push_back(i.id + ":" + i.text + ":" + i.accelerator); break;
        case MenuRole::About: out.push_back("about:" + i.text); break;
        // All remaining roles look alike in this form, so the lists below fix only their number
        // and place. That is why Quit and CloseWindow are checked by role further down.
        default: out.push_back("predefined:" + i.text); break;
      }
    }
    return out;
  };
  // The indexes follow the titles asserted above: 0 is "Brevaan", 4 is "Navigatie", 6 is "Help".
  const auto& s = bar->submenus;
  EXPECT_THAT(describe(s[0]), ElementsAre("about:Brevaan", "-", "menu_settings:Instellingen\u2026:CmdOrCtrl+,", "-",
                                          "predefined:"));
  EXPECT_THAT(describe(s[1]),
              ElementsAre("menu_new_invoice:Nieuwe factuur:CmdOrCtrl+Shift+I",
                          "menu_new_offerte:Nieuwe offerte:CmdOrCtrl+Shift+O",
                          "menu_new_expense:Nieuwe uitgave:CmdOrCtrl+Shift+E",
                          "menu_new_business:Nieuwe relatie:CmdOrCtrl+Shift+B", "-",
                          "menu_new_database:Nieuwe database\u2026:", "menu_open_database:Database openen\u2026:", "-",
                          "menu_refresh:Ververs:CmdOrCtrl+R"));
  EXPECT_THAT(describe(s[2]), ElementsAre("predefined:", "predefined:", "-", "predefined:", "predefined:",
                                          "predefined:", "predefined:", "-", "menu_focus_search:Zoeken\u2026:CmdOrCtrl+F"));
  EXPECT_THAT(describe(s[3]),
              ElementsAre("menu_toggle_theme:Donkere modus aan/uit:CmdOrCtrl+Shift+D", "-", "predefined:"));
  EXPECT_THAT(describe(s[4]),
              ElementsAre("menu_nav_dashboard:Dashboard:CmdOrCtrl+1", "menu_nav_businesses:Relaties:CmdOrCtrl+2",
                          "menu_nav_offertes:Offertes:CmdOrCtrl+3", "menu_nav_invoices:Facturen:CmdOrCtrl+4",
                          "menu_nav_expenses:Uitgaven:CmdOrCtrl+5", "menu_nav_vat:BTW:CmdOrCtrl+6",
                          "menu_nav_reports:Rapporten:CmdOrCtrl+7"));
  EXPECT_THAT(describe(s[5]), ElementsAre("predefined:", "-", "predefined:"));
  EXPECT_THAT(describe(s[6]), ElementsAre("menu_documentation:Documentatie:",
                                          "menu_check_updates:Controleer op updates\u2026:", "-", "about:Brevaan"));
  // Separators count as items, so index 4 is the fifth entry of the list above, after the second
  // separator.
  EXPECT_EQ(s[0].items[4].role, MenuRole::Quit);
  EXPECT_EQ(s[5].items[2].role, MenuRole::CloseWindow);

  // Every own item has a route, and every route an item.
  std::set<std::string> ids;
  for (const auto& sub : s)
    for (const auto& i : sub.items)
      if (i.role == MenuRole::Item) ids.insert(i.id);
  // The set merges duplicates, so two items sharing an id would make it too small. Equal sizes,
  // together with every row being found below, mean that menu and table hold the same ids.
  EXPECT_EQ(ids.size(), std::size(kRows));
  for (const Row& r : kRows) EXPECT_TRUE(ids.count(r.id)) << r.id;

  // Each About item carries its own copy of the metadata.
  const auto& about = s[0].items[0].about;
  ASSERT_TRUE(about.has_value());
  EXPECT_EQ(about->name, "Brevaan");
  EXPECT_EQ(about->version, "0.5.0");
  EXPECT_EQ(about->icon_width, 32u);
  EXPECT_EQ(about->icon_height, 32u);
  // 32 x 32 pixels at 4 bytes each (RGBA) make 4096.
  EXPECT_EQ(about->icon_rgba.size(), 4096u);
  ASSERT_TRUE(s[6].items[3].about.has_value());
  // Compares addresses, not contents: the pixels may be equal, but the buffers must be separate.
  EXPECT_NE(s[6].items[3].about->icon_rgba.data(), about->icon_rgba.data());
}

#if BREVAAN_HAVE_GUI

// One name for each place: the menu "Navigatie" names every page of the
// web application's sidebar (ui/src/frame/navigation.ts) as the sidebar does
// and in its order, the settings page aside, which has its own item in the
// program's menu.
TEST(AppMenu, NavigationNamesEverySidebarPageAsTheSidebarDoes) {
  // A file that can't be opened gives an empty text, which the count check below turns into a
  // failure.
  std::ifstream in(std::string(BREVAAN_SOURCE_DIR) + "/ui/src/frame/navigation.ts");
  std::stringstream text;
  text << in.rdbuf();
  // Depends on the exact spacing and single quotes of the source. An entry starting { id: 'vat',
  // label: 'BTW' gives the groups vat and BTW, and so "menu_nav_vat:BTW".
  const std::regex entry(R"(\{ id: '([a-z]+)', label: '([^']+)')");
  std::vector<std::string> sidebar;
  // Needs a name of its own: the regex iterator and its matches point into this string, so a
  // temporary would leave them dangling.
  const std::string source = text.str();
  for (std::sregex_iterator it(source.begin(), source.end(), entry), end; it != end; ++it) {
    if ((*it)[1] != "settings") sidebar.push_back("menu_nav_" + (*it)[1].str() + ":" + (*it)[2].str());
  }
  // Keeps a reformatted navigation.ts from passing unnoticed with too few matches; adding a
  // sidebar page means raising this number.
  ASSERT_EQ(sidebar.size(), 7u) << "the sidebar's entries were not found in navigation.ts";

  manifest::AppManifest m = manifest::build_app_context(manifest::embedded_assets());
  auto bar = build_app_menu(m);
  ASSERT_TRUE(bar) << bar.error();
  std::vector<std::string> menu;
  for (const auto& item : bar->submenus.at(4).items) menu.push_back(item.id + ":" + item.text);
  EXPECT_EQ(menu, sidebar);
}

TEST(GtkMenu, AcceleratorsInGtkNotation) {
  // The edge cases are a plus sign as the key itself ("CmdOrCtrl++"), modifiers with no key after
  // them, and an unknown modifier. The last two give an empty string, not a partial accelerator.
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+I", "<Primary><Shift>i"}, {"CmdOrCtrl+,", "<Primary>comma"},
      {"CmdOrCtrl+1", "<Primary>1"},              {"CmdOrCtrl+R", "<Primary>r"},
      {"CmdOrCtrl+F", "<Primary>f"},              {"Alt+F4", "<Alt>F4"},
      {"CmdOrCtrl++", "<Primary>plus"},           {"", ""},
      {"CmdOrCtrl+", ""},                         {"Hyper+X", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(gtk::gtk_accelerator(in), out) << in;
}

TEST(GtkDialogs, FileFiltersMatchExtensionsInAnyCase) {
  struct Case {
    const char* extension;
    const char* name;
    bool match;
  };
  // Covers a name without a dot ("pdf"), an extension that is not at the end, and one with a dot
  // inside. Brackets count as literal characters, so "[ab]" rejects x.a and accepts x.[AB], while
  // "*" still matches everything.
  const Case cases[] = {
      {"pdf", "factuur.pdf", true},   {"pdf", "FACTUUR.PDF", true},  {"pdf", "Scan.Pdf", true},
      {"pdf", "factuur.pdfx", false}, {"pdf", "pdf", false},         {"jpeg", "foto.JPEG", true},
      {"png", "logo.png.txt", false}, {"tar.gz", "a.TAR.GZ", true},  {"*", "anything", true},
      {"c++", "x.C++", true},         {"[ab]", "x.a", false},         {"[ab]", "x.[AB]", true},
  };
  for (const Case& c : cases) {
    std::string pattern = gtk::case_insensitive_pattern(c.extension);
    // fnmatch returns 0 for a match, hence the comparison before checking against c.match.
    EXPECT_EQ(fnmatch(pattern.c_str(), c.name, 0) == 0, c.match) << pattern << " vs " << c.name;
  }
}

TEST(GtkScheme, OnlyTheAppHostIsServed) {
  // The host must match in full, so "application" is refused although it starts with "app". Query
  // and percent-encoding pass through unchanged, and a missing path becomes "/".
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"brevaan://app/index.html", "/index.html"},
      {"brevaan://app/assets/a%20b.js?x=1", "/assets/a%20b.js?x=1"},
      {"brevaan://app", "/"},
      {"brevaan://app?x", "/?x"},
      {"brevaan://application/index.html", std::nullopt},
      {"brevaan://other/index.html", std::nullopt},
      {"https://app/index.html", std::nullopt},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(gtk::app_scheme_path(uri), path) << uri;
}

#endif

}  // namespace
}  // namespace brevaan::shell
