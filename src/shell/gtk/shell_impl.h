// Inside the desktop window (gtk_shell.h): GtkShell::Impl, the state of the
// application, its window and its page, with what each file of this folder
// does with it, and the small GLib helpers they share. Included only by the
// files of shell/gtk/.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "dispatch/app.h"
#include "records/json.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/menu.h"
#include "shell/window_size.h"

namespace brevaan::shell::gtk {

inline constexpr std::string_view kAppOrigin = "brevaan://app";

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

inline std::string string_arg(const json::Value& obj, std::string_view key, std::string fallback = {}) {
  const json::Value* v = obj.is_object() ? obj.find(key) : nullptr;
  return v && v->is_string() ? v->as_string() : fallback;
}

inline bool bool_arg(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.is_object() ? obj.find(key) : nullptr;
  return v && v->is_bool() && v->as_bool();
}

inline std::string json_string(std::string_view s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

inline GdkPixbuf* pixbuf_from_rgba(const uint8_t* rgba, uint32_t width, uint32_t height) {
  if (!rgba || width == 0 || height == 0) return nullptr;
  GBytes* bytes = g_bytes_new(rgba, std::size_t{width} * height * 4);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                                static_cast<int>(height), static_cast<int>(width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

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
  // The setup step (options.on_ready) runs on this thread; until it has
  // returned, the page's messages wait here with the generation of the page
  // that sent them (main thread only).
  std::thread setup_thread;
  bool set_up = false;
  std::vector<std::pair<uint64_t, std::string>> waiting_messages;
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

  // ---- memory_trim.cpp: the C heap's pages given back

  void trim_soon(guint after_ms);

  // ---- page.cpp: the page, its assets, its calls and their answers

  void run_script(const std::string& script);
  // Runs `function(arg,arg,…);` written into the kept buffer (the web view
  // copies the script before this returns). The arguments are JSON texts.
  void run_call_script(std::string_view function, std::initializer_list<std::string_view> args);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  bool page_is_local() const;
  void handle_message(std::string_view text);
  void answer(uint64_t gen, std::string_view id_json, bool ok, std::string_view value_json);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);

  // ---- window.cpp: the window and its web view

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data);
  // Runs before the window takes the new size in: the event holds it.
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data);
  // Stores the size the user gave the window, once: on the close request,
  // when the window goes, or when the program quits without either.
  void remember_size();
  static void on_window_destroy(GtkWidget*, gpointer data);
  // The size of the screen's work area that a window of ours can take: the
  // primary monitor's (else the first one's), less a title bar's height when
  // the window manager draws one around the window. Empty when unknown.
  static WindowSize work_area(bool decorated);
  void make_window();

  // ---- gtk_shell.cpp: the application's start and end

  static void on_startup(GApplication*, gpointer data);
  static void on_activate(GApplication*, gpointer data);
  // Starts the setup step beside the main loop; its end lets the waiting messages through.
  void start_setup();
  void setup_finished();
  static void on_shutdown(GApplication*, gpointer data);

  // ---- menu_bar.cpp: the menu bar and the About dialog

  static void on_menu_action(GSimpleAction*, GVariant* parameter, gpointer data);
  void editing(const char* command);
  static void on_predefined(GSimpleAction* action, GVariant*, gpointer data);
  const AboutMetadata* about_metadata() const;
  void show_about();
  void install_menu();

  // ---- opener.cpp: addresses and files opened by the desktop's programs

  struct LaunchJob {
    std::function<void(Status)> done;
  };

  struct RevealJob {
    Impl* impl;
    std::string path;
    Reply reply;
  };

  static void on_launched(GObject*, GAsyncResult* result, gpointer data);
  void launch_uri(const std::string& uri, std::function<void(Status)> done);
  static void reveal_by_folder(std::unique_ptr<RevealJob> job);
  static void on_show_items(GObject* source, GAsyncResult* result, gpointer data);
  static void on_session_bus(GObject*, GAsyncResult* result, gpointer data);

  // ---- dialogs.cpp: file choosers and message boxes

  struct FileJob {
    Impl* impl;
    Reply reply;
    bool multiple = false;
  };

  struct BoxJob {
    Reply reply;
    std::string function;
  };

  static void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data);
  void file_dialog(bool save, Call call);
  static void on_box_response(GtkDialog* dialog, gint response, gpointer data);
  void message_box(std::string_view function, Call call);
};

}  // namespace brevaan::shell::gtk
