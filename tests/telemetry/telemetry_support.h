// Shared by the telemetry tests: a temporary folder, a loopback HTTPS server
// with its test CA, and the network endpoints pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/network_endpoints.h"
#include "support/files.h"
#include "support/https_server.h"

namespace brevaan::testing {

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path root() const { return root_; }
  HttpsTestServer& server() { return *server_; }
  // Points the vendor address at `url` (the test CA stays trusted).
  void point_vendor_at(const std::string& url);

 private:
  std::filesystem::path root_;
  std::unique_ptr<HttpsTestServer> server_;
};

void spit(const std::filesystem::path& p, const std::string& bytes);

}  // namespace brevaan::testing
