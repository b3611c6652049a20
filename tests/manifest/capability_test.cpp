// The capability of the main window: which shell functions pass, from where,
// and the scopes of the opener.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "manifest/capability.h"

namespace {

using namespace brevaan;
using namespace brevaan::manifest;
namespace fs = std::filesystem;

// The origin that the grants are made for: window label, webview label, and whether the page is
// the application's own. The tests of other origins change these values.
const CallOrigin kMain{"main", "main", true};

// Builds the arguments object from name and value pairs, in the order given; args_of({{"path",
// "/x"}}) stands for {"path":"/x"}.
json::Value args_of(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object o;
  for (const auto& [k, v] : members) o.emplace_back(k, v);
  return json::Value::object(std::move(o));
}

// Turns the answer round for the tests: nullopt means that the call passes, and a text is the
// exact refusal. Left out, args is an empty object, which matters for commands whose arguments are
// checked as well.
std::optional<std::string> refusal(const ResolvedCapability& cap, const CallOrigin& origin,
                                   std::string_view cmd, const json::Value& args = json::Value::object({})) {
  Status s = check_call(cap, origin, cmd, args);
  if (s.ok()) return std::nullopt;
  return s.error();
}

TEST(Capability, ResolvedTableHasTheGrantedCommands) {
  ResolvedCapability cap = build_main_capability();
  size_t entries = 0;
  for (const auto& [key, list] : cap.allowed) {
    // Only shell services are listed in the table; the program's own commands have no entries in
    // it.
    EXPECT_EQ(key.rfind("plugin:", 0), 0u) << key;
    for (const auto& e : list) {
      EXPECT_TRUE(e.local);
      // A grant is tied to the window's label, and the empty webview list below means that a
      // webview's label alone opens nothing.
      EXPECT_EQ(e.windows, std::vector<std::string>{"main"});
      EXPECT_TRUE(e.webviews.empty());
      // open_path is the only command with a scope of its own; the addresses for open_url are kept
      // in the scope of the whole opener service, checked further down.
      EXPECT_EQ(e.scope.has_value(), key == "plugin:opener|open_path") << key;
    }
    entries += list.size();
  }
  EXPECT_EQ(cap.allowed.size(), 112u);
  // Nine names are granted twice: four of the dialog, three of the notification and two of the
  // opener, all in the list below. So 112 names give 112 + 9 = 121 entries.
  EXPECT_EQ(entries, 121u);
  EXPECT_TRUE(cap.denied.empty());
  // This is why the program's own commands pass without an entry, as the next test shows.
  EXPECT_FALSE(cap.app_commands_checked);

  const std::pair<const char*, size_t> doubled[] = {
      {"plugin:dialog|ask", 2}, {"plugin:dialog|confirm", 1}, {"plugin:dialog|message", 2},
      {"plugin:dialog|open", 2}, {"plugin:dialog|save", 2},
      {"plugin:notification|notify", 2}, {"plugin:notification|request_permission", 2},
      {"plugin:notification|is_permission_granted", 2}, {"plugin:notification|show", 1},
      {"plugin:opener|open_url", 2}, {"plugin:opener|reveal_item_in_dir", 2},
      {"plugin:opener|open_path", 1}, {"plugin:window|title", 1}};
  for (const auto& [key, n] : doubled) {
    // Checked first because at() throws on a missing key, which would hide the name that is
    // lacking.
    ASSERT_TRUE(cap.allowed.count(key)) << key;
    EXPECT_EQ(cap.allowed.at(key).size(), n) << key;
  }

  ASSERT_EQ(cap.command_scopes.size(), 1u);
  // The scope holds $HOME as text. It is not replaced by a folder when the table is built.
  EXPECT_EQ(json::to_string(cap.command_scopes.at(1).allow[0]), R"({"path":"$HOME/**"})");
  ASSERT_EQ(cap.service_scopes.count("opener"), 1u);
  std::string urls;
  // All patterns are joined into one text, so an extra, missing or reordered pattern fails the
  // comparison.
  for (const auto& v : cap.service_scopes.at("opener").allow) urls += json::to_string(v);
  EXPECT_EQ(urls, R"({"url":"mailto:*"}{"url":"tel:*"}{"url":"http://*"}{"url":"https://*"})");
}

TEST(Capability, GrantedAndRefusedCalls) {
  ResolvedCapability cap = build_main_capability();
  const char* granted[] = {
      "plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|ask", "plugin:dialog|message",
      "plugin:dialog|confirm", "plugin:event|listen", "plugin:event|unlisten",
      "plugin:notification|notify", "plugin:notification|is_permission_granted",
      "plugin:opener|reveal_item_in_dir", "plugin:window|inner_size", "plugin:window|title",
      "plugin:app|version", "plugin:app|bundle_type", "plugin:menu|popup", "plugin:path|join",
      "plugin:webview|webview_size",
      // The program's own commands pass unchecked.
      "get_company", "create_invoice", "no_such_command"};
  // No arguments are sent, so this tests the grant alone. open_url and open_path are not in the
  // list because without their url or path they are refused even when granted.
  for (const char* cmd : granted) EXPECT_EQ(refusal(cap, kMain, cmd), std::nullopt) << cmd;

  // Besides ungranted commands, the list has malformed names: no "|", nothing after the colon, a
  // closing blank. Names are compared exactly, so "plugin:window|title " is not the granted
  // "plugin:window|title".
  const char* refused[] = {
      "plugin:window|close", "plugin:window|destroy", "plugin:window|set_title",
      "plugin:window|set_size", "plugin:window|hide", "plugin:window|create",
      "plugin:webview|print", "plugin:webview|set_webview_zoom", "plugin:webview|create_webview_window",
      "plugin:app|app_hide", "plugin:app|default_window_icon", "plugin:app|set_app_theme",
      "plugin:shell|execute", "plugin:fs|read_file", "plugin:dialog", "plugin:", "plugin:opener|open",
      "plugin:window|title ", "PLUGIN:window|close"};
  for (const char* cmd : refused) {
    std::string name = cmd;
    // The prefix is matched with regard to case, so "PLUGIN:window|close" is taken for a command
    // of the program itself and passes this check.
    if (name.rfind("plugin:", 0) != 0) {
      // Not a shell-service name: the dispatcher answers for it.
      EXPECT_EQ(refusal(cap, kMain, cmd), std::nullopt) << cmd;
      continue;
    }
    // The refusal repeats the name exactly as it was sent, blanks included.
    EXPECT_EQ(refusal(cap, kMain, cmd), "Command " + name + " not allowed by ACL") << cmd;
  }
}

TEST(Capability, OnlyTheMainWindowsOwnPages) {
  ResolvedCapability cap = build_main_capability();
  // Each row breaks a part of the grant: another label, a foreign page under the right label,
  // empty labels, and a label that merely starts with "main".
  const CallOrigin others[] = {
      {"settings", "settings", true},  // another window
      {"main", "main", false},         // a page that is not the application's own
      {"", "", true},
      {"main2", "main2", true},
  };
  for (const auto& origin : others) {
    // The text is the same as for a command that was never granted, so the caller cannot tell a
    // wrong origin from a missing grant.
    EXPECT_EQ(refusal(cap, origin, "plugin:dialog|open"), "Command plugin:dialog|open not allowed by ACL")
        << origin.window_label << " local=" << origin.local;
    // The program's own commands are not bound to an origin by this check, since
    // app_commands_checked is false.
    EXPECT_EQ(refusal(cap, origin, "get_company"), std::nullopt);
  }
  // The grant names windows only: a webview labelled "main" in another window does not pass.
  EXPECT_EQ(refusal(cap, {"other", "main", true}, "plugin:dialog|open"),
            "Command plugin:dialog|open not allowed by ACL");
}

// A temp folder with a home folder inside it; $HOME points there for the test.
class OpenerScope : public ::testing::Test {
 protected:
  // Lays out what the scope has to tell apart: a file inside the home folder, one beside it, a
  // link leading out and a link that stays inside. HOME is changed last, once the folders exist.
  void SetUp() override {
    char tmpl[] = "/tmp/brevaan-scope-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    home_ = root_ / "home";
    fs::create_directories(home_ / "Documenten");
    fs::create_directories(root_ / "outside");
    // "home2" begins with the same letters as "home", so a comparison of plain text prefixes would
    // wrongly let it through.
    fs::create_directories(root_ / "home2");
    std::ofstream(home_ / "Documenten" / "factuur.pdf") << "pdf";
    std::ofstream(root_ / "outside" / "secret.txt") << "x";
    std::ofstream(root_ / "home2" / "f.txt") << "x";
    fs::create_symlink(root_ / "outside", home_ / "link-out");
    fs::create_symlink(home_ / "Documenten" / "factuur.pdf", home_ / "link-in.pdf");
    // Copied into a string before setenv runs, because the pointer from getenv may no longer be
    // valid after that call.
    if (const char* h = std::getenv("HOME")) saved_home_ = h;
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    // An empty saved_home_ means that HOME was not set before, and then it is removed again rather
    // than set to an empty text.
    if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
    else ::unsetenv("HOME");
    // Removes the symbolic links themselves and does not follow them.
    fs::remove_all(root_);
  }
  std::optional<std::string> open_path(const std::string& path) {
    return refusal(cap_, kMain, "plugin:opener|open_path", args_of({{"path", path}}));
  }

  // Made when the fixture is constructed, before SetUp() changes HOME. The scope still follows the
  // new value because $HOME is filled in at the time of a check.
  ResolvedCapability cap_ = build_main_capability();
  fs::path root_, home_;
  std::optional<std::string> saved_home_;
};

TEST_F(OpenerScope, OpenPathInsideHomeOnly) {
  // Different spellings of places inside the home folder. They pass because the path is resolved
  // before it is compared: "..", ".", a double slash and a link whose target is inside are all
  // harmless to the result.
  const std::string inside[] = {
      (home_ / "Documenten" / "factuur.pdf").string(),
      (home_ / "Documenten").string(),
      (home_ / "Documenten" / ".." / "Documenten" / "factuur.pdf").string(),
      (home_ / "link-in.pdf").string(),
      home_.string() + "//Documenten/./factuur.pdf",
  };
  for (const auto& p : inside) EXPECT_EQ(open_path(p), std::nullopt) << p;

  const std::string outside[] = {
      (home_ / ".." / "outside" / "secret.txt").string(),  // out through ".."
      (home_ / "link-out" / "secret.txt").string(),        // out through a symbolic link
      (home_ / "link-out").string(),
      (root_ / "home2" / "f.txt").string(),                // a sibling whose name starts the same
      (root_ / "outside" / "secret.txt").string(),
      home_.string(),                                      // the home folder itself
      (home_ / "Documenten" / "missing.pdf").string(),     // nothing to open
      "Documenten/factuur.pdf",                            // relative
      "/etc/passwd",
      "",
  };
  // The message repeats the path as the caller wrote it, not its resolved form; for the empty path
  // it ends after "path ".
  for (const auto& p : outside) EXPECT_EQ(open_path(p), "Not allowed to open path " + p) << p;
}

TEST_F(OpenerScope, RealPathIsWhatTheOpenerOpens) {
  // Checking and resolving are one step: the caller gets back the path that was checked, with
  // links already followed. Opening the given path instead would follow the link a second time,
  // when it might lead elsewhere.
  auto real = real_path_in_opener_scope((home_ / "link-in.pdf").string());
  ASSERT_TRUE(real.ok());
  // The expected side is resolved too, because the temporary folder may itself lie behind a link.
  EXPECT_EQ(*real, fs::canonical(home_ / "Documenten" / "factuur.pdf").string());
  auto out = real_path_in_opener_scope((home_ / "link-out" / "secret.txt").string());
  ASSERT_FALSE(out.ok());
  // The error names the path that was asked for and does not tell where the link leads.
  EXPECT_EQ(out.error(), "Not allowed to open path " + (home_ / "link-out" / "secret.txt").string());
}

// Granted without a scope: the same file that open_path refuses passes here, and only the origin
// and the command name count.
TEST_F(OpenerScope, RevealItemHasNoScope) {
  std::string outside = (root_ / "outside" / "secret.txt").string();
  json::Value args = args_of({{"paths", json::Value::array({json::Value(outside)})}});
  EXPECT_EQ(refusal(cap_, kMain, "plugin:opener|reveal_item_in_dir", args), std::nullopt);
}

TEST_F(OpenerScope, BadArgumentsAndNamedProgramsAreRefused) {
  std::string file = (home_ / "Documenten" / "factuur.pdf").string();
  EXPECT_EQ(refusal(cap_, kMain, "plugin:opener|open_path"),
            "invalid args `path` for command `open_path`: command open_path missing required key path");
  // The wrong value is named with its type, so the number 5 appears in the text; it is not turned
  // into a string.
  EXPECT_EQ(refusal(cap_, kMain, "plugin:opener|open_path", args_of({{"path", 5}})),
            "invalid args `path` for command `open_path`: invalid type: integer `5`, expected a string");
  // The file is inside the scope, so it is the named program that causes the refusal, and the
  // message adds it behind the path.
  EXPECT_EQ(refusal(cap_, kMain, "plugin:opener|open_path", args_of({{"path", file}, {"with", "sh"}})),
            "Not allowed to open path " + file + " with sh");
  // An explicit null counts as no program named and the call passes.
  EXPECT_EQ(refusal(cap_, kMain, "plugin:opener|open_path", args_of({{"path", file}, {"with", nullptr}})),
            std::nullopt);
  EXPECT_EQ(refusal(cap_, kMain, "plugin:opener|open_url",
                    args_of({{"url", "https://example.org"}, {"with", "firefox"}})),
            "Not allowed to open url https://example.org with firefox");
  EXPECT_EQ(refusal(cap_, kMain, "plugin:opener|open_url"),
            "invalid args `url` for command `open_url`: command open_url missing required key url");
}

TEST(OpenerUrl, WebMailAndTelephoneOnly) {
  ResolvedCapability cap = build_main_capability();
  const char* allowed[] = {"https://www.kvk.nl/zoeken/?q=1", "http://localhost:8080/",
                           "mailto:info@voorbeeld.nl?subject=Factuur%202024-001", "tel:+31201234567",
                           "HTTPS://EXAMPLE.ORG", "Mailto:a@b.nl"};
  for (const char* url : allowed) {
    EXPECT_EQ(refusal(cap, kMain, "plugin:opener|open_url", args_of({{"url", url}})), std::nullopt) << url;
    // The scope function is asked directly as well, so both ways to the same rule have to agree.
    EXPECT_TRUE(url_in_opener_scope(cap, url)) << url;
  }
  const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "JavaScript:alert(1)",
                           "data:text/html,<b>x</b>", "ftp://example.org", "https:example.org",
                           " https://example.org", "https://example.org/\nx", "smb://server/share",
                           "mailto", ""};
  for (const char* url : refused) {
    EXPECT_EQ(refusal(cap, kMain, "plugin:opener|open_url", args_of({{"url", url}})),
              std::string("Not allowed to open url ") + url)
        << url;
  }
  // From another window the ACL refuses first.
  EXPECT_EQ(refusal(cap, {"x", "x", true}, "plugin:opener|open_url", args_of({{"url", "file:///x"}})),
            "Command plugin:opener|open_url not allowed by ACL");
}

TEST(GlobMatch, Patterns) {
  // The pattern must cover the whole text, so "main" does not match "main2". A star stands for any
  // run of characters, even none, and a question mark for exactly one. In "a*b*c" against
  // "axxbyyc" the stars take "xx" and "yy"; "axxbyy" fails because no final c is left.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"main", "main", true},  {"main", "main2", false}, {"main", "", false},
      {"*", "", true},         {"m*", "main", true},     {"*n", "main", true},
      {"m?in", "main", true},  {"m?in", "mn", false},    {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false}};
  for (const auto& [pattern, text, expected] : cases) {
    EXPECT_EQ(glob_match(pattern, text), expected) << pattern << " ~ " << text;
  }
}

}  // namespace
