/*
 * Decides whether a window may call a shell command, and whether the opener may open a given path
 * or URL. build_main_capability() expands a fixed list of permission names into grants per command
 * and scopes per service. check_call() first matches the caller's labels against those grants and
 * then, for the opener's open commands, tests the argument against the collected patterns. Deny
 * patterns are tried before allow patterns, and an empty allow list admits nothing. Extra opener
 * folders come from a function set at run time, which is the only mutable shared state and is
 * guarded by a mutex.
 */
#include "manifest/capability.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <mutex>

namespace brevaan::manifest {
namespace {

// A permission of the shell: the commands it allows, the permissions it
// includes (for a set), and for a scope-only permission the service scope it
// contributes.
struct Permission {
  std::string_view id;
  // Becomes the middle of the command key "plugin:<service>|<command>"; empty for a set that has
  // only members.
  std::string_view service;
  std::vector<std::string_view> commands;
  std::vector<std::string_view> members;
  std::vector<std::string_view> service_urls;
};

const std::vector<Permission>& permissions() {
  // Built once on first use and never changed, so pointers from find_permission() stay valid for
  // the rest of the run. Members are resolved by id and must not form a cycle, because
  // add_permission() recurses through them.
  static const std::vector<Permission> all = {
      {"core:app:default", "app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
        "shell_version"}, {}, {}},
      {"core:event:default", "event", {"emit", "emit_to", "listen", "unlisten"}, {}, {}},
      {"core:image:default", "image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}, {}},
      {"core:menu:default", "menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"}, {}, {}},
      {"core:path:default", "path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}, {}, {}},
      {"core:resources:default", "resources", {"close"}, {}, {}},
      {"core:tray:default", "tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}, {}, {}},
      {"core:webview:default", "webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, {}, {}},
      {"core:window:default", "window",
       {"available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
        "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
        "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
        "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
        "scale_factor", "theme", "title"}, {}, {}},
      {"core:default", "", {},
       {"core:app:default", "core:event:default", "core:image:default", "core:menu:default",
        "core:path:default", "core:resources:default", "core:tray:default",
        "core:webview:default", "core:window:default"}, {}},

      {"dialog:default", "dialog", {"ask", "confirm", "message", "open", "save"}, {}, {}},
      {"dialog:allow-ask", "dialog", {"ask"}, {}, {}},
      {"dialog:allow-message", "dialog", {"message"}, {}, {}},
      {"dialog:allow-open", "dialog", {"open"}, {}, {}},
      {"dialog:allow-save", "dialog", {"save"}, {}, {}},

      {"notification:default", "notification",
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
        "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
        "register_action_types", "register_listener", "remove_active", "request_permission",
        "show"}, {}, {}},
      {"notification:allow-is-permission-granted", "notification", {"is_permission_granted"}, {}, {}},
      {"notification:allow-notify", "notification", {"notify"}, {}, {}},
      {"notification:allow-request-permission", "notification", {"request_permission"}, {}, {}},

      {"opener:default", "opener", {},
       {"opener:allow-open-url", "opener:allow-reveal-item-in-dir", "opener:allow-default-urls"}, {}},
      {"opener:allow-open-url", "opener", {"open_url"}, {}, {}},
      {"opener:allow-reveal-item-in-dir", "opener", {"reveal_item_in_dir"}, {}, {}},
      {"opener:allow-open-path", "opener", {"open_path"}, {}, {}},
      {"opener:allow-default-urls", "opener", {}, {}, {"mailto:*", "tel:*", "http://*", "https://*"}},
  };
  return all;
}

const Permission* find_permission(std::string_view id) {
  for (const auto& p : permissions()) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

// Flattens a permission into the capability: members first, with the same scope id, then its own
// commands, then its URL patterns. Granting a command twice, as "dialog:default" and
// "dialog:allow-ask" do for "ask", just adds a second entry; one matching entry is enough.
void add_permission(ResolvedCapability& out, const Permission& p, std::optional<uint64_t> scope) {
  for (auto member : p.members) {
    if (const Permission* m = find_permission(member)) add_permission(out, *m, scope);
  }
  for (auto command : p.commands) {
    std::string key = "plugin:" + std::string(p.service) + "|" + std::string(command);
    out.allowed[key].push_back(GrantEntry{true, {"main"}, {}, scope});
  }
  if (!p.service_urls.empty()) {
    // URL patterns belong to the service, not to a command, so they apply to its calls whichever
    // grant matched.
    Scope& s = out.service_scopes[std::string(p.service)];
    for (auto url : p.service_urls) s.allow.push_back(json::Value::object({{"url", json::Value(url)}}));
  }
}

bool entry_matches(const GrantEntry& e, const CallOrigin& origin) {
  // Both the grant and the caller must be local. After that one matching window or webview label
  // is enough, and an entry without label patterns matches nothing.
  if (!e.local || !origin.local) return false;
  for (const auto& w : e.windows) {
    if (glob_match(w, origin.window_label)) return true;
  }
  for (const auto& w : e.webviews) {
    if (glob_match(w, origin.webview_label)) return true;
  }
  return false;
}

// The allow and deny patterns of one kind ("path" or "url") that apply to a
// call: those of the matched entries' scopes, then the service's scope.
struct Patterns {
  std::vector<std::string> allow, deny;
};

// Adds the opener's roots (set_opener_roots) as "<folder>/**".
void add_opener_roots(Patterns& p);

// Takes only entries that hold the wanted field as a string. The opener's service scope holds
// "url" entries, so asking it for "path" adds nothing.
void collect(Patterns& out, const Scope& s, std::string_view field) {
  for (const auto& v : s.allow) {
    if (const json::Value* f = v.find(field); f && f->is_string()) out.allow.push_back(f->as_string());
  }
  for (const auto& v : s.deny) {
    if (const json::Value* f = v.find(field); f && f->is_string()) out.deny.push_back(f->as_string());
  }
}

Patterns patterns_for(const ResolvedCapability& cap, const std::vector<const GrantEntry*>& entries,
                      std::string_view service, std::string_view field) {
  Patterns out;
  // The scopes of all matched grants are joined. A grant without a scope id, or with an id that
  // has no scope, contributes no patterns and therefore admits nothing by itself.
  for (const GrantEntry* e : entries) {
    if (!e->scope) continue;
    auto it = cap.command_scopes.find(*e->scope);
    if (it != cap.command_scopes.end()) collect(out, it->second, field);
  }
  auto it = cap.service_scopes.find(service);
  if (it != cap.service_scopes.end()) collect(out, it->second, field);
  return out;
}

std::string home_folder() {
  // An empty HOME counts as unset and falls back to the user database. When that fails too, the
  // empty result makes every "$HOME" pattern fail to match.
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return {};
}

std::optional<std::string> real_path(const std::string& path) {
  // A NUL byte would end the C string early, and a different path from the one given would be
  // resolved.
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  // Resolves symbolic links and ".." and fails for a path that does not exist, so a missing file
  // is never in scope. With a null buffer realpath allocates the result, hence the free below.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Returns views into the argument, which must outlive them. Repeated and trailing slashes vanish:
// "/a//b/" gives "a" and "b".
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    if (i > start) out.push_back(path.substr(start, i - start));
  }
  return out;
}

// Whether the real path `real` matches a path pattern: "$HOME/**" (or
// "<folder>/**") admits everything strictly inside the folder; any other
// pattern admits exactly that path. Both sides are compared as real paths,
// folder by folder.
bool path_matches(std::string_view pattern, const std::string& real) {
  bool inside = false;
  if (pattern.size() >= 3 && pattern.substr(pattern.size() - 3) == "/**") {
    inside = true;
    pattern.remove_suffix(3);
  }
  std::string base(pattern);
  // "$HOME" must be the whole base or be followed by "/", so a name that merely begins with these
  // letters is not expanded.
  if (base == "$HOME" || base.rfind("$HOME/", 0) == 0) {
    std::string home = home_folder();
    if (home.empty()) return false;
    base = home + base.substr(5);
  }
  // No other variable or wildcard is supported; such a pattern matches nothing rather than being
  // taken literally.
  if (base.find('$') != std::string::npos || base.find('*') != std::string::npos) return false;
  auto real_base = real_path(base);
  if (!real_base) return false;
  auto b = components(*real_base);
  auto p = components(real);
  if (inside ? p.size() <= b.size() : p.size() != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    if (b[i] != p[i]) return false;
  }
  return true;
}

// Returns the resolved path, not the given text, when it is in scope. A matching deny pattern wins
// over any allow pattern, and no match at all means refusal.
std::optional<std::string> resolve_in_scope(const Patterns& patterns, std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;  // absolute paths only
  auto real = real_path(std::string(path));
  if (!real) return std::nullopt;
  for (const auto& d : patterns.deny) {
    if (path_matches(d, *real)) return std::nullopt;
  }
  for (const auto& a : patterns.allow) {
    if (path_matches(a, *real)) return real;
  }
  return std::nullopt;
}

bool url_matches(std::string_view pattern, std::string_view url) {
  // Patterns are "<prefix>*": the scheme part compares in any case.
  if (pattern.empty() || pattern.back() != '*') return pattern == url;
  // From here only the prefix is compared, ignoring ASCII case: "tel:*" accepts "TEL:123". What
  // follows the prefix is not examined. A pattern without a final "*" needs an exact match, case
  // included.
  pattern.remove_suffix(1);
  if (url.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char a = pattern[i], b = url[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool url_in_scope(const Patterns& patterns, std::string_view url) {
  // Refuses control characters, such as a line break, anywhere in the URL. The unsigned type
  // matters: UTF-8 bytes from 0x80 up would be negative as signed chars and be refused too.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  for (const auto& d : patterns.deny) {
    if (url_matches(d, url)) return false;
  }
  for (const auto& a : patterns.allow) {
    if (url_matches(a, url)) return true;
  }
  return false;
}

// A string argument the check needs, with the usual decoding texts.
Result<std::string> string_arg(const json::Value& args, std::string_view command, std::string_view key) {
  const json::Value* v = args.find(key);
  std::string prefix = "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  if (v == nullptr) {
    return Error{prefix + "command " + std::string(command) + " missing required key " + std::string(key)};
  }
  if (!v->is_string()) {
    return Error{prefix + "invalid type: " + json::found_text(*v) + ", expected a string"};
  }
  return v->as_string();
}

// The opener never starts a program the page names.
std::optional<std::string> named_program(const json::Value& args) {
  const json::Value* with = args.find("with");
  // Absent and null both mean no program. Any other value counts as one, even an empty string or a
  // number, which is returned as its JSON text for the message.
  if (with == nullptr || with->is_null()) return std::nullopt;
  return with->is_string() ? with->as_string() : json::to_string(*with);
}

}  // namespace

// Matches in one pass, remembering only the last "*" and where its run began. For "ma*n" and
// "main" the star is first tried as empty; "i" does not match "n", so the star takes "i" and the
// "n" then matches the last character.
bool glob_match(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries the rest of the pattern from there.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left at the end may stand for nothing; any other leftover means the text was too short.
  return p == pattern.size();
}

ResolvedCapability build_main_capability() {
  ResolvedCapability cap;
  // "$HOME" is stored as text and expanded when a path is checked, not when the capability is
  // built.
  cap.command_scopes[1] = Scope{{json::Value::object({{"path", json::Value("$HOME/**")}})}, {}};
  // The capability's permission list; "opener:allow-open-path" carries scope 1.
  static constexpr std::pair<std::string_view, uint64_t> kList[] = {
      {"core:default", 0},
      {"dialog:default", 0},
      {"dialog:allow-ask", 0},
      {"dialog:allow-message", 0},
      {"dialog:allow-open", 0},
      {"dialog:allow-save", 0},
      {"notification:default", 0},
      {"notification:allow-is-permission-granted", 0},
      {"notification:allow-notify", 0},
      {"notification:allow-request-permission", 0},
      {"opener:default", 0},
      {"opener:allow-open-url", 0},
      {"opener:allow-reveal-item-in-dir", 0},
      {"opener:allow-open-path", 1},
  };
  for (const auto& [id, scope] : kList) {
    // An id missing from the permission table is skipped and so grants nothing. Scope 0 in the
    // list stands for no scope.
    if (const Permission* p = find_permission(id)) {
      add_permission(cap, *p, scope == 0 ? std::nullopt : std::optional<uint64_t>(scope));
    }
  }
  return cap;
}

Status check_call(const ResolvedCapability& cap, const CallOrigin& origin, std::string_view command,
                  const json::Value& args) {
  // The program's own commands pass unchecked unless the capability asks for it; commands with the
  // "plugin:" prefix are checked in any case.
  if (command.rfind("plugin:", 0) != 0 && !cap.app_commands_checked) return ok_status();
  Error refused{"Command " + std::string(command) + " not allowed by ACL"};

  // Denials come first, so a matching one refuses the call even when a grant matches too.
  if (auto it = cap.denied.find(command); it != cap.denied.end()) {
    for (const auto& e : it->second) {
      if (entry_matches(e, origin)) return refused;
    }
  }
  auto it = cap.allowed.find(command);
  if (it == cap.allowed.end()) return refused;
  // The matched grants are kept, not just counted, because their scope ids select the path and URL
  // patterns below. The pointers lead into the capability, which must not change during the call.
  std::vector<const GrantEntry*> matched;
  for (const auto& e : it->second) {
    if (entry_matches(e, origin)) matched.push_back(&e);
  }
  if (matched.empty()) return refused;

  // The two open commands also need an argument within scope; other granted commands pass without
  // a look at their arguments.
  if (command == "plugin:opener|open_path") {
    auto path = string_arg(args, "open_path", "path");
    if (!path) return std::move(path).take_error();
    std::string text = "Not allowed to open path " + *path;
    // A named program refuses the call before the scope is consulted, so even a path inside the
    // scope cannot be opened with it.
    if (auto with = named_program(args)) return Error{text + " with " + *with};
    Patterns allowed = patterns_for(cap, matched, "opener", "path");
    // The extra folders are asked for on each call, so a change in them takes effect at the next
    // check. They only widen the allow list; deny patterns still win.
    add_opener_roots(allowed);
    if (!resolve_in_scope(allowed, *path)) return Error{text};
  } else if (command == "plugin:opener|open_url") {
    auto url = string_arg(args, "open_url", "url");
    if (!url) return std::move(url).take_error();
    std::string text = "Not allowed to open url " + *url;
    if (auto with = named_program(args)) return Error{text + " with " + *with};
    if (!url_in_scope(patterns_for(cap, matched, "opener", "url"), *url)) return Error{text};
  }
  return ok_status();
}

namespace {
std::mutex& roots_mu() {
  static std::mutex mu;
  return mu;
}
// Read and replaced only while roots_mu() is held.
std::function<std::vector<std::string>()>& roots_fn() {
  static std::function<std::vector<std::string>()> fn;
  return fn;
}
void add_opener_roots(Patterns& p) {
  std::function<std::vector<std::string>()> fn;
  {
    // Copies the function under the lock and calls it after releasing it, so the function may be
    // slow, take its own locks or even call set_opener_roots() without a deadlock. A check already
    // running may therefore still use a function that has just been replaced.
    std::lock_guard<std::mutex> g(roots_mu());
    fn = roots_fn();
  }
  if (!fn) return;
  for (const std::string& root : fn()) {
    // Only plain absolute folders; a pattern character would widen the scope.
    if (root.empty() || root.front() != '/' || root.find_first_of("$*?") != std::string::npos) continue;
    p.allow.push_back(root + "/**");
  }
}
}  // namespace

// Replaces the previous function; an empty one leaves just the built-in patterns. The function
// runs on whichever thread makes the check, so it must cope with calls from several threads.
void set_opener_roots(std::function<std::vector<std::string>()> roots) {
  std::lock_guard<std::mutex> g(roots_mu());
  roots_fn() = std::move(roots);
}

// Tests against the home folder and the extra roots without a capability or caller, so who may
// call must be settled elsewhere. On success the caller gets the resolved path and can use exactly
// what was checked, not the text it passed in.
Result<std::string> real_path_in_opener_scope(std::string_view path) {
  Patterns home;
  home.allow.push_back("$HOME/**");
  add_opener_roots(home);
  if (auto real = resolve_in_scope(home, path)) return *real;
  return Error{"Not allowed to open path " + std::string(path)};
}

// Uses the opener's service scope alone, with no command grants or caller labels. A capability
// without that scope admits no URL.
bool url_in_opener_scope(const ResolvedCapability& cap, std::string_view url) {
  auto it = cap.service_scopes.find("opener");
  if (it == cap.service_scopes.end()) return false;
  Patterns p;
  collect(p, it->second, "url");
  return url_in_scope(p, url);
}

}  // namespace brevaan::manifest
