// Addresses of the network services. Empty fields mean the built-in vendor
// and font-repository addresses and the system's certificate store; the
// headless runner's test flags point them at a loopback server.
#pragma once

#include <string>
#include <string_view>

namespace brevaan {

struct NetworkEndpoints {
  std::string vendor_url;           // --vendor-url
  std::string font_repository_url;  // --font-repository-url
  std::string ca_file;              // --ca-file
};

// Set once at start, before the setup step; read by the network services.
void set_network_endpoints(NetworkEndpoints endpoints);
const NetworkEndpoints& network_endpoints();

// Command-line flags of the programs: "--name value" or "--name=value".
// Takes argv[i] (and its value) into `into` when it is the flag `name`; a
// flag without its value ends the program with exit code 2.
bool take_flag(const char* program, int argc, char** argv, int& i, std::string_view name, std::string& into);
// Takes one of --vendor-url, --font-repository-url and --ca-file.
bool take_endpoint_flag(const char* program, int argc, char** argv, int& i, NetworkEndpoints& endpoints);

}  // namespace brevaan
