#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>

#include <utility>

#include "shell/gtk/shell_impl.h"

namespace brevaan::shell::gtk {

GtkShell::GtkShell(GtkShellOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->options = std::move(options);
}

GtkShell::~GtkShell() {
  if (impl_->setup_thread.joinable()) impl_->setup_thread.join();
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
  // The setup step may still wait for a folder that does not answer (within its bounds).
  if (impl_->setup_thread.joinable()) impl_->setup_thread.join();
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

void GtkShell::set_context(const manifest::AppManifest* manifest, const MenuBar* menu) {
  impl_->options.manifest = manifest;
  impl_->options.menu = menu;
}

void GtkShell::Impl::on_startup(GApplication*, gpointer data) { static_cast<Impl*>(data)->install_menu(); }

void GtkShell::Impl::on_activate(GApplication*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (impl->window_made) {
    if (impl->window) gtk_window_present(GTK_WINDOW(impl->window));
    return;
  }
  impl->window_made = true;
  impl->make_window();
  impl->start_setup();
}

void GtkShell::Impl::start_setup() {
  if (!options.on_ready) {
    set_up = true;
    return;
  }
  // The setup step opens the database (a migration, a folder that does not
  // answer within its bound) and writes files: on the main thread it would
  // hold the web view's process while it starts, and the view's first draw
  // would then wait for that process (up to half a second).
  // std::thread throws when no thread can be made; the program cannot go on.
  setup_thread = std::thread([this] {
    try {
      options.on_ready();
    } catch (...) {
      // The step answers its failures itself (the page then shows them).
    }
    self->post_to_main([this] { setup_finished(); });
  });
}

void GtkShell::Impl::setup_finished() {
  set_up = true;
  auto waiting = std::move(waiting_messages);
  waiting_messages.clear();
  for (const auto& [gen, text] : waiting) {
    if (gen == generation) handle_message(text);  // an earlier page's calls are not answered
  }
}

void GtkShell::Impl::on_shutdown(GApplication*, gpointer data) { static_cast<Impl*>(data)->remember_size(); }

}  // namespace brevaan::shell::gtk
