// The page scripts of the dialog, opener and notification services. The shell
// installs them on every page load of the main window, after its transport
// script (which defines window.__brevaanBridge) and before the web
// application's own script.
#pragma once

#include <string>
#include <string_view>

namespace brevaan::manifest {

std::string_view dialog_page_script();        // window.alert, window.confirm
std::string_view opener_page_script();        // link clicks to plugin:opener|open_url
std::string_view notification_page_script();  // window.Notification

// The three scripts in install order, joined into one text.
const std::string& page_scripts();

}  // namespace brevaan::manifest
