// One call through a command table, as the page sends it: the command's
// name and its argument object's JSON text in, the one answer out. Every
// command test that goes through a table (the program's own or one built for
// the test) sends its calls here.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "dispatch/app.h"

namespace brevaan::testing {

// One answer: ok with the result's JSON text, or the error value's JSON text.
struct CallAnswer {
  bool ok = false;
  std::string json;
};

// How a call reaches its table: `table.dispatch`, the program's
// `dispatch_command`, or the App's own routing (`through_app`).
using CallDispatch = std::function<bool(shell::App&, shell::Call&)>;

// Routes the call the way the shell does, through the dispatcher the App was
// given (and its answer to a throwing body or an unknown command).
bool through_app(shell::App& app, shell::Call& call);

// Sends `command` with `args_json` on `app` and waits for its answer,
// running `between` (a scripted backend's posted work, say) each 10 ms while
// it waits. Fails the test when the command is not in the table, when no
// answer comes within `limit` (only a hang reaches the default; a PDF export
// on a loaded machine starts the typesetting helper first) or when a second
// answer comes with the first.
CallAnswer send_call(shell::App& app, const CallDispatch& dispatch, const std::string& command,
                     const std::string& args_json, const std::function<void()>& between = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(120));

}  // namespace brevaan::testing
