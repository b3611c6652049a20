// The page in the web view: its assets from the brevaan:// scheme, the calls it
// sends through the script message handler, their answers and events, and
// where it may navigate.
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <string>
#include <utility>

#include "manifest/capability.h"
#include "shell/bridge.h"
#include "shell/gtk/shell_impl.h"

namespace brevaan::shell::gtk {

// Serves both as the path lookup for assets and as the test whether an address belongs to the
// application. The comparison is case-sensitive. An address that ends after the origin gives "/",
// and "?x=1" straight after it gives "/?x=1".
std::optional<std::string> app_scheme_path(std::string_view uri) {
  if (uri.substr(0, kAppOrigin.size()) != kAppOrigin) return std::nullopt;
  std::string_view rest = uri.substr(kAppOrigin.size());
  if (rest.empty()) return std::string("/");
  if (rest[0] == '/') return std::string(rest);
  if (rest[0] == '?' || rest[0] == '#') return "/" + std::string(rest);
  return std::nullopt;  // "brevaan://application/…" and the like
}

// Nothing waits for the result: an error in the script is not reported, and without a view the
// script is dropped.
void GtkShell::Impl::run_script(const std::string& script) {
  if (!view) return;
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// The arguments are put into the script as they stand, so each must already be valid JSON text; a
// raw string would break the call or run as code.
void GtkShell::Impl::run_call_script(std::string_view function, std::initializer_list<std::string_view> args) {
  // The buffer is kept between calls for its capacity. It is cleared before the arguments are
  // copied, so none of them may point into it.
  std::string& s = script_buffer;
  s.clear();
  // Three characters for "(" and ");", and one per argument for the commas. Three arguments need
  // only two commas, so the sum is one more than needed and the string does not grow while it is
  // filled.
  size_t size = function.size() + args.size() + 3;
  for (std::string_view a : args) size += a.size();
  s.reserve(size);
  s += function;
  s += '(';
  bool first = true;
  for (std::string_view a : args) {
    if (!first) s += ',';
    first = false;
    s += a;
  }
  s += ");";
  run_script(s);
}

// Every path through here finishes the request exactly once; a request left unfinished would keep
// the page waiting.
void GtkShell::Impl::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto path = app_scheme_path(uri ? uri : "");
  if (!path || !impl->options.manifest || !impl->options.manifest->assets) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  manifest::AssetResponse asset = manifest::serve_asset(*impl->options.manifest->assets, *path);
  // The unpacked body goes to the stream as it is (no second copy) and is
  // freed as soon as the web view has read it.
  auto* body = new std::string(std::move(asset.body));
  const gint64 length = static_cast<gint64>(body->size());
  // The bytes point into the string, so it has to live on the heap. The free function receives the
  // string object, not its characters.
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(asset.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : asset.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only our own references. The response holds the stream and the stream holds the
  // bytes, so the body lives until the last of them is released.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void GtkShell::Impl::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return;
  GFreeString text{jsc_value_to_string(value)};
  // Until setup_finished has run, calls are queued with the generation of the page that sent them,
  // so that those of a page replaced meanwhile can be left out.
  if (!impl->set_up) {
    impl->waiting_messages.emplace_back(impl->generation, text.p ? text.p : "");
    return;
  }
  impl->handle_message(text.p ? text.p : "");
}

// Goes by the view's address at the moment of the call, not by anything the message says. No view
// or no address counts as not local.
bool GtkShell::Impl::page_is_local() const {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri && app_scheme_path(uri).has_value();
}

void GtkShell::Impl::handle_message(std::string_view text) {
  bool id_readable = false;
  auto message = parse_bridge_message(text, &id_readable);
  // Taken now, because the page may have been replaced by the time the answer comes.
  const uint64_t gen = generation;
  if (!message) {
    // A malformed message with a readable id still gets an error, so the page's call does not stay
    // open. Without an id there is no call to answer.
    if (id_readable) {
      auto root = json::parse(text);
      const json::Value* id = root ? root->find("id") : nullptr;
      if (id) answer(gen, json::to_string(*id), false, json_string(message.error()));
    }
    return;
  }
  if (!app()) return;
  Call call;
  call.window = "main";
  call.origin = page_is_local() ? Origin::Local : Origin::Remote;
  call.command = std::move(message->cmd);
  call.args = std::move(message->args);
  tag_listen_call(call, json::Value(gen));
  std::string id_json = json::to_string(message->id);
  GtkShell* shell = self;
  // The reply may be used on any thread, so it holds copies and hands the work to the main thread.
  // It also holds the plain shell pointer: the shell must outlive every open call.
  call.reply = Reply([shell, gen, id_json = std::move(id_json)](bool ok, std::string value) {
    shell->post_to_main([shell, gen, id_json, ok, value = std::move(value)] {
      shell->impl_->answer(gen, id_json, ok, value);
    });
  });
  app()->handle_call(std::move(call));
}

// Main thread only. If page 3 asked and page 4 is now loaded, the answer is dropped, since its id
// could match a call of the new page.
void GtkShell::Impl::answer(uint64_t gen, std::string_view id_json, bool ok, std::string_view value_json) {
  if (gen != generation) return;  // the page that asked is gone
  run_call_script("window.__brevaanBridge.answer", {id_json, ok ? "true" : "false", value_json});
  // A large answer passes through several strings that are freed afterwards. While a trim is
  // already pending, trim_soon adds no second one.
  if (value_json.size() >= kTrimAfterAnswer) trim_soon(1000);
}

void GtkShell::Impl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    // The commit is the point where the new document replaces the old one, on a reload too. From
    // here on, answers, events and queued calls with the earlier number count as stale.
    ++impl->generation;
    if (impl->app()) impl->app()->drop_listeners("main");
  } else if (event == WEBKIT_LOAD_FINISHED) {
    if (impl->options.on_page_loaded) impl->options.on_page_loaded();
    // By then the start's reads and the first screen's calls are done.
    impl->trim_soon(4000);
  }
}

// TRUE means the decision was made here; FALSE leaves it to WebKit. Responses have to leave first,
// because the cast below holds only for navigations and new windows.
gboolean GtkShell::Impl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = request ? webkit_uri_request_get_uri(request) : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    if (app_scheme_path(uri) || uri == "about:blank" || uri == "about:srcdoc") {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // A followed link to a web, mail or telephone address goes to the
    // desktop's default program; the window stays on the application.
    std::string lower;
    for (char c : uri.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool external = lower.rfind("mailto:", 0) == 0 || lower.rfind("tel:", 0) == 0 ||
                    lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    // The user gesture is required so that a script or a redirect cannot start a desktop program
    // by itself. After the launch the navigation is still ignored below.
    if (external && webkit_navigation_action_is_user_gesture(action) && impl->options.manifest &&
        manifest::url_in_opener_scope(impl->options.manifest->access, uri)) {
      impl->launch_uri(uri, [](Status) {});
    }
  }
  // Other schemes (dropped files, file:, javascript:) and new windows: nothing.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The generation is read from the tagged handler here but compared only in the posted job: the
// number changes on the main thread, and the page may be replaced while the job waits. A handler
// without a valid tag is dropped.
void GtkShell::deliver_event(std::string_view window, const json::Value& handler, std::string message_json) {
  if (window != "main") return;
  json::Value page, own_handler;
  if (!untag_handler(handler, page, own_handler) || page.kind() != json::Kind::UInt) return;
  const uint64_t gen = page.as_uint();
  post_to_main([this, gen, handler_json = json::to_string(own_handler), message_json = std::move(message_json)] {
    if (gen == impl_->generation) impl_->run_call_script("window.__brevaanBridge.event", {handler_json, message_json});
  });
}

}  // namespace brevaan::shell::gtk
