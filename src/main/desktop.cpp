#include "main/desktop.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <optional>

#include "main/setup.h"
#include "manifest/app_manifest.h"
#include "shell/close_guard.h"
#include "shell/menu.h"

namespace brevaan {

int run_desktop(int argc, char** argv, const manifest::AssetTable& assets, DesktopHooks hooks) {
  // The program's identity on the desktop: the name its windows, its desktop
  // entry and its folders go by. Nothing here can fail.
  g_set_prgname(std::string(manifest::kIdentifier).c_str());
  g_set_application_name(std::string(manifest::kProductName).c_str());

  using shell::App;
  using shell::gtk::GtkShell;
  using shell::gtk::GtkShellOptions;
  GtkShell* shell_ptr = nullptr;
  App* app_ptr = nullptr;
  shell::CloseGuard* guard_ptr = nullptr;
  GtkShellOptions options;
  options.on_menu = [&app_ptr](std::string_view id) { shell::handle_menu_event(*app_ptr, id); };
  options.on_ready = [&app_ptr, &hooks] {
    if (hooks.before_setup) hooks.before_setup();
    (void)setup_app(*app_ptr);
  };
  // Every way of closing asks the page first: it may hold unsaved work.
  options.on_close_request = [&app_ptr, &guard_ptr](std::string_view window) {
    guard_ptr->request([&app_ptr, label = std::string(window)] {
      (void)handle_window_event(*app_ptr, label, WindowEvent::CloseRequested);
    });
    return true;
  };
  // "Afsluiten" ends the event loop without the closing batch, once allowed.
  options.on_quit_request = [&guard_ptr, &shell_ptr] { guard_ptr->request([&shell_ptr] { shell_ptr->request_exit(0); }); };
  options.on_page_loaded = [&] {
    if (hooks.on_page_loaded) hooks.on_page_loaded(*shell_ptr, *app_ptr);
  };
  GtkShell shell(std::move(options));
  shell_ptr = &shell;
  int code = 0;
  {
    App app(shell);
    app_ptr = &app;
    shell::CloseGuard guard(app);
    guard.attach();
    guard_ptr = &guard;
    shell.attach(app);
    wire_app(app);  // the dispatcher and the capability check
    // The window's main thread only draws and carries calls: a command that
    // waits (for the database another process holds) never freezes it.
    app.run_sync_commands_apart();

    manifest::AppManifest app_manifest = manifest::build_manifest_on_thread(assets);
    auto menu = shell::build_app_menu(app_manifest);
    if (!menu) {
      std::fprintf(stderr, "error while running the application: %s\n", menu.error().c_str());
      return kFatalExitCode;
    }
    shell.set_context(&app_manifest, &*menu);
    // Without a display the application cannot be built: a start-up failure
    // like the others, not GTK's own exit.
    if (!gtk_init_check(nullptr, nullptr)) {
      std::fprintf(stderr, "error while running the application: cannot open the display\n");
      return kFatalExitCode;
    }
    code = shell.run(argc, argv);
  }  // the runtime finishes its tasks before the shell goes
  return code;
}

}  // namespace brevaan
