// Addresses of the network services. Empty fields mean the built-in vendor
// and font-repository addresses and the system's certificate store; the
// headless runner's test flags point them at a loopback server.
#pragma once

#include <string>

namespace brevaan {

struct NetworkEndpoints {
  std::string vendor_url;           // --vendor-url
  std::string font_repository_url;  // --font-repository-url
  std::string ca_file;              // --ca-file
};

// Set once at start, before the setup step; read by the network services.
void set_network_endpoints(NetworkEndpoints endpoints);
const NetworkEndpoints& network_endpoints();

}  // namespace brevaan
