// The file choosers and message boxes the page asks for.
#include <gtk/gtk.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>

#include "manifest/app_manifest.h"
#include "shell/gtk/shell_impl.h"

namespace brevaan::shell::gtk {

// The patterns match by case, so each letter becomes a pair: "pdf" gives "*.[pP][dD][fF]".
// Characters with a meaning in a pattern are put in brackets to stand for themselves, and an empty
// extension or "*" lets every file through.
std::string case_insensitive_pattern(std::string_view extension) {
  if (extension.empty() || extension == "*") return "*";
  std::string out = "*.";
  for (char c : extension) {
    // The ctype functions are undefined for negative values other than EOF, which a plain char can
    // hold for non-ASCII bytes.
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

// Takes over the job that file_dialog allocated and frees it on return, so it may run only once
// per dialog. The answer is JSON text: a list of paths when `multiple` was asked for, a single
// string otherwise, and null when the user cancels.
void GtkShell::Impl::on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FileJob> job(static_cast<FileJob*>(data));
  std::string answer = "null";
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (job->multiple) {
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      json::Array paths;
      // Each name is copied into a string, since the list and its texts are freed right after the
      // loop.
      for (GSList* n = names; n; n = n->next) paths.emplace_back(std::string(static_cast<char*>(n->data)));
      g_slist_free_full(names, g_free);
      answer = json::to_string(json::Value::array(std::move(paths)));
    } else {
      GFreeString name{gtk_file_chooser_get_filename(chooser)};
      // GTK gives no name for a choice without a local path; the answer then stays null.
      if (name.p) answer = json_string(name.p);
    }
  }
  job->reply.ok(answer);
  // Gives up the reference from gtk_file_chooser_native_new. A native dialog is no widget, so
  // gtk_widget_destroy does not apply to it.
  g_object_unref(dialog);
}

// Returns as soon as the dialog is shown; the page's call stays open until on_file_response
// answers it. Saving rules out `directory` and `multiple`, whatever the options say.
void GtkShell::Impl::file_dialog(bool save, Call call) {
  const json::Value* opts = call.args.find("options");
  // Missing options, or options that are no object, become an empty object, so the lookups below
  // fall back to their defaults.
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
    // An existing folder is opened itself. Any other path is split: "/tmp/a.pdf" gives the folder
    // "/tmp" and the name "a.pdf". A bare "a.pdf" gives the folder ".", which is passed over so
    // that the chooser keeps its own starting folder.
    if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    } else {
      GFreeString folder{g_path_get_dirname(default_path.c_str())};
      GFreeString base{g_path_get_basename(default_path.c_str())};
      if (g_file_test(folder.p, G_FILE_TEST_IS_DIR) && std::string_view(folder.p) != ".") {
        gtk_file_chooser_set_current_folder(chooser, folder.p);
      }
      // GTK accepts a suggested name only when saving, where the file need not exist yet.
      if (save && base.p) gtk_file_chooser_set_current_name(chooser, base.p);
    }
  }

  if (const json::Value* filters = options.find("filters"); filters && filters->is_array()) {
    for (const auto& f : filters->as_array()) {
      // An entry without a list of extensions is skipped, and the other filters still apply.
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

  // The job belongs to the response handler from here on. It carries the reply and `multiple`,
  // because this function has returned by the time the user chooses.
  auto* job = new FileJob{this, std::move(call.reply), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Closing the box without a button gives a response that is neither YES nor OK, so "ask" and
// "confirm" then answer false. A "message" answers null however it was closed.
void GtkShell::Impl::on_box_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<BoxJob> job(static_cast<BoxJob*>(data));
  if (job->function == "message") job->reply.ok("null");
  else if (job->function == "ask") job->reply.ok(response == GTK_RESPONSE_YES ? "true" : "false");
  else job->reply.ok(response == GTK_RESPONSE_OK ? "true" : "false");
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void GtkShell::Impl::message_box(std::string_view function, Call call) {
  const json::Value& a = call.args;
  std::string kind = string_arg(a, "kind");
  // An absent or unknown kind falls back by function: information for "message", a question for
  // the other two.
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                        : kind == "info" || function == "message" ? GTK_MESSAGE_INFO
                                                                  : GTK_MESSAGE_QUESTION;
  // The text goes in through "%s" so that a percent sign in it is not read as a format. No stock
  // buttons are asked for, as the labels come from the arguments.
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
    // The default response is what Enter picks, so Enter means yes here.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(a, "cancelButtonLabel", "Annuleren").c_str(),
                          GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(a, "okButtonLabel", "OK").c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  // `function` is only a view of the caller's text, so the job keeps a copy that lasts until the
  // user answers.
  auto* job = new BoxJob{std::move(call.reply), std::string(function)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_box_response), job);
  gtk_widget_show(dialog);
}

// Each branch that moves `call` away also returns, so the last line still has it whole. An unknown
// function is answered with an error, which keeps the page from waiting on its call.
void GtkShell::dialog(std::string_view function, Call call) {
  if (function == "open") return impl_->file_dialog(false, std::move(call));
  if (function == "save") return impl_->file_dialog(true, std::move(call));
  if (function == "message" || function == "ask" || function == "confirm") {
    return impl_->message_box(function, std::move(call));
  }
  call.reply.err(command_not_found_text(call.command));
}

}  // namespace brevaan::shell::gtk
