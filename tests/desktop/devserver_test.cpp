// brevaan-devserver over real loopback HTTP: the address line, the token,
// Host and Origin checks, command round trips, events as server-sent events,
// the test hooks, the page policy header, and the limits that hold against
// hostile clients.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "main/setup.h"
#include "manifest/assets.h"
#include "process_support.h"
#include "records/json.h"
#include "shell/http/http_bridge.h"
#include "support/patience.h"

namespace brevaan::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The command name as a path segment, as the page's transport writes it.
std::string percent_encoded(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

struct Server {
  TempHome home;
  std::unique_ptr<Child> child;
  std::string address;
  int port = 0;
  std::string token;

  explicit Server(std::vector<std::string> extra = {}, const std::map<std::string, std::string>& more_env = {}) {
    std::vector<std::string> argv{binary("brevaan-devserver").string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::map<std::string, std::string> env = home.env();
    for (const auto& [k, v] : more_env) env[k] = v;
    child = std::make_unique<Child>(argv, env);
    address = child->read_line(std::chrono::seconds(60)).value_or("");
    std::smatch m;
    static const std::regex form(R"(^http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})$)");
    if (std::regex_match(address, m, form)) {
      port = std::stoi(m[1]);
      token = m[2];
    }
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    return c;
  }

  // POST /__ipc/<cmd>; the parsed answer object, or the status when not 200.
  json::Value call(const std::string& cmd, const std::string& args = "{}",
                   httplib::Headers headers = {}) const {
    if (!headers.count("X-Brevaan-Token")) headers.emplace("X-Brevaan-Token", token);
    auto res = client().Post(("/__ipc/" + percent_encoded(cmd)).c_str(), headers, args,
                             "application/json");
    if (!res) return json::Value("no answer");
    if (res->status != 200) return json::Value(static_cast<int64_t>(res->status));
    auto v = json::parse(res->body);
    return v ? *v : json::Value("bad body: " + res->body);
  }

  httplib::Result post(const std::string& path, const std::string& body) const {
    return client().Post(path.c_str(), httplib::Headers{{"X-Brevaan-Token", token}}, body, "application/json");
  }
};

json::Value ok(const std::string& json_text) {
  json::Value v = json::Value::object({});
  v.set("ok", json::parse(json_text).value());
  return v;
}
json::Value err(const std::string& text) {
  json::Value v = json::Value::object({});
  v.set("err", json::Value(text));
  return v;
}

class Devserver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new Server(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(server_->port, 0) << "first line: " << server_->address; }
  static Server* server_;
};
Server* Devserver::server_ = nullptr;

TEST_F(Devserver, CommandsNeedTheToken) {
  const Server& s = *server_;
  EXPECT_EQ(s.call("check_onboarding"), ok("null"));
  EXPECT_EQ(s.call("check_onboarding", "{}", {{"X-Brevaan-Token", ""}}), json::Value(int64_t{403}));
  EXPECT_EQ(s.call("check_onboarding", "{}", {{"X-Brevaan-Token", s.token + "0"}}), json::Value(int64_t{403}));
  std::string wrong = s.token;
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  EXPECT_EQ(s.call("check_onboarding", "{}", {{"X-Brevaan-Token", wrong}}), json::Value(int64_t{403}));
  // The hooks and the event stream are guarded alike.
  auto c = s.client();
  EXPECT_EQ(c.Get("/__test/record")->status, 403);
  EXPECT_EQ(c.Post("/__test/menu", R"({"id":"refresh"})", "application/json")->status, 403);
  EXPECT_EQ(c.Get("/__bridge/events?token=nope")->status, 403);
  EXPECT_EQ(c.Get(("/__test/record?token=" + s.token).c_str())->status, 200);
}

TEST_F(Devserver, HostAndOriginMustBeThisServer) {
  const Server& s = *server_;
  const std::string port = std::to_string(s.port);
  struct Case {
    const char* header;
    std::string value;
    int status;
  };
  const Case cases[] = {
      {"Host", "127.0.0.1:" + port, 200},
      {"Host", "localhost:" + port, 200},
      {"Host", "evil.example:" + port, 403},
      {"Host", "127.0.0.1", 403},
      {"Host", "127.0.0.1:1", 403},
      {"Host", "192.168.1.10:" + port, 403},
      {"Origin", "http://127.0.0.1:" + port, 200},
      {"Origin", "http://localhost:" + port, 200},
      {"Origin", "http://evil.example", 403},
      {"Origin", "https://127.0.0.1:" + port, 403},
      {"Origin", "null", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + ": " + c.value);
    auto cli = s.client();
    // Pages are refused as well as commands.
    auto page = cli.Get("/", httplib::Headers{{c.header, c.value}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, c.status);
    auto call = s.call("check_onboarding", "{}", {{c.header, c.value}});
    if (c.status == 200) EXPECT_EQ(call, ok("null"));
    else EXPECT_EQ(call, json::Value(int64_t{403}));
  }
}

TEST_F(Devserver, CallsAreAnsweredLikeTheCoreAnswersThem) {
  const Server& s = *server_;
  EXPECT_EQ(s.call("no_such_command"), err("command no_such_command not found"));
  EXPECT_EQ(s.call("plugin:window|close"), err("Command plugin:window|close not allowed by ACL"));
  EXPECT_EQ(s.call("plugin:opener|open_url", R"({"url":"file:///etc/passwd"})"),
            err("Not allowed to open url file:///etc/passwd"));
  // An empty body is an empty argument object; a broken one is refused.
  auto res = s.client().Post("/__ipc/check_onboarding", httplib::Headers{{"X-Brevaan-Token", s.token}}, "",
                             "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, R"({"ok":null})");
  auto bad = s.client().Post("/__ipc/check_onboarding", httplib::Headers{{"X-Brevaan-Token", s.token}}, "{",
                             "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_THAT(bad->body, StartsWith(R"({"err":"invalid JSON body: )"));
}

TEST_F(Devserver, PagesCarryThePolicyAndTheShellScript) {
  auto c = server_->client();
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_THAT(page->get_header_value("Content-Type"), StartsWith("text/html"));
  std::string csp = page->get_header_value("Content-Security-Policy");
  EXPECT_THAT(csp, HasSubstr("default-src 'self'"));
  EXPECT_THAT(csp, HasSubstr("'sha256-"));
  // The shell's script comes before every script of the page.
  auto head = page->body.find("<head>");
  ASSERT_NE(head, std::string::npos);
  EXPECT_EQ(page->body.find("<script"), page->body.find("<script src=\"/__shell/init.js\"></script>"));
  EXPECT_GT(page->body.find("<script"), head);

  // An unknown path is the entry page; a script is not a page.
  EXPECT_FALSE(c.Get("/facturen/42")->get_header_value("Content-Security-Policy").empty());
  auto init = c.Get("/__shell/init.js");
  ASSERT_TRUE(init);
  EXPECT_THAT(init->get_header_value("Content-Type"), StartsWith("text/javascript"));
  EXPECT_TRUE(init->get_header_value("Content-Security-Policy").empty());
  EXPECT_THAT(init->body, HasSubstr("__brevaanBridge"));
  EXPECT_THAT(init->body, HasSubstr("window.Notification"));
}

// A browser that takes brotli gets the files in the form the build stored
// them; pages (which get the shell's script) and command answers go out as
// they are, whatever the browser accepts.
TEST_F(Devserver, FilesComeInTheirStoredFormAndAnswersUncompressed) {
  const Server& s = *server_;
  auto c = s.client();
  c.set_decompress(false);
  const httplib::Headers chromium{{"Accept-Encoding", "gzip, deflate, br, zstd"}};
  auto page = c.Get("/", chromium);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Encoding"), "");
  EXPECT_THAT(page->body, HasSubstr("/__shell/init.js"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page->body, m, std::regex(R"re(src="(/assets/[^"]+\.js)")re")));
  const std::string script = m[1];

  auto plain = c.Get(script.c_str());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->get_header_value("Content-Encoding"), "");
  for (const char* accepts : {"gzip, deflate, br, zstd", "br;q=1.0", "br"}) {
    SCOPED_TRACE(accepts);
    auto packed = c.Get(script.c_str(), httplib::Headers{{"Accept-Encoding", accepts}});
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->status, 200);
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "br");
    EXPECT_THAT(packed->get_header_value("Content-Type"), StartsWith("text/javascript"));
    auto unpacked = manifest::brotli_decompress(reinterpret_cast<const unsigned char*>(packed->body.data()),
                                                packed->body.size());
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(*unpacked, plain->body);
  }
  auto refused = c.Get(script.c_str(), httplib::Headers{{"Accept-Encoding", "gzip, br;q=0"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(refused->body, plain->body);

  auto answer = c.Post("/__ipc/check_onboarding", httplib::Headers{{"X-Brevaan-Token", s.token}, *chromium.begin()},
                       "{}", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(answer->body, R"({"ok":null})");
}

// Reads one event stream on a thread of its own until stopped.
class EventStream {
 public:
  EventStream(const Server& s, std::string page) : client_(s.client()) {
    thread_ = std::thread([this, &s, page] {
      client_.Get(("/__bridge/events?token=" + s.token + "&page=" + page).c_str(),
            [this](const char* data, size_t n) {
              std::lock_guard lock(mu_);
              text_.append(data, n);
              cv_.notify_all();
              return !stop_.load();
            });
    });
  }
  ~EventStream() {
    stop_ = true;
    client_.stop();
    thread_.join();
  }
  bool wait_for(const std::string& needle, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return text_.find(needle) != std::string::npos; });
  }
  std::string text() {
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  httplib::Client client_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(Devserver, MenuHookSendsEventsToTheListeningPageOnly) {
  const Server& s = *server_;
  EventStream page_a(s, "page-a");
  EventStream page_b(s, "page-b");
  ASSERT_TRUE(page_a.wait_for(": connected"));
  ASSERT_TRUE(page_b.wait_for(": connected"));
  auto listen = s.call("plugin:event|listen", R"({"event":"menu:navigate","target":{"kind":"Any"},"handler":5})",
                       {{"X-Brevaan-Page", "page-a"}});
  ASSERT_TRUE(listen.find("ok") && listen.find("ok")->is_integer()) << json::to_string(listen);
  // Without the prefix, as the hook is documented, and with it.
  auto fired = s.post("/__test/menu", R"({"id":"nav_dashboard"})");
  ASSERT_TRUE(fired);
  EXPECT_EQ(fired->status, 200);
  ASSERT_EQ(s.post("/__test/menu", R"({"id":"menu_settings"})")->status, 200);
  std::string id = json::to_string(*listen.find("ok"));
  EXPECT_TRUE(page_a.wait_for(R"(data: {"handler":5,"event":{"event":"menu:navigate","id":)" + id +
                              R"(,"payload":"dashboard"}})"))
      << page_a.text();
  EXPECT_TRUE(page_a.wait_for(R"("payload":"settings"}})")) << page_a.text();
  EXPECT_EQ(page_b.text().find("data:"), std::string::npos);

  // After unlisten the page gets nothing more.
  ASSERT_EQ(s.call("plugin:event|unlisten", R"({"event":"menu:navigate","eventId":)" + id + "}",
                   {{"X-Brevaan-Page", "page-a"}}),
            ok("null"));
  ASSERT_EQ(s.post("/__test/menu", R"({"id":"nav_reports"})")->status, 200);
  ASSERT_EQ(s.post("/__test/menu", R"({"id":"bogus"})")->status, 200);
  EXPECT_EQ(s.post("/__test/menu", R"({"item":"x"})")->status, 400);

  std::string log = s.home.log_text();
  EXPECT_THAT(log, HasSubstr("[INFO] Menu event received: menu_nav_dashboard\n"));
  EXPECT_THAT(log, HasSubstr("[INFO] Emitting menu:navigate event with payload: dashboard\n"));
  EXPECT_THAT(log, HasSubstr("[WARN] Unhandled menu event: menu_bogus\n"));
  EXPECT_EQ(page_a.text().find("reports"), std::string::npos);
}

TEST_F(Devserver, EventsWaitForAPageThatHasNotConnectedYet) {
  const Server& s = *server_;
  auto listen = s.call("plugin:event|listen", R"({"event":"menu:refresh","target":{"kind":"Any"},"handler":1})",
                       {{"X-Brevaan-Page", "late"}});
  ASSERT_TRUE(listen.find("ok")) << json::to_string(listen);
  ASSERT_EQ(s.post("/__test/menu", R"({"id":"refresh"})")->status, 200);
  EventStream late(s, "late");
  EXPECT_TRUE(late.wait_for(R"("event":"menu:refresh")")) << late.text();
}

TEST_F(Devserver, DialogHooksAnswerAndTheRecordListsWhatWasShown) {
  const Server& s = *server_;
  ASSERT_EQ(s.post("/__test/dialog", R"({"open":"/home/u/bon.pdf"})")->status, 200);
  ASSERT_EQ(s.post("/__test/dialog", R"({"ask":true})")->status, 200);
  ASSERT_EQ(s.post("/__test/dialog", R"({"save":"/home/u/f.pdf"})")->status, 200);
  EXPECT_EQ(s.post("/__test/dialog", R"({"delete":true})")->status, 400);

  // Each dialog takes the first answer queued for its kind.
  EXPECT_EQ(s.call("plugin:dialog|ask", R"({"message":"Bedrijf verwijderen?","title":"Bevestigen","kind":"warning"})"),
            ok("true"));
  EXPECT_EQ(s.call("plugin:dialog|ask", R"({"message":"Nog een keer?"})"), ok("false"));
  EXPECT_EQ(s.call("plugin:dialog|open", R"({"options":{"filters":[{"name":"PDF","extensions":["pdf"]}]}})"),
            ok(R"("/home/u/bon.pdf")"));
  EXPECT_EQ(s.call("plugin:dialog|open", R"({"options":{"directory":true}})"), ok("null"));
  EXPECT_EQ(s.call("plugin:dialog|save", R"({"options":{"defaultPath":"f.pdf"}})"), ok(R"("/home/u/f.pdf")"));
  EXPECT_EQ(s.call("plugin:dialog|message", R"({"message":"Opgeslagen"})"), ok("null"));
  EXPECT_EQ(s.call("plugin:notification|notify", R"({"options":{"title":"Factuur vervalt","body":"F-1"}})"),
            ok("null"));
  EXPECT_EQ(s.call("plugin:notification|is_permission_granted"), ok("true"));
  EXPECT_EQ(s.call("plugin:opener|open_url", R"({"url":"mailto:a@b.nl"})"), ok("null"));

  auto res = s.client().Get(("/__test/record?token=" + s.token).c_str());
  ASSERT_TRUE(res);
  auto record = json::parse(res->body);
  ASSERT_TRUE(record) << res->body;
  auto list = [&](const char* key) { return json::to_string(*record->find(key)); };
  EXPECT_THAT(list("questions"), HasSubstr(R"({"answer":true,"args":{"kind":"warning","message":"Bedrijf verwijderen?")"));
  EXPECT_THAT(list("questions"), HasSubstr(R"({"answer":false,"args":{"message":"Nog een keer?"})"));
  EXPECT_THAT(list("file_dialogs"), HasSubstr(R"("answer":"/home/u/bon.pdf")"));
  EXPECT_THAT(list("file_dialogs"), HasSubstr(R"({"answer":null,"args":{"options":{"directory":true}},"function":"open"})"));
  EXPECT_THAT(list("messages"), HasSubstr(R"({"message":"Opgeslagen"})"));
  EXPECT_THAT(list("notifications"), HasSubstr(R"({"body":"F-1","title":"Factuur vervalt"})"));
  EXPECT_THAT(list("opened"), HasSubstr(R"({"args":{"url":"mailto:a@b.nl"},"function":"open_url"})"));
  // A refused address is not opened, so not recorded either.
  EXPECT_THAT(list("opened"), Not(HasSubstr("file:")));
}

// ------------------------------------------------------------------ limits

// A raw loopback connection, for requests no well-behaved client sends.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    timeval tv{10, 0};  // a send the server no longer takes gives up
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }

  // Sends all of `text`; false once the server stops taking it.
  bool send_all(std::string_view text) {
    while (!text.empty()) {
      ssize_t w = send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
      if (w <= 0) return false;
      sent_ += static_cast<size_t>(w);
      text.remove_prefix(static_cast<size_t>(w));
    }
    return true;
  }
  size_t sent() const { return sent_; }

  // What the server sends until it closes the connection, or until
  // `timeout` passes; `closed` tells which.
  std::string read_until_closed(std::chrono::seconds timeout, bool* closed = nullptr) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[4096];
      ssize_t r = recv(fd_, buf, sizeof buf, 0);
      if (r <= 0) {
        if (closed) *closed = true;
        return out;
      }
      out.append(buf, static_cast<size_t>(r));
    }
    if (closed) *closed = false;
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  size_t sent_ = 0;
};

// The resident memory of a process, in KiB.
long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class DevserverLimits : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(s.port, 0) << "first line: " << s.address; }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(s.port) + "\r\n"; }
  Server s;
};

// Heads and bodies beyond their caps are refused without being read (a
// wrong token as well), and the server's memory does not grow with what
// the clients send.
TEST_F(DevserverLimits, OversizedAndUnwantedRequestsAreRefusedUnread) {
  ASSERT_EQ(s.call("check_onboarding"), ok("null"));
  const long before = resident_kib(s.child->pid());
  ASSERT_GT(before, 0);

  const std::string mib(1 << 20, 'a');
  struct Case {
    const char* name;
    std::string head;
    size_t flood_mib;  // then this much more without a line feed
    std::string status;
  };
  const std::vector<Case> cases = {
      {"request line without line feed", "GET /", 64, "HTTP/1.1 431 "},
      {"endless header", "GET / HTTP/1.1\r\n" + host() + "X-Veel: ", 64, "HTTP/1.1 431 "},
      {"too many headers", "GET / HTTP/1.1\r\n" + host() + [] {
         std::string h;
         for (int i = 0; i < 2000; ++i) h += "X-Regel-" + std::to_string(i) + ": waarde\r\n";
         return h;
       }(), 0, "HTTP/1.1 431 "},
      {"body above the cap", "POST /__ipc/check_onboarding HTTP/1.1\r\n" + host() + "X-Brevaan-Token: " + s.token +
                                 "\r\nContent-Length: 1073741824\r\n\r\n",
       0, "HTTP/1.1 413 "},
      {"wrong token, body never sent", "POST /__ipc/check_onboarding HTTP/1.1\r\n" + host() +
                                           "X-Brevaan-Token: fout\r\nContent-Length: 100000\r\n\r\n",
       0, "HTTP/1.1 403 "},
      {"body for a page", "POST /index.html HTTP/1.1\r\n" + host() + "Content-Length: 100000\r\n\r\n", 0,
       "HTTP/1.1 405 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient raw(s.port);
    ASSERT_TRUE(raw.connected());
    raw.send_all(c.head);
    for (size_t i = 0; i < c.flood_mib && raw.send_all(mib); ++i) {
    }
    bool closed = false;
    std::string answer = raw.read_until_closed(std::chrono::seconds(20), &closed);
    EXPECT_THAT(answer, StartsWith(c.status));
    EXPECT_TRUE(closed);
    // The server stopped taking the flood long before its end.
    if (c.flood_mib > 0) {
      EXPECT_LT(raw.sent(), c.head.size() + c.flood_mib * mib.size() / 2);
    }
  }
  EXPECT_LT(resident_kib(s.child->pid()) - before, 32 * 1024);
  EXPECT_EQ(s.call("check_onboarding"), ok("null"));
}

// A request with two Host or two Origin headers is refused, whichever of
// them names this server: the checks would otherwise see only the first.
TEST_F(DevserverLimits, RepeatedHostOrOriginIsRefused) {
  const std::string port = std::to_string(s.port);
  const std::string own_host = "Host: 127.0.0.1:" + port + "\r\n";
  const std::string own_origin = "Origin: http://127.0.0.1:" + port + "\r\n";
  const std::string call = "POST /__ipc/check_onboarding HTTP/1.1\r\nX-Brevaan-Token: " + s.token +
                           "\r\nContent-Length: 2\r\n";
  struct Case {
    const char* name;
    std::string head;  // up to the blank line
    std::string body;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"one of each", "GET / HTTP/1.1\r\n" + own_host + own_origin, "", "HTTP/1.1 200 "},
      {"the same Host twice", "GET / HTTP/1.1\r\n" + own_host + own_host, "", "HTTP/1.1 400 "},
      {"own Host first", "GET / HTTP/1.1\r\n" + own_host + "Host: evil.example\r\n", "", "HTTP/1.1 400 "},
      {"own Host second", "GET / HTTP/1.1\r\nHost: evil.example\r\n" + own_host, "", "HTTP/1.1 400 "},
      {"names in other cases", "GET / HTTP/1.1\r\nhost: 127.0.0.1:" + port + "\r\nHOST: evil.example\r\n", "",
       "HTTP/1.1 400 "},
      {"two Origins", "GET / HTTP/1.1\r\n" + own_host + own_origin + "Origin: http://evil.example\r\n", "",
       "HTTP/1.1 400 "},
      {"a call with two Hosts", call + own_host + "Host: evil.example\r\n", "{}", "HTTP/1.1 400 "},
      {"a call with two Origins", call + own_host + "Origin: http://evil.example\r\n" + own_origin, "{}",
       "HTTP/1.1 400 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient raw(s.port);
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.send_all(c.head + "Connection: close\r\n\r\n" + c.body));
    bool closed = false;
    EXPECT_THAT(raw.read_until_closed(std::chrono::seconds(20), &closed), StartsWith(c.status));
    EXPECT_TRUE(closed);
  }
}

// Slow clients that never finish their head and more event streams than
// the cap hold no worker: the page's own requests are answered meanwhile.
// The oldest streams end; a head that never completes is given up.
TEST_F(DevserverLimits, ThePageIsServedWhileManyClientsHangOn) {
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 300; ++i) {
    auto c = std::make_unique<RawClient>(s.port);
    ASSERT_TRUE(c->connected());
    ASSERT_TRUE(c->send_all("GET / HTTP/1.1\r\n" + host()));
    slow.push_back(std::move(c));
  }
  std::vector<std::unique_ptr<RawClient>> streams;
  for (int i = 0; i < 40; ++i) {
    auto c = std::make_unique<RawClient>(s.port);
    ASSERT_TRUE(c->connected());
    ASSERT_TRUE(c->send_all("GET /__bridge/events?token=" + s.token + "&page=p" + std::to_string(i) +
                            " HTTP/1.1\r\n" + host() + "\r\n"));
    streams.push_back(std::move(c));
  }

  auto cli = s.client();
  cli.set_read_timeout(20, 0);
  for (int i = 0; i < 20; ++i) {
    auto res = cli.Post("/__ipc/check_onboarding", httplib::Headers{{"X-Brevaan-Token", s.token}}, "{}",
                        "application/json");
    ASSERT_TRUE(res) << "call " << i << " not answered";
    EXPECT_EQ(res->body, R"({"ok":null})");
  }
  auto page = cli.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);

  // Beyond the cap the oldest stream was ended; the newest goes on.
  bool closed = false;
  EXPECT_THAT(streams.front()->read_until_closed(std::chrono::seconds(20), &closed), HasSubstr(": connected"));
  EXPECT_TRUE(closed);
  EXPECT_THAT(streams.back()->read_until_closed(std::chrono::seconds(1), &closed), HasSubstr(": connected"));
  EXPECT_FALSE(closed);

  // A head that does not complete in time is answered and closed.
  EXPECT_THAT(slow.front()->read_until_closed(std::chrono::seconds(30), &closed), StartsWith("HTTP/1.1 408 "));
  EXPECT_TRUE(closed);
}

TEST(DevserverProcess, PortFlagAndSigtermEndWithZero) {
  // Find a free port, then ask for it.
  int port = 0;
  {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port = ntohs(a.sin_port);
    }
    close(fd);
  }
  ASSERT_GT(port, 0);
  Server s({"--port", std::to_string(port)});
  ASSERT_EQ(s.port, port) << s.address;
  EXPECT_EQ(s.call("check_onboarding"), ok("null"));
  s.child->signal(SIGTERM);
  EXPECT_EQ(s.child->wait(std::chrono::seconds(30)), 0);

  Server bad({"--port", "http"});
  EXPECT_EQ(bad.child->wait(std::chrono::seconds(30)), 2);
}

// The signal thread wakes the main loop, which returns and tears the backend
// down at once: nothing of the signal's road may touch it after that (under
// ThreadSanitizer a report would end the program with exit code 66). A few
// rounds, since the race shows only in some.
TEST(DevserverProcess, SigtermRightAfterACallEndsWithZeroEveryTime) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Server s;
    ASSERT_GT(s.port, 0) << s.address;
    EXPECT_EQ(s.call("check_onboarding"), ok("null"));
    s.child->signal(SIGTERM);
    EXPECT_EQ(s.child->wait(std::chrono::seconds(60)), 0);
  }
}

// Whatever its pages are doing — an event stream open, a request waiting
// for a typesetter that never answers (a task of the runtime, which the
// orderly end waits for) — the server ends soon after SIGTERM, with 0.
TEST(DevserverProcess, SigtermEndsItWhateverItsPagesAreDoing) {
  const std::filesystem::path silent =
      std::filesystem::temp_directory_path() / ("brevaan-zwijgt-" + std::to_string(::getpid()) + ".sh");
  {
    std::ofstream(silent) << "#!/bin/sh\nexec sleep 120\n";
  }
  std::filesystem::permissions(silent, std::filesystem::perms::owner_all);
  Server s({}, {{"BREVAAN_NODE", silent.string()}});
  ASSERT_GT(s.port, 0) << s.address;
  EventStream events(s, "p1");
  ASSERT_TRUE(events.wait_for(": connected"));
  std::thread preview([&s] {
    s.call("render_invoice_preview",
           R"({"company": {"id": "c", "name": "Eigen", "legal_form": "sole_proprietor", "address": "-",
               "country": "NL", "default_payment_term": 30, "is_kor": false, "date_format": "DD-MM-YYYY",
               "currency": "EUR", "currency_symbol": "€", "decimal_separator": ",", "thousands_separator": ".",
               "hide_company_name_in_invoice": false, "created_at": ""}})");
  });
  // The preview is in the typesetter's hands (its start waits 20 s).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  s.child->signal(SIGTERM);
  // A hang check, not a timing target: it used to wait for the typesetter.
  EXPECT_EQ(s.child->wait(std::chrono::seconds(8)), 0);
  preview.join();
  std::filesystem::remove(silent);
}

// The window's close road in the real program, where the vendor's name never
// resolves: a namespace of its own whose name server reads every query and
// answers none (brevaan-unanswering resolver), so the closing batch's lookup
// waits for the system's resolver to give up (ten seconds and more). The
// program still ends within its closing bound. The test runs itself again
// inside that namespace, where the devserver's loopback is its own.
TEST(DevserverClose, ANameLookupThatNeverAnswersDoesNotKeepTheProgramPastItsBound) {
  constexpr const char* kInside = "BREVAAN_TEST_UNANSWERED_NAMES";
  const std::string vendor_host = "telemetry.brevaan.test";
  if (const char* names = std::getenv(kInside)) {
    Server s({"--vendor-url", "https://" + vendor_host, "--font-repository-url", "https://" + vendor_host});
    ASSERT_GT(s.port, 0) << s.address;
    const std::string data = (s.home.path() / "admin").string();
    ASSERT_EQ(s.call("initialize_onboarding",
                     R"({"dataPath": ")" + data + R"(", "company": {"name": "Eigen", "address": "Straat 1"}})"),
              ok("null"));
    // The administration is open: the network services run, and the close
    // sends its batch.
    ASSERT_EQ(s.call("reinitialize_database"), ok("null"));
    const auto t0 = std::chrono::steady_clock::now();
    auto res = s.post("/__test/menu", R"({"id": "close_window"})");
    ASSERT_TRUE(res) << "the close was not taken";
    const auto code = s.child->wait(kClosingSendBound + patience(std::chrono::milliseconds(2500)));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_EQ(code, 0) << "still running " << took.count() << " ms after the close";
    // The batch did ask for the vendor's name.
    std::ifstream in(names);
    std::string asked((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(asked, HasSubstr(vendor_host));
    return;
  }
  TempHome scratch;
  const std::filesystem::path names = scratch.path() / "names.log";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = std::string("--gtest_filter=") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
  Child inside({binary("brevaan-unanswering").string(), "resolver", "--log", names.string(), "--", self, filter},
               {{kInside, names.string()}});
  std::string out;
  while (auto line = inside.read_line(patience(std::chrono::seconds(120)))) out += *line + "\n";
  const auto code = inside.wait(patience(std::chrono::seconds(30)));
  if (code == 77) GTEST_SKIP() << out;
  EXPECT_EQ(code, 0) << out;
  EXPECT_THAT(out, HasSubstr("[  PASSED  ] 1 test")) << out;
}

// Once the program is set up, a read is answered on its connection's own
// thread: it needs nothing of the main loop (which never runs here), while
// every other call still goes through the loop. Before the set-up, and once
// an exit is asked, a read goes the loop's way too.
TEST(HttpBridgeReads, AReadIsAnsweredOnItsConnectionOnceTheProgramIsSetUp) {
  shell::http::HttpBackend backend;
  shell::App app(backend, 1);
  shell::CommandTable table;
  table.add(
      "get_test_reading", shell::Mode::Sync, [](shell::App&, shell::Call& c) { c.reply.ok("42"); }, {}, true);
  table.add("set_test_writing", shell::Mode::Sync, [](shell::App&, shell::Call& c) { c.reply.ok("1"); });
  app.set_dispatcher([&table](shell::App& a, shell::Call& c) { return table.dispatch(a, c); });
  app.set_read_dispatcher([&table](shell::App& a, shell::Call& c) { return table.dispatch_read_here(a, c); });
  shell::http::HttpBridge bridge(backend, app, {});
  ASSERT_TRUE(bridge.start());
  // The body answered, or "" when none came within a moment.
  auto call = [&](const std::string& command) {
    httplib::Client c("127.0.0.1", bridge.port());
    c.set_read_timeout(0, 300'000);
    auto res = c.Post(("/__ipc/" + command).c_str(), httplib::Headers{{"X-Brevaan-Token", bridge.token()}}, "{}",
                      "application/json");
    return res ? res->body : std::string();
  };
  EXPECT_EQ(call("get_test_reading"), "");
  backend.answer_reads_on_connections();
  EXPECT_EQ(call("get_test_reading"), R"({"ok":42})");
  EXPECT_EQ(call("set_test_writing"), "");
  EXPECT_EQ(call("no_such_command_here"), "");
  backend.request_exit(0);
  EXPECT_EQ(call("get_test_reading"), R"({"err":"the call ended without an answer"})");
  EXPECT_EQ(backend.run(), 0);  // drops the calls the loop never ran, which answers them
  bridge.stop();
}

TEST(HttpBridgeHelpers, InitScriptGoesFirstInTheHead) {
  const std::pair<const char*, const char*> cases[] = {
      {"<html><head><title>x</title></head>", "<html><head><script src=\"/__shell/init.js\"></script><title>x</title></head>"},
      {"<html><header></header><head lang=\"nl\"><meta></head>",
       "<html><header></header><head lang=\"nl\"><script src=\"/__shell/init.js\"></script><meta></head>"},
      {"<p>no head</p>", "<script src=\"/__shell/init.js\"></script><p>no head</p>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(shell::http::inject_init_script(in), out);
  EXPECT_TRUE(shell::http::same_secret("abc", "abc"));
  EXPECT_FALSE(shell::http::same_secret("abc", "abd"));
  EXPECT_FALSE(shell::http::same_secret("abc", "abcd"));
  EXPECT_NE(shell::http::random_token(), shell::http::random_token());
}

}  // namespace
}  // namespace brevaan::testing
