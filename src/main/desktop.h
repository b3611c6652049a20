// The desktop program's start-up over the GTK shell: identity, the shell
// with its registrations, the application context on its own thread, the
// menu, then the event loop (which makes the window and starts the setup step
// beside it).
#pragma once

#include <functional>

#include "dispatch/app.h"
#include "manifest/assets.h"
#include "shell/gtk/gtk_shell.h"

namespace brevaan {

struct DesktopHooks {
  // Every finished page load of the main window (the window tests).
  std::function<void(shell::gtk::GtkShell&, shell::App&)> on_page_loaded;
  // On the setup step's thread, before the step (the window tests hold it there).
  std::function<void()> before_setup;
};

// Runs the program until it is asked to exit; returns the exit code.
int run_desktop(int argc, char** argv, const manifest::AssetTable& assets, DesktopHooks hooks = {});

}  // namespace brevaan
