/*
 * Keeps one process-wide set of endpoints, which the setter replaces whole and the getter returns
 * by reference.
 */
#include "main/network_endpoints.h"

namespace brevaan {

namespace {
NetworkEndpoints& storage() {
  static NetworkEndpoints endpoints;
  return endpoints;
}
}  // namespace

void set_network_endpoints(NetworkEndpoints endpoints) { storage() = std::move(endpoints); }
const NetworkEndpoints& network_endpoints() { return storage(); }

}  // namespace brevaan
