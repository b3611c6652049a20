// brevaan: the desktop program. It takes no command-line options.
#include "main/setup.h"
#include "manifest/assets.h"
#include "main/desktop.h"

int main(int argc, char** argv) {
  return brevaan::guarded_main(
      [&] { return brevaan::run_desktop(argc, argv, brevaan::manifest::embedded_assets()); });
}
