// What both window backends share about the page side of the bridge: the
// transport script that defines window.__brevaanBridge, the form of one call
// message, the tagging of event listeners with the page that made them, and
// the capability check over the manifest's access table.
#pragma once

#include <string>
#include <string_view>

#include "dispatch/app.h"
#include "records/json.h"
#include "records/result.h"

namespace brevaan::shell {

enum class Transport {
  WebKit,  // window.webkit.messageHandlers.brevaan, answers evaluated in the page
  Http,    // POST /__ipc/<command>, events from /__bridge/events
};

// The script that defines window.__brevaanBridge for the transport. It runs
// before every other script of the page.
const std::string& transport_script(Transport transport);

// One call message of the WebKit transport: {"id": <number>, "cmd": "<name>",
// "args": {…}}. `args` is an empty object when absent.
struct BridgeMessage {
  json::Value id;
  std::string cmd;
  json::Value args;
};
// Fails when the text is no JSON object; `id_readable` tells the caller
// whether the failure can still be answered (the id was a number).
Result<BridgeMessage> parse_bridge_message(std::string_view text, bool* id_readable = nullptr);

// A listener made by "plugin:event|listen" keeps the page it came from, so an
// event is never handed to a later page (whose handler numbers start over).
// The tag replaces the call's `handler` with {"handler": <handler>, "page": <tag>}.
void tag_listen_call(Call& call, const json::Value& page_tag);
// Splits a tagged handler; false for a handler that carries no tag.
bool untag_handler(const json::Value& tagged, json::Value& page_tag, json::Value& handler);

}  // namespace brevaan::shell
