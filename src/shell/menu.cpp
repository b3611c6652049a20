/*
 * Builds the application's menu bar as plain data and turns a chosen item's id into one event for
 * the web application. The ids are the link between the two halves: an own item placed in the bar
 * has a row with the same id in the route table, and that row gives the event name and payload.
 * The handler consults only the table, not the bar, so a new item needs an entry in both.
 * Predefined items carry a role instead of an id and have no row. The handler reaches the window,
 * the event emission and the log through three callbacks, which the App overload fills in.
 */
#include "shell/menu.h"

#include <array>

#include "base/log.h"
#include "dispatch/app.h"
#include "manifest/app_manifest.h"

namespace brevaan::shell {

// The pointer refers into this bar's own vectors, so it holds only while the bar lives and its
// submenus and items are not changed.
const MenuItem* MenuBar::find(std::string_view id) const {
  for (const auto& sub : submenus) {
    for (const auto& item : sub.items) {
      // Separators and other predefined items have an empty id; without the role test an empty
      // `id` would match the first of them.
      if (item.role == MenuRole::Item && item.id == id) return &item;
    }
  }
  return nullptr;
}

namespace {

MenuItem own(std::string id, std::string text, std::string accelerator = {}) {
  MenuItem item;
  item.id = std::move(id);
  item.text = std::move(text);
  item.accelerator = std::move(accelerator);
  return item;
}

MenuItem predefined(MenuRole role) {
  MenuItem item;
  item.role = role;
  return item;
}

MenuItem about_item(const AboutMetadata& metadata) {
  MenuItem item;
  item.role = MenuRole::About;
  item.text = metadata.name;
  item.about = metadata;  // each About item holds its own copy
  return item;
}

}  // namespace

// No path here returns an error; a manifest without a usable icon still gives a full menu.
Result<MenuBar> build_app_menu(const manifest::AppManifest& manifest) {
  AboutMetadata about;
  about.name = std::string(manifest::kProductName);
  about.version = manifest.package.version.to_string();
  // Without an icon or its pixels the width and height stay 0 and the pixel vector stays empty, so
  // the three always agree.
  if (const manifest::IconImage* icon = manifest.default_window_icon; icon && icon->rgba) {
    about.icon_width = icon->width;
    about.icon_height = icon->height;
    // Four bytes per pixel: a 32 by 32 icon copies 4096 bytes. Widening the width first makes the
    // whole product size_t arithmetic; in 32 bits, 65536 by 16384 by 4 would wrap to 0.
    about.icon_rgba.assign(icon->rgba, icon->rgba + size_t{icon->width} * icon->height * 4);
  }

  // One separator value serves the whole bar, since each braced list copies it.
  const MenuItem sep = predefined(MenuRole::Separator);
  MenuBar bar;
  bar.submenus.push_back(Submenu{std::string(manifest::kProductName), true,
                                 {about_item(about), sep,
                                  own("menu_settings", "Instellingen\u2026", "CmdOrCtrl+,"), sep,
                                  predefined(MenuRole::Quit)}});
  bar.submenus.push_back(Submenu{"Bestand", true,
                                 {own("menu_new_invoice", "Nieuwe factuur", "CmdOrCtrl+Shift+I"),
                                  own("menu_new_offerte", "Nieuwe offerte", "CmdOrCtrl+Shift+O"),
                                  own("menu_new_expense", "Nieuwe uitgave", "CmdOrCtrl+Shift+E"),
                                  own("menu_new_business", "Nieuwe relatie", "CmdOrCtrl+Shift+B"), sep,
                                  own("menu_new_database", "Nieuwe database\u2026"),
                                  own("menu_open_database", "Database openen\u2026"), sep,
                                  own("menu_refresh", "Ververs", "CmdOrCtrl+R")}});
  bar.submenus.push_back(Submenu{"Wijzig", true,
                                 {predefined(MenuRole::Undo), predefined(MenuRole::Redo), sep,
                                  predefined(MenuRole::Cut), predefined(MenuRole::Copy),
                                  predefined(MenuRole::Paste), predefined(MenuRole::SelectAll), sep,
                                  own("menu_focus_search", "Zoeken\u2026", "CmdOrCtrl+F")}});
  bar.submenus.push_back(Submenu{"Weergave", true,
                                 {own("menu_toggle_theme", "Donkere modus aan/uit", "CmdOrCtrl+Shift+D"), sep,
                                  predefined(MenuRole::Fullscreen)}});
  bar.submenus.push_back(Submenu{"Navigatie", true,
                                 {own("menu_nav_dashboard", "Dashboard", "CmdOrCtrl+1"),
                                  own("menu_nav_businesses", "Relaties", "CmdOrCtrl+2"),
                                  own("menu_nav_offertes", "Offertes", "CmdOrCtrl+3"),
                                  own("menu_nav_invoices", "Facturen", "CmdOrCtrl+4"),
                                  own("menu_nav_expenses", "Uitgaven", "CmdOrCtrl+5"),
                                  own("menu_nav_vat", "BTW", "CmdOrCtrl+6"),
                                  own("menu_nav_reports", "Rapporten", "CmdOrCtrl+7")}});
  bar.submenus.push_back(Submenu{"Venster", true,
                                 {predefined(MenuRole::Minimize), sep, predefined(MenuRole::CloseWindow)}});
  bar.submenus.push_back(Submenu{"Help", true,
                                 {own("menu_documentation", "Documentatie"),
                                  own("menu_check_updates", "Controleer op updates\u2026"), sep,
                                  about_item(about)}});
  return bar;
}

namespace {

// Eight rows share "menu:navigate" and differ only in the page id they carry. The size must match
// the number of rows: too small does not compile, while too large leaves blank rows at the end
// whose empty id would match an empty lookup.
constexpr std::array<MenuEventRoute, 19> kRoutes{{
    {"menu_new_invoice", "menu:new_invoice", std::nullopt, false},
    {"menu_new_offerte", "menu:new_offerte", std::nullopt, false},
    {"menu_new_expense", "menu:new_expense", std::nullopt, false},
    {"menu_new_business", "menu:new_business", std::nullopt, false},
    {"menu_settings", "menu:navigate", "settings", false},
    {"menu_focus_search", "menu:focus_search", std::nullopt, false},
    {"menu_refresh", "menu:refresh", std::nullopt, false},
    {"menu_toggle_theme", "menu:toggle_theme", std::nullopt, true},
    {"menu_nav_dashboard", "menu:navigate", "dashboard", false},
    {"menu_nav_businesses", "menu:navigate", "businesses", false},
    {"menu_nav_offertes", "menu:navigate", "offertes", false},
    {"menu_nav_invoices", "menu:navigate", "invoices", false},
    {"menu_nav_expenses", "menu:navigate", "expenses", false},
    {"menu_nav_vat", "menu:navigate", "vat", false},
    {"menu_nav_reports", "menu:navigate", "reports", false},
    {"menu_documentation", "menu:open_documentation", std::nullopt, true},
    {"menu_check_updates", "menu:check_updates", std::nullopt, true},
    {"menu_new_database", "menu:new_database", std::nullopt, true},
    {"menu_open_database", "menu:open_database", std::nullopt, true},
}};

}  // namespace

// The result points into the constant table and stays valid for the whole run. Ids need their full
// prefix: "menu_refresh" is found, "refresh" is not.
const MenuEventRoute* find_menu_route(std::string_view id) {
  for (const auto& route : kRoutes) {
    if (route.id == id) return &route;
  }
  return nullptr;
}

void handle_menu_event(const MenuEventTarget& target, std::string_view id) {
  // Checked before the lookup, so without a main window even a known id yields just the error line
  // and no event.
  if (!target.has_main_window()) {
    target.log("ERROR", "No main window found for menu event");
    return;
  }
  // Logged before the lookup, so an id without a route still leaves a trace of its arrival.
  target.log("INFO", "Menu event received: " + std::string(id));
  const MenuEventRoute* route = find_menu_route(id);
  if (!route) {
    target.log("WARN", "Unhandled menu event: " + std::string(id));
    return;
  }
  // An owned string, because the log lines below are joined with + and a string_view does not take
  // part in that.
  std::string event(route->event);
  if (route->payload) {
    target.log("INFO", "Emitting " + event + " event with payload: " + std::string(*route->payload));
  } else {
    target.log("INFO", "Emitting " + event + " event");
  }
  // "menu_nav_vat" emits "menu:navigate" with the string "vat"; "menu_refresh" emits
  // "menu:refresh" with null.
  json::Value payload = route->payload ? json::Value(*route->payload) : json::Value();
  Status sent = target.emit(event, payload);
  // For rows with the flag off, the "Emitting" line is the last one written here, whatever emit
  // returned.
  if (!route->logs_outcome) return;
  if (sent) {
    target.log("INFO", "Successfully emitted " + event);
  } else {
    target.log("ERROR", "Failed to emit " + event + ": " + sent.error());
  }
}

void handle_menu_event(App& app, std::string_view id) {
  // The callbacks hold `app` by reference, which suffices because the target is used only during
  // this call.
  MenuEventTarget target{
      [&app] { return app.backend().has_window("main"); },
      [&app](std::string_view event, const json::Value& payload) { return app.emit(event, payload); },
      [](std::string_view level, std::string_view message) { log_to_file(level, message); },
  };
  // The argument's type selects the overload above, so this does not call itself.
  handle_menu_event(target, id);
}

}  // namespace brevaan::shell
