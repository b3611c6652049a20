// A loopback HTTPS server for the tests of the network services: a test CA
// and a server certificate for 127.0.0.1 made by OpenSSL inside the test, and
// cpp-httplib serving whatever the test's handler answers. Every request is
// recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brevaan::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct CannedResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers = {};
  // Holds the answer back this long (a stalled server).
  std::chrono::milliseconds delay{0};
};

// The test CA and the server's key and certificate, as PEM files in `dir`.
struct TestPki {
  std::filesystem::path ca_file;
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};
// Makes a new CA and a certificate for 127.0.0.1 / localhost signed by it.
TestPki make_test_pki(const std::filesystem::path& dir);

class HttpsTestServer {
 public:
  using Handler = std::function<CannedResponse(const RecordedRequest&)>;

  // Starts on a free loopback port; the PEM files go to `dir`.
  explicit HttpsTestServer(const std::filesystem::path& dir);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  void set_handler(Handler h);
  // "https://127.0.0.1:PORT"
  std::string base_url() const;
  int port() const { return port_; }
  const std::filesystem::path& ca_file() const { return pki_.ca_file; }

  std::vector<RecordedRequest> requests() const;
  // Waits until at least n requests have arrived (false after `limit`).
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds limit);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  TestPki pki_;
  int port_ = 0;
};

// A loopback port on which nothing listens (bound, then closed).
int closed_loopback_port();

}  // namespace brevaan::testing
