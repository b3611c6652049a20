// The application menu and its events. The model is plain data that every
// backend renders in its own way (the GTK window as its menu bar, the
// loopback bridge only as the ids its test hook may fire); the handler turns
// a chosen item's id into log lines and one event for the web application.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json.h"
#include "records/result.h"

namespace brevaan::manifest {
struct AppManifest;
}

namespace brevaan::shell {

class App;

// The items the shell carries out itself; they never reach the handler.
enum class MenuRole {
  Item,  // one of the program's own items, with an id
  Separator,
  About,
  Quit,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Fullscreen,
  Minimize,
  CloseWindow,
};

struct AboutMetadata {
  std::string name;
  std::string version;
  std::vector<uint8_t> icon_rgba;  // a copy of the default window icon
  uint32_t icon_width = 0;
  uint32_t icon_height = 0;
};

struct MenuItem {
  MenuRole role = MenuRole::Item;
  std::string id;           // own items only
  std::string text;         // empty for predefined items: the shell's default label
  std::string accelerator;  // "CmdOrCtrl+Shift+I"; empty: none
  bool enabled = true;
  std::optional<AboutMetadata> about;  // About items only
};

struct Submenu {
  std::string text;
  bool enabled = true;
  std::vector<MenuItem> items;
};

struct MenuBar {
  std::vector<Submenu> submenus;

  // The own item with this id, or nullptr.
  const MenuItem* find(std::string_view id) const;
};

// Builds the menu bar once, with the about metadata taken from the manifest.
Result<MenuBar> build_app_menu(const manifest::AppManifest& manifest);

// One row of the menu-event table.
struct MenuEventRoute {
  std::string_view id;
  std::string_view event;
  std::optional<std::string_view> payload;  // a page id; nothing: the event carries null
  bool logs_outcome;                        // writes the success or failure line
};

// The route of an id (exact comparison), or nullptr for an id outside the table.
const MenuEventRoute* find_menu_route(std::string_view id);

// What the handler needs of the shell; a test can fake it.
struct MenuEventTarget {
  std::function<bool()> has_main_window;
  std::function<Status(std::string_view event, const json::Value& payload)> emit;
  std::function<void(std::string_view level, std::string_view message)> log;
};

// Handles one chosen item by its id: log lines, then the item's event.
void handle_menu_event(const MenuEventTarget& target, std::string_view id);
// The same against the application: the main window of its backend, its
// event emission and the log file.
void handle_menu_event(App& app, std::string_view id);

}  // namespace brevaan::shell
