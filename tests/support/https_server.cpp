/*
 * Builds a throwaway certificate chain with OpenSSL and serves HTTPS from it on a background
 * thread. Each GET or POST is recorded under a mutex, then answered by the test's current handler,
 * and a condition variable tells waiting tests about new requests. The same mutex and condition
 * variable let the destructor cut short an answer that is being held back.
 */
#include "support/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace brevaan::testing {

namespace {

EVP_PKEY* new_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("cannot make a test key");
  return key;
}

// The context ties the extension to its issuer and subject, which the key identifier values are
// computed from. X509_add_ext stores a copy, so the local extension is freed here.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("cannot make a certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// With a null `issuer` and `issuer_key` the certificate names and signs itself, as the CA does.
// The public key must be set before the extensions, because the "hash" identifier is computed from
// it, and signing comes last because the signature covers everything before it.
X509* new_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial, bool ca) {
  X509* cert = X509_new();
  // X.509 versions count from zero, so 2 means v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago until two days ahead, so a slightly differing clock does not reject it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 2);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* iss = issuer ? issuer : cert;
  if (ca) {
    add_ext(cert, iss, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert, iss, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert, iss, NID_subject_key_identifier, "hash");
  } else {
    add_ext(cert, iss, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert, iss, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_ext(cert, iss, NID_ext_key_usage, "serverAuth");
    // Copies the subject key identifier of the issuer, so the CA must already carry one.
    add_ext(cert, iss, NID_authority_key_identifier, "keyid");
  }
  if (!X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256())) throw std::runtime_error("cannot sign");
  return cert;
}

void write_pem(const std::filesystem::path& p, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(p.c_str(), "w");
  if (!f) throw std::runtime_error("cannot write " + p.string());
  if (cert) PEM_write_X509(f, cert);
  if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

}  // namespace

// The CA comes first because its name, key identifier and private key go into the server
// certificate. The CA's private key is never written to disk; only the server's is.
TestPki make_test_pki(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  EVP_PKEY* ca_key = new_key();
  X509* ca = new_cert(ca_key, "Brevaan Test CA", nullptr, nullptr, 1, true);
  EVP_PKEY* key = new_key();
  X509* cert = new_cert(key, "127.0.0.1", ca, ca_key, 2, false);
  TestPki pki{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  write_pem(pki.ca_file, ca, nullptr);
  write_pem(pki.cert_file, cert, nullptr);
  write_pem(pki.key_file, nullptr, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  X509_free(ca);
  EVP_PKEY_free(ca_key);
  return pki;
}

// Shared by the test's thread and the server's threads: `mu` guards `requests`, `handler` and
// `stopping`, and `cv` signals changes to the first and last. The starting handler answers 200
// with an empty body.
struct HttpsTestServer::Impl {
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  mutable std::mutex mu;
  std::condition_variable cv;
  std::vector<RecordedRequest> requests;
  Handler handler = [](const RecordedRequest&) { return CannedResponse{}; };
  bool stopping = false;
};

HttpsTestServer::HttpsTestServer(const std::filesystem::path& dir) : impl_(std::make_unique<Impl>()) {
  pki_ = make_test_pki(dir);
  impl_->server = std::make_unique<httplib::SSLServer>(pki_.cert_file.c_str(), pki_.key_file.c_str());
  if (!impl_->server->is_valid()) throw std::runtime_error("the test HTTPS server did not start");
  Impl* impl = impl_.get();
  auto serve = [impl](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& [k, v] : req.headers) {
      std::string name = k;
      // Lower case makes lookups independent of the client's spelling; when a header repeats, the
      // last value stays.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[name] = v;
    }
    r.body = req.body;
    // The handler is copied under the lock and called outside it, so a slow handler blocks no
    // other request and may itself call requests() or set_handler().
    Handler h;
    {
      std::lock_guard lock(impl->mu);
      impl->requests.push_back(r);
      h = impl->handler;
    }
    impl->cv.notify_all();
    CannedResponse c = h(r);
    if (c.delay.count() > 0) {
      std::unique_lock lock(impl->mu);
      // The wait releases the mutex, so other requests are still recorded meanwhile, and it ends
      // early once `stopping` is set.
      impl->cv.wait_for(lock, c.delay, [impl] { return impl->stopping; });
    }
    res.status = c.status;
    for (const auto& [k, v] : c.headers) res.set_header(k, v);
    res.set_content(c.body, c.content_type.c_str());
  };
  impl_->server->Get(".*", serve);
  impl_->server->Post(".*", serve);
  // Binding before the thread starts makes the port known by the time the constructor returns.
  port_ = impl_->server->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test HTTPS server found no port");
  impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  // Looks every 2 ms, at most 500 times, so about a second.
  for (int i = 0; i < 500 && !impl_->server->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// `stopping` is set before the server stops, or the join would wait out the delay of a held
// answer. The join must finish before Impl goes, since the thread uses it through a raw pointer.
HttpsTestServer::~HttpsTestServer() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void HttpsTestServer::set_handler(Handler h) {
  std::lock_guard lock(impl_->mu);
  impl_->handler = std::move(h);
}

std::string HttpsTestServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

// Counts all requests since the server started, so a test waiting for one more asks for the
// earlier number plus one.
bool HttpsTestServer::wait_for_requests(std::size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, limit, [&] { return impl_->requests.size() >= n; });
}

int closed_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname then reads back which one.
  a.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

}  // namespace brevaan::testing
