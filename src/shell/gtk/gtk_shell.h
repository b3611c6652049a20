// The desktop window: a GTK 3 application window with the menu bar and one
// WebKitGTK view that shows the embedded web application from the custom
// scheme brevaan://app/. Calls come in through the script message handler
// "brevaan" and are answered by evaluating window.__brevaanBridge.answer in
// the page; events go out through window.__brevaanBridge.event.
//
// Every GTK and WebKit call happens on the main thread: answers and events
// made on other threads are handed to it with g_idle_add.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dispatch/app.h"
#include "manifest/app_manifest.h"
#include "records/result.h"
#include "shell/menu.h"

namespace brevaan::shell::gtk {

struct GtkShellOptions {
  const manifest::AppManifest* manifest = nullptr;
  const MenuBar* menu = nullptr;
  // Called once, right after the main window has been made and has started
  // loading its page, on a thread of its own: the window draws and its page
  // loads meanwhile (the web view's process waits for the main loop while it
  // starts), and the page's calls wait until it has returned.
  std::function<void()> on_ready;
  // A window asks to close; true cancels the close (the handler takes over).
  std::function<bool(std::string_view window)> on_close_request;
  // "Afsluiten" (or Ctrl+Q) was chosen; unset, it ends the event loop at once
  // with exit code 0. The handler ends it with request_exit when it may.
  std::function<void()> on_quit_request;
  // An own menu item was chosen, by a click or its accelerator.
  std::function<void(std::string_view id)> on_menu;
  // The page of the main window has finished loading (every load).
  std::function<void()> on_page_loaded;
};

struct PageSnapshot {
  int width = 0;
  int height = 0;
  std::size_t distinct_colours = 0;  // among a sample of the pixels
};

class GtkShell final : public Backend {
 public:
  explicit GtkShell(GtkShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  void attach(App& app) { app_ = &app; }
  // The manifest and the menu, once the application context is built; both
  // must outlive run().
  void set_context(const manifest::AppManifest* manifest, const MenuBar* menu);
  // Runs the GTK application until an exit is requested; returns its code.
  int run(int argc, char** argv);

  void dialog(std::string_view function, Call call) override;
  void notification(std::string_view function, Call call) override;
  void opener(std::string_view function, Call call) override;
  void deliver_event(std::string_view window, const json::Value& handler, std::string message_json) override;
  bool has_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  void post_to_main(std::function<void()> fn) override;
  void request_exit(int code) override;

  // For the window tests (main thread): runs a script in the page and hands
  // its result as JSON text (or the failure) to `done`; closes the main
  // window as its close button would; measures a snapshot of the page.
  void evaluate(std::string script, std::function<void(Result<std::string>)> done);
  void close_main_window();
  // Chooses an own menu item as a click would; sends a key press to the
  // main window as the keyboard would (accelerators included).
  void activate_menu_item(std::string_view id);
  void send_key(unsigned keyval, unsigned modifiers);
  void snapshot(std::function<void(Result<PageSnapshot>)> done);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  App* app_ = nullptr;
};

// "CmdOrCtrl+Shift+I" in GTK's accelerator notation ("<Primary><Shift>i");
// empty when the text names no key.
std::string gtk_accelerator(std::string_view accelerator);

// A file-name pattern that matches the extension in any case: "pdf" gives
// "*.[pP][dD][fF]"; "*" matches every file.
std::string case_insensitive_pattern(std::string_view extension);

// The path of a brevaan://app/ address as sent (still percent-encoded), or
// nothing for any other address.
std::optional<std::string> app_scheme_path(std::string_view uri);

}  // namespace brevaan::shell::gtk
