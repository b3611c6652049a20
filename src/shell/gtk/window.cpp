// The main window and its web view: the view's settings, the page's
// background before the first frame, the size the window opens at and keeps.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>

#include "base/paths.h"
#include "manifest/page_scripts.h"
#include "shell/bridge.h"
#include "shell/gtk/shell_impl.h"
#include "shell/window_size.h"

namespace brevaan::shell::gtk {

namespace {

constexpr const char* kScheme = "brevaan";
// The light theme's page background (the page's --color-bg), shown before the first frame.
constexpr double kPageBackground[3] = {248, 249, 250};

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

gboolean GtkShell::Impl::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  impl->remember_size();
  if (impl->options.on_close_request && impl->options.on_close_request("main")) return TRUE;
  return FALSE;
}

gboolean GtkShell::Impl::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  impl->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  impl->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

gboolean GtkShell::Impl::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (impl->fullscreen || impl->maximized) return FALSE;
  if (event->width > 0 && event->height > 0) impl->user_size = WindowSize{event->width, event->height};
  return FALSE;
}

void GtkShell::Impl::remember_size() {
  if (!user_size) return;
  if (auto roaming = paths::roaming_dir()) (void)write_window_size(*roaming, *user_size);
  user_size.reset();
}

void GtkShell::Impl::on_window_destroy(GtkWidget*, gpointer data) { static_cast<Impl*>(data)->remember_size(); }

WindowSize GtkShell::Impl::work_area(bool decorated) {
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

void GtkShell::Impl::make_window() {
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

}  // namespace brevaan::shell::gtk
