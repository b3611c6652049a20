/*
 * Builds the script through which the page makes calls, and takes apart what the page sends. The
 * frame script keeps the pending calls and event handlers, and build puts one transport's `send`
 * into it; the number of a call leads its answer back to the right promise. On the host side,
 * parse_bridge_message reads one call, tag_listen_call puts the page's tag into a listener's
 * handler before the call goes on, and untag_handler splits the two again when an event has to
 * find its page.
 */
#include "shell/bridge.h"

namespace brevaan::shell {

namespace {

// Shared by both transports: the pending calls, the event handlers and the
// object itself. TRANSPORT is replaced by the transport's part, which defines
// send(id, cmd, args) and may start listening for events with deliver().
constexpr std::string_view kBridgeFrame = R"js((function () {
  'use strict';
  if (window.__brevaanBridge) return;
  var pending = new Map();
  var nextCall = 1;
  var handlers = new Map();
  var nextHandler = 1;
  function settle(id, ok, value) {
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(value);
  }
  function deliver(handler, event) {
    var fn = handlers.get(handler);
    if (!fn) return;
    try {
      fn(event);
    } catch (e) {
      setTimeout(function () { throw e; });
    }
  }
  function failureText(e) {
    return e && typeof e.message === 'string' ? e.message : String(e);
  }
/*TRANSPORT*/
  var bridge = {
    invoke: function (cmd, args) {
      return new Promise(function (resolve, reject) {
        var id = nextCall++;
        pending.set(id, { resolve: resolve, reject: reject });
        try {
          send(id, String(cmd), args === undefined ? {} : args);
        } catch (e) {
          pending.delete(id);
          reject(failureText(e));
        }
      });
    },
    answer: settle,
    event: deliver,
    registerHandler: function (fn) {
      var handler = nextHandler++;
      handlers.set(handler, fn);
      return handler;
    },
    unregisterHandler: function (handler) {
      handlers.delete(handler);
    },
  };
  Object.defineProperty(window, '__brevaanBridge', {
    value: Object.freeze(bridge),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)js";

// Sends the call as one JSON string, the form parse_bridge_message reads. The answer comes later
// through the bridge's `answer` under the same id. If JSON.stringify throws, as on circular
// arguments, the frame's `invoke` drops the pending call and rejects it.
constexpr std::string_view kWebKitPart = R"js(
  function send(id, cmd, args) {
    window.webkit.messageHandlers.brevaan.postMessage(JSON.stringify({ id: id, cmd: cmd, args: args }));
  }
)js";

// The token is taken from the page's address and kept in sessionStorage, so a later load without
// the query still finds it. Each load makes its own page id and sends it with both the calls and
// the event stream, which ties the two together. A reply with an `ok` member resolves even when
// its value is null, as in {"ok":null}; other replies reject with `err`. A failed status rejects
// with the response text, or with "HTTP 500" and the like when that is empty.
constexpr std::string_view kHttpPart = R"js(
  var token = '';
  try {
    token = new URLSearchParams(window.location.search).get('token') || '';
    if (token) window.sessionStorage.setItem('brevaan_token', token);
    else token = window.sessionStorage.getItem('brevaan_token') || '';
  } catch (e) {}
  var page = window.crypto && typeof window.crypto.randomUUID === 'function'
    ? window.crypto.randomUUID()
    : String(Math.random()).slice(2) + String(Date.now());
  function send(id, cmd, args) {
    fetch('/__ipc/' + encodeURIComponent(cmd), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Brevaan-Token': token, 'X-Brevaan-Page': page },
      body: JSON.stringify(args),
    }).then(function (response) {
      if (!response.ok) {
        return response.text().then(function (text) {
          settle(id, false, text || 'HTTP ' + response.status);
        });
      }
      return response.json().then(function (message) {
        if (message && Object.prototype.hasOwnProperty.call(message, 'ok')) settle(id, true, message.ok);
        else settle(id, false, message ? message.err : null);
      });
    }).catch(function (e) {
      settle(id, false, failureText(e));
    });
  }
  try {
    var events = new EventSource('/__bridge/events?token=' + encodeURIComponent(token) +
                                 '&page=' + encodeURIComponent(page));
    events.onmessage = function (message) {
      var data;
      try {
        data = JSON.parse(message.data);
      } catch (e) {
        return;
      }
      deliver(data.handler, data.event);
    };
  } catch (e) {}
)js";

// The frame must contain the marker: without it `find` gives npos and `replace` throws. Only its
// first occurrence is replaced.
std::string build(std::string_view part) {
  std::string text(kBridgeFrame);
  constexpr std::string_view marker = "/*TRANSPORT*/";
  text.replace(text.find(marker), marker.size(), part);
  return text;
}

}  // namespace

// Both scripts are built on the first call and live until the program ends, so the returned
// reference stays valid.
const std::string& transport_script(Transport transport) {
  static const std::string webkit = build(kWebKitPart);
  static const std::string http = build(kHttpPart);
  return transport == Transport::WebKit ? webkit : http;
}

// The id is read before the command so that later failures can still be answered: {"id":4} sets
// `id_readable` and then fails on `cmd`, while {"cmd":"x"} fails with it false.
Result<BridgeMessage> parse_bridge_message(std::string_view text, bool* id_readable) {
  if (id_readable) *id_readable = false;
  auto parsed = json::parse(text);
  if (!parsed) return Error{"invalid bridge message: " + parsed.error()};
  json::Value& root = *parsed;
  if (!root.is_object()) return Error{"invalid bridge message: expected an object"};
  BridgeMessage msg;
  if (const json::Value* id = root.find("id"); id && id->is_number()) {
    msg.id = *id;
    if (id_readable) *id_readable = true;
  } else {
    return Error{"invalid bridge message: expected a numeric `id`"};
  }
  const json::Value* cmd = root.find("cmd");
  if (!cmd || !cmd->is_string()) return Error{"invalid bridge message: expected a string `cmd`"};
  msg.cmd = cmd->as_string();
  const json::Value* args = root.find("args");
  // A null `args` counts as absent. Any other kind of value, a list for instance, is passed on as
  // it is.
  msg.args = args && !args->is_null() ? *args : json::Value::object({});
  return msg;
}

// Changes the call in place and leaves other commands alone. Handler 3 from page 7 becomes
// {"handler":3,"page":7}. It must run once per call, since a second run would wrap the tagged
// handler again.
void tag_listen_call(Call& call, const json::Value& page_tag) {
  if (call.command != "plugin:event|listen" || !call.args.is_object()) return;
  const json::Value* handler = call.args.find("handler");
  if (!handler) return;  // the shell answers the missing key itself
  // Built completely before it is set, because `handler` points into the arguments that `set`
  // changes.
  json::Value tagged = json::Value::object({});
  tagged.set("handler", *handler);
  tagged.set("page", page_tag);
  call.args.set("handler", std::move(tagged));
}

// Both members are looked up before either output is written, so a false result leaves `page_tag`
// and `handler` untouched.
bool untag_handler(const json::Value& tagged, json::Value& page_tag, json::Value& handler) {
  if (!tagged.is_object()) return false;
  const json::Value* h = tagged.find("handler");
  const json::Value* p = tagged.find("page");
  if (!h || !p) return false;
  handler = *h;
  page_tag = *p;
  return true;
}

}  // namespace brevaan::shell
