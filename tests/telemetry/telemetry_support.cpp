/*
 * Gives a test its own world and takes it down again: a fresh folder, the XDG folders inside it,
 * and an HTTPS server that both network endpoints point to.
 */
#include "telemetry/telemetry_support.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace brevaan::testing {

namespace fs = std::filesystem;

void LoopbackTest::SetUp() {
  // mkdtemp writes the unique name over the X's in place, hence a string of our own.
  std::string tmpl = (fs::temp_directory_path() / "brevaan-net-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  root_ = tmpl;
  // The log goes to this folder, never the user's.
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  server_ = std::make_unique<HttpsTestServer>(root_ / "pki");
  set_network_endpoints(NetworkEndpoints{server_->base_url(), server_->base_url(), server_->ca_file().string()});
}

void LoopbackTest::TearDown() {
  // The server goes before the folder that holds its pki files.
  server_.reset();
  set_network_endpoints(NetworkEndpoints{});
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void LoopbackTest::point_vendor_at(const std::string& url) {
  set_network_endpoints(NetworkEndpoints{url, url, server_->ca_file().string()});
}

void spit(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  write_file(p, bytes);
}

}  // namespace brevaan::testing
