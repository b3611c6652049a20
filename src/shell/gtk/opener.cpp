// Addresses and files opened by the desktop's own programs, and a file shown
// in its folder by the file manager.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

#include "manifest/capability.h"
#include "shell/gtk/shell_impl.h"

namespace brevaan::shell::gtk {

// Takes over the job that launch_uri allocated, so it is freed after done has run, whether the
// launch succeeded or failed.
void GtkShell::Impl::on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LaunchJob> job(static_cast<LaunchJob*>(data));
  GErrorHolder error;
  if (g_app_info_launch_default_for_uri_finish(result, &error.e)) job->done(ok_status());
  else job->done(Error{error.text()});
}

void GtkShell::Impl::launch_uri(const std::string& uri, std::function<void(Status)> done) {
  // Stays null without a display; the launch is then tried without a context.
  GAppLaunchContext* context = nullptr;
  if (GdkDisplay* display = gdk_display_get_default()) {
    context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
  }
  g_app_info_launch_default_for_uri_async(uri.c_str(), context, nullptr, on_launched,
                                          new LaunchJob{std::move(done)});
  // The running launch holds its own reference to the context.
  if (context) g_object_unref(context);
}

// The fallback when the file manager cannot be asked: it opens the folder without selecting the
// file, so "/home/a/b.pdf" opens "/home/a". The job is freed on return, so the callback may use
// only what was moved out of it.
void GtkShell::Impl::reveal_by_folder(std::unique_ptr<RevealJob> job) {
  GFreeString folder{g_path_get_dirname(job->path.c_str())};
  GErrorHolder error;
  GFreeString uri{g_filename_to_uri(folder.p, nullptr, &error.e)};
  if (!uri.p) return job->reply.err(error.text());
  // std::function copies what it holds; through the shared pointer all copies refer to the one
  // Reply.
  auto reply = std::make_shared<Reply>(std::move(job->reply));
  job->impl->launch_uri(uri.p, [reply](Status s) {
    if (s) reply->ok("null");
    else reply->err(s.error());
  });
}

// The last step of a reveal. Any failure, a timeout included, leads to the folder instead of an
// error; the answer's content is not read.
void GtkShell::Impl::on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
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

// The second step of a reveal, after g_bus_get in opener. The job travels from callback to
// callback as a raw pointer; each takes it into a unique_ptr at once and releases it only to the
// next step, so no early return leaks it.
void GtkShell::Impl::on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealJob> job(static_cast<RevealJob*>(data));
  GErrorHolder error;
  GDBusConnection* bus = g_bus_get_finish(result, &error.e);
  if (!bus) return reveal_by_folder(std::move(job));
  GErrorHolder uri_error;
  GFreeString uri{g_filename_to_uri(job->path.c_str(), nullptr, &uri_error.e)};
  // g_filename_to_uri accepts absolute paths only, so a relative path is answered with an error
  // here.
  if (!uri.p) {
    g_object_unref(bus);
    return job->reply.err(uri_error.text());
  }
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", uri.p);
  // "(ass)" is a list of addresses followed by one string. The call takes over the floating
  // parameters and gives up after 5000 ms, upon which on_show_items opens the folder.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_show_items, job.release());
  g_object_unref(bus);
}

// Each branch answers the reply once, directly or later through finish. It is shared because
// finish gets copied into a std::function while the error returns still need it.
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
    // Only the first path is used; further ones are neither shown nor checked.
    std::string path = paths->as_array()[0].as_string();
    // Without this test the fallback could open the folder of a missing file and answer with
    // success.
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return reply->err("Path does not exist: " + path);
    // The Reply itself moves into the job, so neither reply nor finish may be used after this.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, Impl::on_session_bus,
              new Impl::RevealJob{impl_.get(), std::move(path), std::move(*reply)});
    return;
  }
  reply->err(command_not_found_text(call.command));
}

}  // namespace brevaan::shell::gtk
