// The menu bar from the manifest's menu, its accelerators, the predefined
// items (editing, full screen, quit) and the About dialog.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <string>
#include <utility>

#include "shell/gtk/shell_impl.h"

namespace brevaan::shell::gtk {

namespace {

// Captions for predefined items whose manifest entry has no text of its own; install_menu asks for
// them only then. About has no caption here, so its text has to come from the manifest.
std::string_view predefined_label(MenuRole role) {
  switch (role) {
    case MenuRole::Quit: return "Afsluiten";
    case MenuRole::Undo: return "Ongedaan maken";
    case MenuRole::Redo: return "Opnieuw";
    case MenuRole::Cut: return "Knippen";
    case MenuRole::Copy: return "Kopi\u00EBren";
    case MenuRole::Paste: return "Plakken";
    case MenuRole::SelectAll: return "Alles selecteren";
    case MenuRole::Fullscreen: return "Volledig scherm";
    case MenuRole::Minimize: return "Minimaliseren";
    case MenuRole::CloseWindow: return "Venster sluiten";
    default: return "";
  }
}

// The part after "app." has to equal a name that install_menu registers and on_predefined
// compares. A new role therefore needs a change in all three places, or its menu item has no
// working action behind it.
std::string_view predefined_action(MenuRole role) {
  switch (role) {
    case MenuRole::About: return "app.about";
    case MenuRole::Quit: return "app.quit";
    case MenuRole::Undo: return "app.undo";
    case MenuRole::Redo: return "app.redo";
    case MenuRole::Cut: return "app.cut";
    case MenuRole::Copy: return "app.copy";
    case MenuRole::Paste: return "app.paste";
    case MenuRole::SelectAll: return "app.select-all";
    case MenuRole::Fullscreen: return "app.fullscreen";
    case MenuRole::Minimize: return "app.minimize";
    case MenuRole::CloseWindow: return "app.close-window";
    default: return "";
  }
}

}  // namespace

// Cuts the text at each "+": every part before the last must be a modifier, the last is the key.
// Case does not matter, because each part is lowered first. "Alt+F4" collects "<Alt>", then the
// key "f4", and gives "<Alt>F4".
std::string gtk_accelerator(std::string_view accelerator) {
  std::string mods;
  std::string key;
  std::size_t start = 0;
  // The bound includes the end itself, so "Ctrl+" gets one more round with start at 5: the part is
  // empty, the key stays empty and the result is empty. With "Ctrl++" start is also 5, but there
  // the last "+" is taken as the key.
  while (start <= accelerator.size()) {
    std::size_t plus = accelerator.find('+', start);
    // A trailing "+" is the plus key itself ("CmdOrCtrl++").
    if (plus == start && plus + 1 == accelerator.size()) plus = std::string_view::npos;
    std::string_view part = accelerator.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    std::string lower;
    for (char c : part) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (plus == std::string_view::npos) {
      key = lower;
      break;
    }
    // "CmdOrCtrl" becomes the platform's primary modifier, Ctrl on Linux, while a plain "Cmd"
    // further down becomes Super. The two are not interchangeable.
    if (lower == "cmdorctrl" || lower == "commandorcontrol" || lower == "ctrl" || lower == "control") {
      mods += "<Primary>";
    } else if (lower == "shift") {
      mods += "<Shift>";
    } else if (lower == "alt" || lower == "option") {
      mods += "<Alt>";
    } else if (lower == "super" || lower == "meta" || lower == "cmd" || lower == "command") {
      mods += "<Super>";
    } else {
      // One unknown modifier voids the whole accelerator, so a misspelt one gives no shortcut
      // instead of a shorter one that could clash with another.
      return {};
    }
    start = plus + 1;
  }
  if (key.empty()) return {};
  // Keys that GTK knows by a name rather than by their character. They are looked up before the
  // single-character rule, which accepts letters and digits only.
  static const std::pair<std::string_view, std::string_view> names[] = {
      {",", "comma"}, {".", "period"}, {"+", "plus"}, {"-", "minus"}, {"=", "equal"},
      {"/", "slash"}, {";", "semicolon"}, {"'", "apostrophe"}, {"[", "bracketleft"},
      {"]", "bracketright"}, {"\\", "backslash"}, {"`", "grave"}, {"space", "space"},
      {"enter", "Return"}, {"escape", "Escape"}, {"esc", "Escape"}, {"tab", "Tab"},
      {"delete", "Delete"}, {"backspace", "BackSpace"},
  };
  for (const auto& [from, to] : names) {
    if (key == from) return mods + std::string(to);
  }
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) return mods + key;
  // A lone "f" has already returned as a letter. GTK's key names distinguish case, so "f11" has to
  // become "F11".
  if (key.size() >= 2 && key[0] == 'f' && std::isdigit(static_cast<unsigned char>(key[1]))) {
    return mods + "F" + key.substr(1);
  }
  return {};
}

// All own menu items share the one action "menu"; its string parameter tells which item was
// chosen. The id belongs to the variant, so a handler that needs it after the call must copy it.
void GtkShell::Impl::on_menu_action(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) return;
  const char* id = g_variant_get_string(parameter, nullptr);
  if (impl->options.on_menu) impl->options.on_menu(id);
}

void GtkShell::Impl::editing(const char* command) {
  if (view) webkit_web_view_execute_editing_command(view, command);
}

// Handles all actions without a parameter and tells them apart by name. About, quit and the
// editing commands come before the window check because they do not need the window; editing
// checks the view itself.
void GtkShell::Impl::on_predefined(GSimpleAction* action, GVariant*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  std::string_view name = g_action_get_name(G_ACTION(action));
  if (name == "about") return impl->show_about();
  if (name == "quit") {
    if (impl->options.on_quit_request) return impl->options.on_quit_request();
    // Ends the event loop directly: no close request, no closing batch.
    impl->exit_code.store(0);
    // run() returns the stored code in place of GTK's status once the loop has ended, because 0 is
    // not negative.
    g_application_quit(G_APPLICATION(impl->application));
    return;
  }
  if (name == "undo") return impl->editing(WEBKIT_EDITING_COMMAND_UNDO);
  if (name == "redo") return impl->editing(WEBKIT_EDITING_COMMAND_REDO);
  if (name == "cut") return impl->editing(WEBKIT_EDITING_COMMAND_CUT);
  if (name == "copy") return impl->editing(WEBKIT_EDITING_COMMAND_COPY);
  if (name == "paste") return impl->editing(WEBKIT_EDITING_COMMAND_PASTE);
  if (name == "select-all") return impl->editing(WEBKIT_EDITING_COMMAND_SELECT_ALL);
  if (!impl->window) return;
  if (name == "fullscreen") {
    // The flag is only read here. Both calls are requests to the window manager, which may refuse
    // them, so the flag must not be flipped on the strength of the call alone.
    if (impl->fullscreen) gtk_window_unfullscreen(GTK_WINDOW(impl->window));
    else gtk_window_fullscreen(GTK_WINDOW(impl->window));
    return;
  }
  if (name == "minimize") return gtk_window_iconify(GTK_WINDOW(impl->window));
  // Takes the same road as the window's close button, so the close can still be cancelled, unlike
  // the direct quit above.
  if (name == "close-window") return gtk_window_close(GTK_WINDOW(impl->window));
}

// The first About item that carries metadata wins. The pointer leads into the menu given in the
// options, so it is valid only as long as that menu lives.
const AboutMetadata* GtkShell::Impl::about_metadata() const {
  if (!options.menu) return nullptr;
  for (const auto& sub : options.menu->submenus) {
    for (const auto& item : sub.items) {
      if (item.role == MenuRole::About && item.about) return &*item.about;
    }
  }
  return nullptr;
}

void GtkShell::Impl::show_about() {
  const AboutMetadata* about = about_metadata();
  if (!about) return;
  GtkWidget* dialog = gtk_about_dialog_new();
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), about->name.c_str());
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), about->version.c_str());
  // Without a usable picture the dialog is still shown. The dialog keeps its own reference to the
  // logo, so ours is dropped.
  if (GdkPixbuf* logo = pixbuf_from_rgba(about->icon_rgba.data(), about->icon_width, about->icon_height)) {
    gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), logo);
    g_object_unref(logo);
  }
  if (window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // GTK keeps a toplevel window alive until it is destroyed. The close button, Escape and the
  // window frame all end in a response, so this one handler removes the dialog in each case.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  // Returns at once; the dialog runs in the main loop that is already turning.
  gtk_widget_show(dialog);
}

// Runs from on_startup, before on_activate makes the window. The actions are registered first and
// without regard to the menu, so they exist even when no menu is set.
void GtkShell::Impl::install_menu() {
  // The parameter type must stay string: the items' targets are strings, and GTK disables an item
  // whose target does not fit its action.
  GSimpleAction* menu_action = g_simple_action_new("menu", G_VARIANT_TYPE_STRING);
  g_signal_connect(menu_action, "activate", G_CALLBACK(on_menu_action), this);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(menu_action));
  g_object_unref(menu_action);
  for (const char* name : {"about", "quit", "undo", "redo", "cut", "copy", "paste", "select-all", "fullscreen",
                           "minimize", "close-window"}) {
    GSimpleAction* a = g_simple_action_new(name, nullptr);
    g_signal_connect(a, "activate", G_CALLBACK(on_predefined), this);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(a));
    g_object_unref(a);
  }
  // Bound here and not through a menu item, so Ctrl+Q works without a menu too. The list has to
  // end with a null pointer.
  const char* quit_accels[] = {"<Primary>q", nullptr};
  gtk_application_set_accels_for_action(application, "app.quit", quit_accels);
  if (!options.menu) return;

  GMenu* bar = g_menu_new();
  for (const auto& sub : options.menu->submenus) {
    GMenu* submenu = g_menu_new();
    GMenu* section = g_menu_new();
    // GTK draws the lines between sections, so a separator ends one section and starts the next.
    // Empty sections are left out: for A, separator, separator, B the first call appends [A], the
    // second finds nothing to append, and the call after the loop appends [B]. It always leaves a
    // fresh section behind.
    auto close_section = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
        g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
      }
      g_object_unref(section);
      section = g_menu_new();
    };
    for (const auto& item : sub.items) {
      if (item.role == MenuRole::Separator) {
        close_section();
        continue;
      }
      std::string detailed;
      std::string label;
      if (item.role == MenuRole::Item) {
        // A new variant has a floating reference. Sinking it makes it ours, to be released once
        // the name has been printed.
        GVariant* target = g_variant_new_string(item.id.c_str());
        g_variant_ref_sink(target);
        // An id such as "open-file" gives "app.menu::open-file"; an id with other characters, such
        // as a space, is printed in the quoted form "app.menu('…')". The accelerator and the menu
        // item must use the same string, or the shortcut does not belong to the item.
        GFreeString name{g_action_print_detailed_name("app.menu", target)};
        g_variant_unref(target);
        detailed = name.p;
        label = item.text;
        std::string accel = gtk_accelerator(item.accelerator);
        // An accelerator that cannot be read leaves the item without a shortcut; it can still be
        // clicked.
        if (!accel.empty()) {
          const char* accels[] = {accel.c_str(), nullptr};
          gtk_application_set_accels_for_action(application, detailed.c_str(), accels);
        }
      } else {
        // The accelerator field of a predefined item is not read.
        detailed = std::string(predefined_action(item.role));
        label = item.text.empty() ? std::string(predefined_label(item.role)) : item.text;
      }
      // Labels are shown as written: no mnemonic underscores.
      std::string escaped;
      // A single underscore would mark the next letter as a mnemonic, so "a_b" is passed as "a__b"
      // and shown as "a_b".
      for (char c : label) {
        if (c == '_') escaped += '_';
        escaped += c;
      }
      GMenuItem* mi = g_menu_item_new(escaped.c_str(), detailed.c_str());
      g_menu_append_item(section, mi);
      g_object_unref(mi);
    }
    // No separator follows the last items, so their section is closed here. That leaves one new
    // empty section, which the next line releases.
    close_section();
    g_object_unref(section);
    g_menu_append_submenu(bar, sub.text.c_str(), G_MENU_MODEL(submenu));
    g_object_unref(submenu);
  }
  // The reference from g_menu_new passes to menu_model, and the destructor of GtkShell gives it
  // back.
  menu_model = G_MENU_MODEL(bar);  // the window shows it above the view
}

}  // namespace brevaan::shell::gtk
