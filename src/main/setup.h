// Start-up of the program, shared by the desktop program, the devserver and
// the headless runner.
//
// main() of each program, in this order:
//   1. the application identity (desktop only; a failure is ignored);
//   2. the shell with its registrations: menu builder, menu-event handler,
//      setup step (setup_app), window-event handler (handle_window_event),
//      command dispatcher (wire_app sets the dispatcher and the capability
//      check); then the dialog, notification and opener services;
//   3. the application context, built on run_on_context_thread();
//   4. the event loop, which creates the window "main" and then runs
//      setup_app() once before it serves any call.
// A fatal error that leaves main ends the process with exit code 101
// (guarded_main).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/app.h"
#include "records/result.h"
#include "telemetry/telemetry.h"

namespace brevaan {

inline constexpr int kFatalExitCode = 101;

// The setup step: the log, the database state (with or without an open
// connection), the telemetry state and its sending threads, and the crash
// hook. Always succeeds.
Status setup_app(shell::App& app);

// Starts the telemetry threads (the first send 5 s later, then one every
// 300 s) once an administration is open: at start when there is one, else
// when onboarding has opened it. Before that nothing leaves the machine.
// The threads end with the app.
void start_network_services(shell::App& app);

// Gives the app its command dispatcher and the capability check of the
// window "main" for shell-service calls.
void wire_app(shell::App& app);

// The dispatcher: the program's command table.
bool dispatch_command(shell::App& app, shell::Call& call);

// The program's commands as JSON, sorted by name:
// [{"name":"...","mode":"sync"|"async","keys":["..."]}, …]
std::string command_list_json();

// Runs `body`; an exception escaping it is reported on standard error and
// becomes exit code 101.
int guarded_main(const std::function<int()>& body);

// Runs `build` on a thread of its own with an 8 MiB stack and waits for it.
// When the thread cannot be started, or `build` throws, a line goes to
// standard error and the result is false (the caller exits with 101).
bool run_on_context_thread(const std::function<void()>& build);

// Window events, on the main thread. For a close request of a window: the
// window is hidden at once and a detached thread sends the last telemetry
// batch and asks the shell to exit with 0; the result true tells the backend
// to cancel the close. Every other event is ignored (false).
enum class WindowEvent { CloseRequested, Other };
bool handle_window_event(shell::App& app, std::string_view window, WindowEvent event);

// The detached close thread's work: the closing telemetry batch (when the
// network services run, so never before onboarding), waited for at most
// kClosingSendBound, then exit code 0.
inline constexpr std::chrono::milliseconds kClosingSendBound{3500};
void final_flush_and_exit(shell::App& app);
// Lets a test process walk the close road more than once.
void reset_close_road_for_tests();
// The closing batch's sender instead of the vendor's (nothing: the vendor's again).
void set_closing_sender_for_tests(std::optional<TelemetrySender> sender);

}  // namespace brevaan
