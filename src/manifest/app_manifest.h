// The application manifest: the product identity, the main window, the
// security settings, the build and bundle settings, the package description,
// the default window icon, the embedded assets and the access table. It is
// built from constants once per process and handed to the shell.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "manifest/assets.h"
#include "manifest/capability.h"
#include "manifest/icon.h"
#include "records/json.h"
#include "records/result.h"

namespace brevaan::manifest {

inline constexpr std::string_view kProductName = "Brevaan";
inline constexpr std::string_view kVersion = "0.5.0";
inline constexpr std::string_view kIdentifier = "nl.tarvik.brevaan";

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string to_string() const;
  // "MAJOR.MINOR.PATCH" with plain decimal parts; nothing otherwise.
  static std::optional<SemanticVersion> parse(std::string_view text);
  bool operator==(const SemanticVersion&) const = default;
};

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct WindowPosition {
  double x = 0;
  double y = 0;
};

// Sizes are logical pixels. Unset optionals leave the choice to the window
// system or the web view.
struct WindowSettings {
  std::string label;
  std::string url;  // a page of the embedded assets
  std::string title;
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<WindowPosition> position;

  bool create = true;  // made when the event loop starts
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool shadow = true;
  bool drag_drop_enabled = true;  // dropped files are taken by the shell, not the page

  bool center = false;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
  bool allow_link_preview = true;

  std::optional<std::string> user_agent;
  std::optional<std::string> theme;  // unset: follow the system
  std::optional<std::string> background_color;
  std::optional<bool> devtools;  // unset: the shell's rule for a release build
  std::optional<std::string> data_directory;
};

struct SecuritySettings {
  std::string csp;
  std::optional<std::string> dev_csp;  // none: a development build uses the same policy
  bool freeze_prototype = false;
  bool policy_modification_allowed = true;  // nonces and hashes may be added to every directive
  bool asset_protocol_enabled = false;
  std::vector<std::string> capabilities;  // none named; the access table is compiled in
  std::vector<std::pair<std::string, std::string>> headers;  // extra response headers: none
  bool global_script_object = false;  // the page reaches the shell only through its own module
  bool tray_icon = false;
};

struct BuildSettings {
  std::string frontend_dist;  // relative to the configuration
  std::string dev_url;        // only a development build loads from it
  bool remove_unused_commands = false;
};

struct BundleSettings {
  bool active = true;
  std::vector<std::string> icons;
  std::string webview_install_mode;  // when the web-view runtime is missing
  std::vector<std::string> external_bin;
};

enum class PageScriptPattern { Direct };

struct AppManifest {
  Identity identity;
  std::vector<WindowSettings> windows;  // exactly one: "main"
  SecuritySettings security;
  BuildSettings build;
  BundleSettings bundle;
  json::Value plugin_settings;  // an empty object: no shell plugin is configured
  const AssetTable* assets = nullptr;
  const IconImage* default_window_icon = nullptr;
  std::vector<uint8_t> app_icon;  // empty: serves another operating system
  PackageInfo package;
  PageScriptPattern pattern = PageScriptPattern::Direct;
  ResolvedCapability access;
  std::vector<std::string> global_page_scripts;  // none

  // The settings of the window labelled "main".
  const WindowSettings& main_window() const;
};

// Builds the manifest from constants over the given asset table (the programs
// pass embedded_assets()).
AppManifest build_app_context(const AssetTable& assets);

// The body of the thread that builds the manifest.
AppManifest context_thread_main(const AssetTable& assets);

inline constexpr size_t kContextThreadStack = 8u << 20;

enum class ContextThreadFailure { None, ThreadNotCreated, BodyFailed };

struct ContextThreadOutcome {
  std::optional<AppManifest> manifest;
  ContextThreadFailure failure = ContextThreadFailure::None;
  std::string detail;  // the failure's message
};

// Runs `body` on a new thread with an 8 MiB stack and waits for it.
ContextThreadOutcome run_on_context_thread(const std::function<AppManifest()>& body);

// The manifest of a successful outcome; otherwise prints the failure's line on
// standard error and ends the process with exit code 101.
AppManifest take_manifest_or_exit(ContextThreadOutcome outcome);

// What main() calls: builds the manifest on its own thread. When the thread
// cannot be made it prints "unable to create thread with 8MiB stack"; when the
// build fails it prints one line saying so; both end the process with exit
// code 101.
AppManifest build_manifest_on_thread(const AssetTable& assets);

}  // namespace brevaan::manifest
