/*
 * Hands out the embedded page scripts, one at a time as views or joined into one text that is
 * built once.
 */
#include "manifest/page_scripts.h"

#include "manifest/page_scripts.inc"  // generated from manifest/page_scripts/*.js

namespace brevaan::manifest {

std::string_view dialog_page_script() { return k_dialog_script; }
std::string_view opener_page_script() { return k_opener_script; }
std::string_view notification_page_script() { return k_notification_script; }

const std::string& page_scripts() {
  // Built on the first call only; the newlines keep a closing line comment in one script from
  // swallowing the next.
  static const std::string all = std::string(k_dialog_script) + "\n" +
                                 std::string(k_opener_script) + "\n" +
                                 std::string(k_notification_script);
  return all;
}

}  // namespace brevaan::manifest
