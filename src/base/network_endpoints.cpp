/*
 * Keeps one process-wide set of service addresses and fills such a set from command-line
 * arguments. The flag functions write into a struct the caller owns; nothing is shared until
 * set_network_endpoints() stores it. No lock guards it, so it must be set before other threads
 * read it.
 */
#include "base/network_endpoints.h"

#include <cstdio>
#include <cstdlib>

namespace brevaan {

namespace {
NetworkEndpoints& storage() {
  static NetworkEndpoints endpoints;
  return endpoints;
}
}  // namespace

void set_network_endpoints(NetworkEndpoints endpoints) { storage() = std::move(endpoints); }
const NetworkEndpoints& network_endpoints() { return storage(); }

bool take_flag(const char* program, int argc, char** argv, int& i, std::string_view name, std::string& into) {
  std::string_view a = argv[i];
  if (a == name) {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s: %s needs a value\n", program, argv[i]);
      std::exit(2);
    }
    // Moves the caller's index onto the value, so its loop doesn't read that as a flag.
    into = argv[++i];
    return true;
  }
  // "--ca-file=" is accepted and gives an empty value.
  if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
    into = std::string(a.substr(name.size() + 1));
    return true;
  }
  return false;
}

bool take_endpoint_flag(const char* program, int argc, char** argv, int& i, NetworkEndpoints& endpoints) {
  return take_flag(program, argc, argv, i, "--vendor-url", endpoints.vendor_url) ||
         take_flag(program, argc, argv, i, "--font-repository-url", endpoints.font_repository_url) ||
         take_flag(program, argc, argv, i, "--ca-file", endpoints.ca_file);
}

}  // namespace brevaan
