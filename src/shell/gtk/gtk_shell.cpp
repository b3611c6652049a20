#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <set>
#include <utility>

#include "base/paths.h"
#include "manifest/capability.h"
#include "manifest/page_scripts.h"
#include "shell/bridge.h"
#include "shell/window_size.h"

namespace brevaan::shell::gtk {

namespace {

constexpr const char* kScheme = "brevaan";
constexpr std::string_view kAppOrigin = "brevaan://app";
// The light theme's page background (the page's --color-bg), shown before the first frame.
constexpr double kPageBackground[3] = {248, 249, 250};

// GObject strings and errors, released at the end of their scope.
struct GFreeString {
  gchar* p = nullptr;
  ~GFreeString() { g_free(p); }
};
struct GErrorHolder {
  GError* e = nullptr;
  ~GErrorHolder() {
    if (e) g_error_free(e);
  }
  std::string text() const { return e && e->message ? e->message : "unknown error"; }
};

std::string string_arg(const json::Value& obj, std::string_view key, std::string fallback = {}) {
  const json::Value* v = obj.is_object() ? obj.find(key) : nullptr;
  return v && v->is_string() ? v->as_string() : fallback;
}

bool bool_arg(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.is_object() ? obj.find(key) : nullptr;
  return v && v->is_bool() && v->as_bool();
}

std::string json_string(std::string_view s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

GdkPixbuf* pixbuf_from_rgba(const uint8_t* rgba, uint32_t width, uint32_t height) {
  if (!rgba || width == 0 || height == 0) return nullptr;
  GBytes* bytes = g_bytes_new(rgba, std::size_t{width} * height * 4);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                                static_cast<int>(height), static_cast<int>(width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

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

// The web view's settings for one local application page: what the page
// uses stays on, what a web browser needs and the page does not is off.
void apply_single_page_settings(WebKitSettings* settings) {
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_media_capabilities(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_enable_site_specific_quirks(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page is forms, tables and charts: drawn on the CPU, no GL context
  // (and its driver) in the web process.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void fill_window_background(GtkWidget* widget, gpointer) {
  const GdkRGBA rgba{kPageBackground[0] / 255.0, kPageBackground[1] / 255.0, kPageBackground[2] / 255.0, 1.0};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(widget), &rgba);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The window's own background in the page's colour: what shows between the
// window's mapping and the web view's first frame.
void paint_page_background(GtkWidget* window) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #f8f9fa; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // And the X window's own background, which the server fills in at the
  // mapping, before GTK draws anything.
  g_signal_connect_after(window, "realize", G_CALLBACK(fill_window_background), nullptr);
}

}  // namespace

// ------------------------------------------------------------ pure helpers

std::string gtk_accelerator(std::string_view accelerator) {
  std::string mods;
  std::string key;
  std::size_t start = 0;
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
    if (lower == "cmdorctrl" || lower == "commandorcontrol" || lower == "ctrl" || lower == "control") {
      mods += "<Primary>";
    } else if (lower == "shift") {
      mods += "<Shift>";
    } else if (lower == "alt" || lower == "option") {
      mods += "<Alt>";
    } else if (lower == "super" || lower == "meta" || lower == "cmd" || lower == "command") {
      mods += "<Super>";
    } else {
      return {};
    }
    start = plus + 1;
  }
  if (key.empty()) return {};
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
  if (key.size() >= 2 && key[0] == 'f' && std::isdigit(static_cast<unsigned char>(key[1]))) {
    return mods + "F" + key.substr(1);
  }
  return {};
}

std::string case_insensitive_pattern(std::string_view extension) {
  if (extension.empty() || extension == "*") return "*";
  std::string out = "*.";
  for (char c : extension) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> app_scheme_path(std::string_view uri) {
  if (uri.substr(0, kAppOrigin.size()) != kAppOrigin) return std::nullopt;
  std::string_view rest = uri.substr(kAppOrigin.size());
  if (rest.empty()) return std::string("/");
  if (rest[0] == '/') return std::string(rest);
  if (rest[0] == '?' || rest[0] == '#') return "/" + std::string(rest);
  return std::nullopt;  // "brevaan://application/…" and the like
}

// ------------------------------------------------------------------- impl

struct GtkShell::Impl {
  GtkShell* self = nullptr;
  GtkShellOptions options;
  GtkApplication* application = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool fullscreen = false;
  bool maximized = false;
  // The window's size as the user last set it (not maximised, not full
  // screen), stored when the window goes so the next start opens at it.
  std::optional<WindowSize> user_size;
  GMenuModel* menu_model = nullptr;
  bool window_made = false;
  // A page load changes the generation; answers and events of an earlier
  // page are dropped instead of reaching the new one.
  uint64_t generation = 0;
  std::atomic<int> exit_code{-1};
  // The script of each answer and event is written into this one buffer,
  // which keeps its memory between them (main thread only).
  std::string script_buffer;

  App* app() const { return self->app_; }

  // The C heap's freed pages go back to the system a moment after a burst
  // of work: the start, or an answer of megabytes (its text and the rows it
  // was written from). glibc keeps what was freed for the next allocation,
  // and after a large block it raises the size from which it maps blocks of
  // their own, so such bursts otherwise leave pages resident that nothing
  // uses. One pending trim at a time, on the main loop.
  guint trim_source = 0;
  static constexpr size_t kTrimAfterAnswer = 1 << 20;
  void trim_soon(guint after_ms) {
    if (trim_source) return;
    trim_source = g_timeout_add(after_ms, [](gpointer data) -> gboolean {
      static_cast<Impl*>(data)->trim_source = 0;
      malloc_trim(0);
      return G_SOURCE_REMOVE;
    }, this);
  }

  void run_script(const std::string& script) {
    if (!view) return;
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  // Runs `function(arg,arg,…);` written into the kept buffer (the web view
  // copies the script before this returns). The arguments are JSON texts.
  void run_call_script(std::string_view function, std::initializer_list<std::string_view> args) {
    std::string& s = script_buffer;
    s.clear();
    size_t size = function.size() + args.size() + 3;
    for (std::string_view a : args) size += a.size();
    s.reserve(size);
    s += function;
    s += '(';
    bool first = true;
    for (std::string_view a : args) {
      if (!first) s += ',';
      first = false;
      s += a;
    }
    s += ");";
    run_script(s);
  }

  // ---- menu

  static void on_menu_action(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) return;
    const char* id = g_variant_get_string(parameter, nullptr);
    if (impl->options.on_menu) impl->options.on_menu(id);
  }

  void editing(const char* command) {
    if (view) webkit_web_view_execute_editing_command(view, command);
  }

  static void on_predefined(GSimpleAction* action, GVariant*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    std::string_view name = g_action_get_name(G_ACTION(action));
    if (name == "about") return impl->show_about();
    if (name == "quit") {
      if (impl->options.on_quit_request) return impl->options.on_quit_request();
      // Ends the event loop directly: no close request, no closing batch.
      impl->exit_code.store(0);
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
      if (impl->fullscreen) gtk_window_unfullscreen(GTK_WINDOW(impl->window));
      else gtk_window_fullscreen(GTK_WINDOW(impl->window));
      return;
    }
    if (name == "minimize") return gtk_window_iconify(GTK_WINDOW(impl->window));
    if (name == "close-window") return gtk_window_close(GTK_WINDOW(impl->window));
  }

  const AboutMetadata* about_metadata() const {
    if (!options.menu) return nullptr;
    for (const auto& sub : options.menu->submenus) {
      for (const auto& item : sub.items) {
        if (item.role == MenuRole::About && item.about) return &*item.about;
      }
    }
    return nullptr;
  }

  void show_about() {
    const AboutMetadata* about = about_metadata();
    if (!about) return;
    GtkWidget* dialog = gtk_about_dialog_new();
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), about->name.c_str());
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), about->version.c_str());
    if (GdkPixbuf* logo = pixbuf_from_rgba(about->icon_rgba.data(), about->icon_width, about->icon_height)) {
      gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), logo);
      g_object_unref(logo);
    }
    if (window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
  }

  void install_menu() {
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
    const char* quit_accels[] = {"<Primary>q", nullptr};
    gtk_application_set_accels_for_action(application, "app.quit", quit_accels);
    if (!options.menu) return;

    GMenu* bar = g_menu_new();
    for (const auto& sub : options.menu->submenus) {
      GMenu* submenu = g_menu_new();
      GMenu* section = g_menu_new();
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
          GVariant* target = g_variant_new_string(item.id.c_str());
          g_variant_ref_sink(target);
          GFreeString name{g_action_print_detailed_name("app.menu", target)};
          g_variant_unref(target);
          detailed = name.p;
          label = item.text;
          std::string accel = gtk_accelerator(item.accelerator);
          if (!accel.empty()) {
            const char* accels[] = {accel.c_str(), nullptr};
            gtk_application_set_accels_for_action(application, detailed.c_str(), accels);
          }
        } else {
          detailed = std::string(predefined_action(item.role));
          label = item.text.empty() ? std::string(predefined_label(item.role)) : item.text;
        }
        // Labels are shown as written: no mnemonic underscores.
        std::string escaped;
        for (char c : label) {
          if (c == '_') escaped += '_';
          escaped += c;
        }
        GMenuItem* mi = g_menu_item_new(escaped.c_str(), detailed.c_str());
        g_menu_append_item(section, mi);
        g_object_unref(mi);
      }
      close_section();
      g_object_unref(section);
      g_menu_append_submenu(bar, sub.text.c_str(), G_MENU_MODEL(submenu));
      g_object_unref(submenu);
    }
    menu_model = G_MENU_MODEL(bar);  // the window shows it above the view
  }

  // ---- the page

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto path = app_scheme_path(uri ? uri : "");
    if (!path || !impl->options.manifest || !impl->options.manifest->assets) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    manifest::AssetResponse asset = manifest::serve_asset(*impl->options.manifest->assets, *path);
    // The unpacked body goes to the stream as it is (no second copy) and is
    // freed as soon as the web view has read it.
    auto* body = new std::string(std::move(asset.body));
    const gint64 length = static_cast<gint64>(body->size());
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(asset.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : asset.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value)) return;
    GFreeString text{jsc_value_to_string(value)};
    impl->handle_message(text.p ? text.p : "");
  }

  bool page_is_local() const {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && app_scheme_path(uri).has_value();
  }

  void handle_message(std::string_view text) {
    bool id_readable = false;
    auto message = parse_bridge_message(text, &id_readable);
    const uint64_t gen = generation;
    if (!message) {
      if (id_readable) {
        auto root = json::parse(text);
        const json::Value* id = root ? root->find("id") : nullptr;
        if (id) answer(gen, json::to_string(*id), false, json_string(message.error()));
      }
      return;
    }
    if (!app()) return;
    Call call;
    call.window = "main";
    call.origin = page_is_local() ? Origin::Local : Origin::Remote;
    call.command = std::move(message->cmd);
    call.args = std::move(message->args);
    tag_listen_call(call, json::Value(gen));
    std::string id_json = json::to_string(message->id);
    GtkShell* shell = self;
    call.reply = Reply([shell, gen, id_json = std::move(id_json)](bool ok, std::string value) {
      shell->post_to_main([shell, gen, id_json, ok, value = std::move(value)] {
        shell->impl_->answer(gen, id_json, ok, value);
      });
    });
    app()->handle_call(std::move(call));
  }

  void answer(uint64_t gen, std::string_view id_json, bool ok, std::string_view value_json) {
    if (gen != generation) return;  // the page that asked is gone
    run_call_script("window.__brevaanBridge.answer", {id_json, ok ? "true" : "false", value_json});
    if (value_json.size() >= kTrimAfterAnswer) trim_soon(1000);
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
      ++impl->generation;
      if (impl->app()) impl->app()->drop_listeners("main");
    } else if (event == WEBKIT_LOAD_FINISHED) {
      if (impl->options.on_page_loaded) impl->options.on_page_loaded();
      // By then the start's reads and the first screen's calls are done.
      impl->trim_soon(4000);
    }
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = request ? webkit_uri_request_get_uri(request) : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      if (app_scheme_path(uri) || uri == "about:blank" || uri == "about:srcdoc") {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      // A followed link to a web, mail or telephone address goes to the
      // desktop's default program; the window stays on the application.
      std::string lower;
      for (char c : uri.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      bool external = lower.rfind("mailto:", 0) == 0 || lower.rfind("tel:", 0) == 0 ||
                      lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
      if (external && webkit_navigation_action_is_user_gesture(action) && impl->options.manifest &&
          manifest::url_in_opener_scope(impl->options.manifest->access, uri)) {
        impl->launch_uri(uri, [](Status) {});
      }
    }
    // Other schemes (dropped files, file:, javascript:) and new windows: nothing.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    impl->remember_size();
    if (impl->options.on_close_request && impl->options.on_close_request("main")) return TRUE;
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    impl->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    impl->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
  }

  // Runs before the window takes the new size in: the event holds it.
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->fullscreen || impl->maximized) return FALSE;
    if (event->width > 0 && event->height > 0) impl->user_size = WindowSize{event->width, event->height};
    return FALSE;
  }

  // Stores the size the user gave the window, once: on the close request,
  // when the window goes, or when the program quits without either.
  void remember_size() {
    if (!user_size) return;
    if (auto roaming = paths::roaming_dir()) (void)write_window_size(*roaming, *user_size);
    user_size.reset();
  }
  static void on_window_destroy(GtkWidget*, gpointer data) { static_cast<Impl*>(data)->remember_size(); }
  static void on_shutdown(GApplication*, gpointer data) { static_cast<Impl*>(data)->remember_size(); }

  // The size of the screen's work area that a window of ours can take: the
  // primary monitor's (else the first one's), less a title bar's height when
  // the window manager draws one around the window. Empty when unknown.
  static WindowSize work_area(bool decorated) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    constexpr int kTitleBarAllowance = 40;
    return WindowSize{area.width, std::max(1, area.height - (decorated ? kTitleBarAllowance : 0))};
  }

  void make_window() {
    const manifest::AppManifest& m = *options.manifest;
    const manifest::WindowSettings& ws = m.main_window();

    WebKitWebContext* context = webkit_web_context_get_default();
    // One page that is never left: no back/forward copies, the smallest caches.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, kScheme, on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    // The program speaks Dutch whatever the system's locale: date fields read
    // DD-MM-YYYY and Intl formats the Dutch way.
    static const char* const kLanguages[] = {"nl-NL", "nl", nullptr};
    webkit_web_context_set_preferred_languages(context, kLanguages);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::brevaan", G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler(content, "brevaan");
    // The transport first, then the page scripts, before any script of the page.
    std::string scripts = transport_script(Transport::WebKit) + "\n" + manifest::page_scripts();
    WebKitUserScript* script = webkit_user_script_new(scripts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        content, nullptr));
    g_object_unref(content);
    // Until the web process paints its first frame the view shows this: the
    // page's own background instead of a blank grey area.
    GdkRGBA page_background{kPageBackground[0] / 255.0, kPageBackground[1] / 255.0, kPageBackground[2] / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &page_background);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    apply_single_page_settings(settings);
    webkit_settings_set_enable_developer_extras(settings, ws.devtools.value_or(false));
    webkit_settings_set_enable_javascript(settings, !ws.javascript_disabled);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (ws.user_agent) webkit_settings_set_user_agent(settings, ws.user_agent->c_str());
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);

    window = gtk_application_window_new(application);
    GtkWindow* w = GTK_WINDOW(window);
    paint_page_background(window);
    gtk_window_set_title(w, ws.title.c_str());
    // The menu bar sits above the view; the configured sizes are the view's
    // (the page's), so the window adds the bar's height to them.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    int bar_height = 0;
    if (menu_model) {
      GtkWidget* bar = gtk_menu_bar_new_from_model(menu_model);
      gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
      gtk_widget_show_all(bar);
      int minimum = 0;
      gtk_widget_get_preferred_height(bar, &minimum, &bar_height);
    }
    // The size the user left the window at, else the manifest's; either one,
    // and the smallest size too, no larger than the screen's work area.
    WindowSize wanted{static_cast<int>(ws.width), static_cast<int>(ws.height) + bar_height};
    if (auto roaming = paths::roaming_dir()) {
      if (auto stored = read_window_size(*roaming)) wanted = *stored;
    }
    const WindowSize area = work_area(ws.decorations);
    const WindowSize size = fit_to_area(wanted, area);
    const WindowSize smallest =
        fit_to_area({static_cast<int>(ws.min_width), static_cast<int>(ws.min_height) + bar_height}, area);
    gtk_window_set_default_size(w, size.width, size.height);
    GdkGeometry geometry{};
    geometry.min_width = smallest.width;
    geometry.min_height = smallest.height;
    int hints = GDK_HINT_MIN_SIZE;
    if (ws.max_width || ws.max_height) {
      geometry.max_width = ws.max_width ? static_cast<int>(*ws.max_width) : G_MAXINT;
      geometry.max_height = ws.max_height ? static_cast<int>(*ws.max_height) + bar_height : G_MAXINT;
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(w, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    gtk_window_set_resizable(w, ws.resizable);
    gtk_window_set_decorated(w, ws.decorations);
    gtk_window_set_deletable(w, ws.closable);
    gtk_window_set_keep_above(w, ws.always_on_top);
    gtk_window_set_keep_below(w, ws.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(w, ws.skip_taskbar);
    gtk_window_set_focus_on_map(w, ws.focus);
    gtk_window_set_accept_focus(w, ws.focusable);
    if (ws.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    if (ws.position) gtk_window_move(w, static_cast<int>(ws.position->x), static_cast<int>(ws.position->y));
    if (ws.maximized) gtk_window_maximize(w);
    if (ws.fullscreen) gtk_window_fullscreen(w);
    if (m.default_window_icon) {
      if (GdkPixbuf* icon = pixbuf_from_rgba(m.default_window_icon->rgba, m.default_window_icon->width,
                                             m.default_window_icon->height)) {
        gtk_window_set_icon(w, icon);
        g_object_unref(icon);
      }
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    if (ws.visible) gtk_widget_show_all(window);

    std::string url = std::string(kAppOrigin) + "/" + (ws.url.empty() ? "index.html" : ws.url);
    webkit_web_view_load_uri(view, url.c_str());
  }

  static void on_startup(GApplication*, gpointer data) { static_cast<Impl*>(data)->install_menu(); }

  static void on_activate(GApplication*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->window_made) {
      if (impl->window) gtk_window_present(GTK_WINDOW(impl->window));
      return;
    }
    impl->window_made = true;
    impl->make_window();
    // The page's calls wait in the main loop until this returns.
    if (impl->options.on_ready) impl->options.on_ready();
  }

  // ---- opener

  struct LaunchJob {
    std::function<void(Status)> done;
  };

  static void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<LaunchJob> job(static_cast<LaunchJob*>(data));
    GErrorHolder error;
    if (g_app_info_launch_default_for_uri_finish(result, &error.e)) job->done(ok_status());
    else job->done(Error{error.text()});
  }

  void launch_uri(const std::string& uri, std::function<void(Status)> done) {
    GAppLaunchContext* context = nullptr;
    if (GdkDisplay* display = gdk_display_get_default()) {
      context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
    }
    g_app_info_launch_default_for_uri_async(uri.c_str(), context, nullptr, on_launched,
                                            new LaunchJob{std::move(done)});
    if (context) g_object_unref(context);
  }

  struct RevealJob {
    Impl* impl;
    std::string path;
    Reply reply;
  };

  static void reveal_by_folder(std::unique_ptr<RevealJob> job) {
    GFreeString folder{g_path_get_dirname(job->path.c_str())};
    GErrorHolder error;
    GFreeString uri{g_filename_to_uri(folder.p, nullptr, &error.e)};
    if (!uri.p) return job->reply.err(error.text());
    auto reply = std::make_shared<Reply>(std::move(job->reply));
    job->impl->launch_uri(uri.p, [reply](Status s) {
      if (s) reply->ok("null");
      else reply->err(s.error());
    });
  }

  static void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealJob> job(static_cast<RevealJob*>(data));
    GErrorHolder error;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error.e);
    if (answer) {
      g_variant_unref(answer);
      job->reply.ok("null");
      return;
    }
    reveal_by_folder(std::move(job));  // no file manager on the bus
  }

  static void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealJob> job(static_cast<RevealJob*>(data));
    GErrorHolder error;
    GDBusConnection* bus = g_bus_get_finish(result, &error.e);
    if (!bus) return reveal_by_folder(std::move(job));
    GErrorHolder uri_error;
    GFreeString uri{g_filename_to_uri(job->path.c_str(), nullptr, &uri_error.e)};
    if (!uri.p) {
      g_object_unref(bus);
      return job->reply.err(uri_error.text());
    }
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri.p);
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_show_items, job.release());
    g_object_unref(bus);
  }

  // ---- dialogs

  struct FileJob {
    Impl* impl;
    Reply reply;
    bool multiple = false;
  };

  static void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<FileJob> job(static_cast<FileJob*>(data));
    std::string answer = "null";
    if (response == GTK_RESPONSE_ACCEPT) {
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      if (job->multiple) {
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        json::Array paths;
        for (GSList* n = names; n; n = n->next) paths.emplace_back(std::string(static_cast<char*>(n->data)));
        g_slist_free_full(names, g_free);
        answer = json::to_string(json::Value::array(std::move(paths)));
      } else {
        GFreeString name{gtk_file_chooser_get_filename(chooser)};
        if (name.p) answer = json_string(name.p);
      }
    }
    job->reply.ok(answer);
    g_object_unref(dialog);
  }

  void file_dialog(bool save, Call call) {
    const json::Value* opts = call.args.find("options");
    json::Value options = opts && opts->is_object() ? *opts : json::Value::object({});
    const bool directory = !save && bool_arg(options, "directory");
    const bool multiple = !save && bool_arg(options, "multiple");
    GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = string_arg(options, "title", save ? "Opslaan als" : directory ? "Map kiezen" : "Openen");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), window ? GTK_WINDOW(window) : nullptr, action,
        save ? "_Opslaan" : directory ? "_Kiezen" : "_Openen", "_Annuleren");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

    std::string default_path = string_arg(options, "defaultPath");
    if (!default_path.empty()) {
      if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
      } else {
        GFreeString folder{g_path_get_dirname(default_path.c_str())};
        GFreeString base{g_path_get_basename(default_path.c_str())};
        if (g_file_test(folder.p, G_FILE_TEST_IS_DIR) && std::string_view(folder.p) != ".") {
          gtk_file_chooser_set_current_folder(chooser, folder.p);
        }
        if (save && base.p) gtk_file_chooser_set_current_name(chooser, base.p);
      }
    }

    if (const json::Value* filters = options.find("filters"); filters && filters->is_array()) {
      for (const auto& f : filters->as_array()) {
        const json::Value* exts = f.is_object() ? f.find("extensions") : nullptr;
        if (!exts || !exts->is_array()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, string_arg(f, "name").c_str());
        for (const auto& e : exts->as_array()) {
          if (e.is_string()) gtk_file_filter_add_pattern(filter, case_insensitive_pattern(e.as_string()).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
      }
    }

    auto* job = new FileJob{this, std::move(call.reply), multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), job);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  struct BoxJob {
    Reply reply;
    std::string function;
  };

  static void on_box_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<BoxJob> job(static_cast<BoxJob*>(data));
    if (job->function == "message") job->reply.ok("null");
    else if (job->function == "ask") job->reply.ok(response == GTK_RESPONSE_YES ? "true" : "false");
    else job->reply.ok(response == GTK_RESPONSE_OK ? "true" : "false");
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }

  void message_box(std::string_view function, Call call) {
    const json::Value& a = call.args;
    std::string kind = string_arg(a, "kind");
    GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                          : kind == "error" ? GTK_MESSAGE_ERROR
                          : kind == "info" || function == "message" ? GTK_MESSAGE_INFO
                                                                    : GTK_MESSAGE_QUESTION;
    GtkWidget* dialog = gtk_message_dialog_new(window ? GTK_WINDOW(window) : nullptr,
                                               static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               type, GTK_BUTTONS_NONE, "%s", string_arg(a, "message").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), string_arg(a, "title", std::string(manifest::kProductName)).c_str());
    if (function == "message") {
      gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(a, "okButtonLabel", "OK").c_str(), GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    } else if (function == "ask") {
      gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(a, "noButtonLabel", "Nee").c_str(), GTK_RESPONSE_NO);
      gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(a, "yesButtonLabel", "Ja").c_str(), GTK_RESPONSE_YES);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    } else {
      gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(a, "cancelButtonLabel", "Annuleren").c_str(),
                            GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(a, "okButtonLabel", "OK").c_str(), GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    auto* job = new BoxJob{std::move(call.reply), std::string(function)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_box_response), job);
    gtk_widget_show(dialog);
  }
};

// ------------------------------------------------------------------ shell

GtkShell::GtkShell(GtkShellOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->options = std::move(options);
}

GtkShell::~GtkShell() {
  if (impl_->trim_source) g_source_remove(impl_->trim_source);
  if (impl_->menu_model) g_object_unref(impl_->menu_model);
  if (impl_->application) g_object_unref(impl_->application);
}

int GtkShell::run(int argc, char** argv) {
  const std::string id = impl_->options.manifest ? impl_->options.manifest->identity.identifier
                                                 : std::string(manifest::kIdentifier);
  impl_->application = gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(impl_->application, "startup", G_CALLBACK(Impl::on_startup), impl_.get());
  g_signal_connect(impl_->application, "activate", G_CALLBACK(Impl::on_activate), impl_.get());
  g_signal_connect(impl_->application, "shutdown", G_CALLBACK(Impl::on_shutdown), impl_.get());
  // The program takes no options of its own: GTK sees only the program name.
  int status = g_application_run(G_APPLICATION(impl_->application), argc > 0 ? 1 : 0, argv);
  int code = impl_->exit_code.load();
  return code >= 0 ? code : status;
}

void GtkShell::post_to_main(std::function<void()> fn) {
  auto* job = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        try {
          (*f)();
        } catch (...) {
          // Posted work answers its own calls; nothing may end the loop.
        }
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkShell::request_exit(int code) {
  int unset = -1;
  impl_->exit_code.compare_exchange_strong(unset, code);
  post_to_main([this] {
    if (impl_->application) g_application_quit(G_APPLICATION(impl_->application));
  });
}

bool GtkShell::has_window(std::string_view label) { return label == "main" && impl_->window != nullptr; }

void GtkShell::hide_window(std::string_view label) {
  if (label != "main") return;
  // Called on the main thread by the close road; hidden before it returns.
  if (impl_->window) gtk_widget_hide(impl_->window);
}

void GtkShell::deliver_event(std::string_view window, const json::Value& handler, std::string message_json) {
  if (window != "main") return;
  json::Value page, own_handler;
  if (!untag_handler(handler, page, own_handler) || page.kind() != json::Kind::UInt) return;
  const uint64_t gen = page.as_uint();
  post_to_main([this, gen, handler_json = json::to_string(own_handler), message_json = std::move(message_json)] {
    if (gen == impl_->generation) impl_->run_call_script("window.__brevaanBridge.event", {handler_json, message_json});
  });
}

void GtkShell::dialog(std::string_view function, Call call) {
  if (function == "open") return impl_->file_dialog(false, std::move(call));
  if (function == "save") return impl_->file_dialog(true, std::move(call));
  if (function == "message" || function == "ask" || function == "confirm") {
    return impl_->message_box(function, std::move(call));
  }
  call.reply.err(command_not_found_text(call.command));
}

void GtkShell::notification(std::string_view function, Call call) {
  if (function == "is_permission_granted") return call.reply.ok("true");
  if (function == "request_permission") return call.reply.ok("\"granted\"");
  if (function != "notify") return call.reply.err(command_not_found_text(call.command));
  const json::Value* opts = call.args.find("options");
  json::Value options = opts && opts->is_object() ? *opts : json::Value::object({});
  GNotification* n = g_notification_new(string_arg(options, "title").c_str());
  std::string body = string_arg(options, "body");
  if (!body.empty()) g_notification_set_body(n, body.c_str());
  g_application_send_notification(G_APPLICATION(impl_->application), nullptr, n);
  g_object_unref(n);
  call.reply.ok("null");
}

void GtkShell::opener(std::string_view function, Call call) {
  auto reply = std::make_shared<Reply>(std::move(call.reply));
  auto finish = [reply](Status s) {
    if (s) reply->ok("null");
    else reply->err(s.error());
  };
  if (function == "open_url") {
    const json::Value* url = call.args.find("url");
    if (!url || !url->is_string()) return reply->err("invalid args `url` for command `open_url`: expected a string");
    return impl_->launch_uri(url->as_string(), finish);
  }
  if (function == "open_path") {
    const json::Value* path = call.args.find("path");
    if (!path || !path->is_string()) {
      return reply->err("invalid args `path` for command `open_path`: expected a string");
    }
    // The file opened is the one the scope admitted: links resolved.
    auto real = manifest::real_path_in_opener_scope(path->as_string());
    if (!real) return reply->err(real.error());
    GErrorHolder error;
    GFreeString uri{g_filename_to_uri(real->c_str(), nullptr, &error.e)};
    if (!uri.p) return reply->err(error.text());
    return impl_->launch_uri(uri.p, finish);
  }
  if (function == "reveal_item_in_dir") {
    const json::Value* paths = call.args.find("paths");
    if (!paths || !paths->is_array() || paths->as_array().empty() || !paths->as_array()[0].is_string()) {
      return reply->err("invalid args `paths` for command `reveal_item_in_dir`: expected a list of paths");
    }
    std::string path = paths->as_array()[0].as_string();
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return reply->err("Path does not exist: " + path);
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, Impl::on_session_bus,
              new Impl::RevealJob{impl_.get(), std::move(path), std::move(*reply)});
    return;
  }
  reply->err(command_not_found_text(call.command));
}

void GtkShell::evaluate(std::string script, std::function<void(Result<std::string>)> done) {
  if (!impl_->view) return done(Error{"no web view"});
  struct Job {
    std::function<void(Result<std::string>)> done;
  };
  webkit_web_view_evaluate_javascript(
      impl_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        GErrorHolder error;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error.e);
        if (!value) return job->done(Error{error.text()});
        GFreeString text{jsc_value_to_json(value, 0)};
        g_object_unref(value);
        job->done(std::string(text.p ? text.p : "null"));
      },
      new Job{std::move(done)});
}

void GtkShell::set_context(const manifest::AppManifest* manifest, const MenuBar* menu) {
  impl_->options.manifest = manifest;
  impl_->options.menu = menu;
}

void GtkShell::activate_menu_item(std::string_view id) {
  if (!impl_->application) return;
  g_action_group_activate_action(G_ACTION_GROUP(impl_->application), "menu",
                                 g_variant_new_string(std::string(id).c_str()));
}

void GtkShell::send_key(unsigned keyval, unsigned modifiers) {
  GtkWidget* window = impl_->window;
  GdkWindow* gdk_window = window ? gtk_widget_get_window(window) : nullptr;
  if (!gdk_window) return;
  GdkDisplay* display = gtk_widget_get_display(window);
  // The press goes through GTK's own event path, as one from the keyboard
  // would, while the web view keeps the focus.
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gdk_window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

void GtkShell::close_main_window() {
  if (impl_->window) gtk_window_close(GTK_WINDOW(impl_->window));
}

void GtkShell::snapshot(std::function<void(Result<PageSnapshot>)> done) {
  if (!impl_->view) return done(Error{"no web view"});
  struct Job {
    std::function<void(Result<PageSnapshot>)> done;
  };
  webkit_web_view_get_snapshot(
      impl_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        GErrorHolder error;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error.e);
        if (!surface) return job->done(Error{error.text()});
        cairo_surface_flush(surface);
        PageSnapshot shot;
        if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
          shot.width = cairo_image_surface_get_width(surface);
          shot.height = cairo_image_surface_get_height(surface);
          const int stride = cairo_image_surface_get_stride(surface);
          const unsigned char* data = cairo_image_surface_get_data(surface);
          std::set<uint32_t> colours;
          for (int y = 0; data && y < shot.height; y += 4) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < shot.width; x += 4) colours.insert(row[x]);
          }
          shot.distinct_colours = colours.size();
        }
        cairo_surface_destroy(surface);
        job->done(shot);
      },
      new Job{std::move(done)});
}

}  // namespace brevaan::shell::gtk
