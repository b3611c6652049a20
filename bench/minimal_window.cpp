// bench_minimal_window: the reference of the launch benchmark. A GTK window
// with a menu bar and a WebKitGTK view made with the desktop program's
// settings (cache model, single-page settings, CPU drawing, the page's
// background colour, Dutch languages, a secure custom scheme), showing a page
// of a few lines of text served from that scheme. No core, no database, no
// web application: what any WebKitGTK window costs until its first text.
//
//   bench_minimal_window     (window title "Brevaan minimal"; closes on the
//                             window manager's close request)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

// The body's #f8f9fa has to stay equal to the view's background colour set in on_activate, so that
// the view looks the same before and after the page paints.
constexpr const char* kPage =
    "<!doctype html><html lang=\"nl\"><head><meta charset=\"UTF-8\"><title>Brevaan</title></head>"
    "<body style=\"margin:0;padding:24px;background:#f8f9fa;color:#1f2937;font-family:sans-serif\">"
    "<h1 style=\"font-size:24px\">Dashboard</h1>"
    "<p>Openstaande facturen, omzet deze maand en de laatste facturen.</p>"
    "<p>Deze pagina is de kleinste die dit venster kan tonen.</p>"
    "</body></html>";

// Answers each request of the scheme with the same page; the path asked for is not looked at.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  // The stream reads kPage in place rather than copying it. The null destroy function fits because
  // the text is a constant that lives as long as the process. strlen leaves the closing zero byte
  // out of both the stream and the announced length.
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
  // The request holds its own reference to the stream while WebKit reads it, so only the one made
  // here is dropped.
  g_object_unref(stream);
}

void on_activate(GtkApplication* application, gpointer) {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The handler has to be in place before the load at the end of this function, which asks for a
  // brevaan address.
  webkit_web_context_register_uri_scheme(context, "brevaan", on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "brevaan");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "brevaan");
  static const char* const kLanguages[] = {"nl-NL", "nl", nullptr};
  webkit_web_context_set_preferred_languages(context, kLanguages);

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  // GdkRGBA takes channels from 0 to 1: 248, 249 and 250 out of 255 are the f8, f9 and fa of the
  // page's own background.
  const GdkRGBA background{248 / 255.0, 249 / 255.0, 250 / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);
  // The settings belong to the view, so the changes below act on it directly and nothing is
  // released here.
  WebKitSettings* settings = webkit_web_view_get_settings(view);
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
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), "Brevaan minimal");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  GMenu* menu = g_menu_new();
  GMenu* file = g_menu_new();
  g_menu_append(file, "Afsluiten", "app.quit");
  g_menu_append_submenu(menu, "Bestand", G_MENU_MODEL(file));
  GtkWidget* bar = gtk_menu_bar_new_from_model(G_MENU_MODEL(menu));
  g_object_unref(file);
  g_object_unref(menu);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  // GTK reports a height of 0 for a hidden widget, so the bar is shown before it is measured.
  gtk_widget_show_all(bar);
  int minimum = 0, bar_height = 0;
  gtk_widget_get_preferred_height(bar, &minimum, &bar_height);
  // The bar's natural height is added so that the view keeps 1280 by 800: a bar of 25 pixels gives
  // a window 825 high.
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800 + bar_height);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "brevaan://app/index.html");
}

}  // namespace

int main(int argc, char** argv) {
  // Non-unique makes every start run its own activate, instead of handing it to an instance that
  // is already running.
  GtkApplication* application = gtk_application_new("nl.tarvik.brevaan.minimal", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), nullptr);
  // At most the program name is passed on, so GApplication parses no command-line arguments. The
  // call returns once the last window has closed.
  const int status = g_application_run(G_APPLICATION(application), argc > 0 ? 1 : 0, argv);
  g_object_unref(application);
  return status;
}
