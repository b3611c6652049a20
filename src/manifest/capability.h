// Which shell-service functions the web application may call, and within
// which scopes. The shell checks every call on the command channel with
// check_call() before anything runs; the program's own commands (names
// without the "plugin:" prefix) are not subject to it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json.h"
#include "records/result.h"

namespace brevaan::manifest {

// One grant of a command to callers. Every entry of the main window's
// capability is for the application's own (local) pages; remote pages are
// never admitted.
struct GrantEntry {
  bool local = true;
  std::vector<std::string> windows;   // glob patterns on the calling window's label
  std::vector<std::string> webviews;  // glob patterns on the calling webview's label
  std::optional<uint64_t> scope;      // into ResolvedCapability::command_scopes
};

struct Scope {
  std::vector<json::Value> allow;
  std::vector<json::Value> deny;
};

// The capability in the form the shell checks against.
struct ResolvedCapability {
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;  // key: "plugin:<service>|<command>"
  std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
  std::map<uint64_t, Scope> command_scopes;
  std::map<std::string, Scope, std::less<>> service_scopes;
  bool app_commands_checked = false;  // the program's own commands pass unchecked
};

// The capability of the window "main": the permission identifiers it lists,
// resolved against the shell's permission sets.
ResolvedCapability build_main_capability();

// Who makes a call.
struct CallOrigin {
  std::string window_label;   // "main" for the main window
  std::string webview_label;  // the webview's label (the main window's is "main" too)
  bool local = false;         // the page is the application's own, from the embedded assets
};

// Refusal texts: "Command <name> not allowed by ACL", "Not allowed to open
// path <path>", "Not allowed to open url <address>". An argument the check
// needs but cannot read fails with the usual argument-decoding text.
Status check_call(const ResolvedCapability& capability, const CallOrigin& origin,
                  std::string_view command, const json::Value& args);

// Folders beside $HOME whose insides the opener may open too (the data
// folder's attachments, the mail hand-off's folder); asked anew on every
// check, so a new data folder counts at once.
void set_opener_roots(std::function<std::vector<std::string>()> roots);

// The real path (symbolic links and ".." resolved) of an existing `path`
// inside the user's home folder ($HOME) or one of the opener's roots; "Not
// allowed to open path <path>" otherwise. The opener opens the path this
// returns.
Result<std::string> real_path_in_opener_scope(std::string_view path);

// Whether an address may be handed to the default program: it begins with
// "mailto:", "tel:", "http://" or "https://" (scheme in any case) and holds no
// control character.
bool url_in_opener_scope(const ResolvedCapability& capability, std::string_view url);

// Glob match of a label pattern ("*" any run, "?" one character).
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace brevaan::manifest
