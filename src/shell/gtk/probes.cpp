// What the window tests reach: a script run in the page, a snapshot of it
// measured, a menu item chosen, a key pressed, the close button.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "shell/gtk/shell_impl.h"

namespace brevaan::shell::gtk {

// With no view, done is called before this returns; otherwise it is called later, from the finish
// callback. The script's value arrives as JSON text, so a string comes in quotes, and a failed
// evaluation comes as an Error.
void GtkShell::evaluate(std::string script, std::function<void(Result<std::string>)> done) {
  if (!impl_->view) return done(Error{"no web view"});
  // Carries done through the C callback's single pointer. The callback takes it into a unique_ptr,
  // which frees it on the error return too.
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
        // A value with no JSON form gives a null pointer here and is answered as "null". The text
        // is copied into a std::string before its holder frees it.
        GFreeString text{jsc_value_to_json(value, 0)};
        g_object_unref(value);
        job->done(std::string(text.p ? text.p : "null"));
      },
      new Job{std::move(done)});
}

void GtkShell::activate_menu_item(std::string_view id) {
  if (!impl_->application) return;
  g_action_group_activate_action(G_ACTION_GROUP(impl_->application), "menu",
                                 g_variant_new_string(std::string(id).c_str()));
}

// Does nothing until the window is realized, since it has no GdkWindow before that. One call sends
// a press and then a release, both with the same modifiers.
void GtkShell::send_key(unsigned keyval, unsigned modifiers) {
  GtkWidget* window = impl_->window;
  GdkWindow* gdk_window = window ? gtk_widget_get_window(window) : nullptr;
  if (!gdk_window) return;
  GdkDisplay* display = gtk_widget_get_display(window);
  // The press goes through GTK's own event path, as one from the keyboard
  // would, while the web view keeps the focus.
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops the event's reference to its window, so the event needs one of its own.
    event->key.window = GDK_WINDOW(g_object_ref(gdk_window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    // Several keys may produce the keyval; the first is taken. If the layout has none, keycode and
    // group stay zero.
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

// Takes the close button's path: the delete event reaches on_delete, which stores the size and may
// keep the window open.
void GtkShell::close_main_window() {
  if (impl_->window) gtk_window_close(GTK_WINDOW(impl_->window));
}

// Reads every fourth pixel of every fourth row, so the colour count is that of a sample: 800 by
// 600 pixels give 200 times 150, or 30000 reads. A page of one flat colour counts 1.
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
        // Cairo may still hold drawing back; it must be finished before the pixels are read
        // directly.
        cairo_surface_flush(surface);
        PageSnapshot shot;
        if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
          shot.width = cairo_image_surface_get_width(surface);
          shot.height = cairo_image_surface_get_height(surface);
          const int stride = cairo_image_surface_get_stride(surface);
          const unsigned char* data = cairo_image_surface_get_data(surface);
          std::set<uint32_t> colours;
          for (int y = 0; data && y < shot.height; y += 4) {
            // The stride is in bytes and may exceed four times the width, so the row is found by
            // bytes first and only then read as 32-bit pixels.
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
