// brevaan: the desktop program. Its only options are the test flags
// --vendor-url, --font-repository-url and --ca-file, which point the network
// services at a loopback server.
#include <cstdio>

#include "base/network_endpoints.h"
#include "main/desktop.h"
#include "main/setup.h"
#include "manifest/assets.h"

int main(int argc, char** argv) {
  return brevaan::guarded_main([&] {
    brevaan::NetworkEndpoints endpoints;
    for (int i = 1; i < argc; ++i) {
      if (brevaan::take_endpoint_flag("brevaan", argc, argv, i, endpoints)) continue;
      std::fprintf(stderr, "brevaan: unknown argument %s\n", argv[i]);
      return 2;
    }
    brevaan::set_network_endpoints(endpoints);
    return brevaan::run_desktop(argc, argv, brevaan::manifest::embedded_assets());
  });
}
