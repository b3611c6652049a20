// The embedded pages, the policy and the page scripts in a real browser:
// a loopback server answers page requests through serve_asset() and shell
// calls through check_call(), and headless Chromium loads the pages.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "manifest/assets.h"
#include "manifest/capability.h"
#include "manifest/page_scripts.h"
#include "records/json.h"

namespace brevaan::manifest {
// Both the server's routes and the policy of the scripts test page draw on this table, so the
// browser sees the same entries that the asset tests check.
const AssetTable& fixture_assets();
}

namespace {

using namespace brevaan;
using namespace brevaan::manifest;
namespace fs = std::filesystem;

// The transport a backend defines before the page scripts: here calls go to
// the test server as JSON posts.
constexpr const char* kTransport = R"js(
window.__brevaanBridge = {
  invoke(cmd, args) {
    return fetch('/__bridge/invoke', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({cmd: cmd, args: args || {}}),
    }).then((r) => r.json()).then((a) => ('err' in a ? Promise.reject(a.err) : a.ok));
  },
};
)js";

// Runs the page scripts through their cases and writes what it saw into
// <pre id="results"> once every promise has settled.
constexpr const char* kScriptsPage = R"js(
const results = {};
const settled = [];
const html = document.documentElement;

// alert returns at once and throws without a message.
let after = false;
const alertValue = window.alert('Factuur opgeslagen');
after = true;
results.alertReturned = alertValue === undefined && after;
try { window.alert(); results.alertWithoutMessage = 'no error'; }
catch (e) { results.alertWithoutMessage = e instanceof TypeError ? 'TypeError' : String(e); }

// confirm returns a promise of the choice.
const c = window.confirm('Weet u het zeker?');
results.confirmIsPromise = c instanceof Promise;
settled.push(c.then((v) => { results.confirmValue = v; }));

// Links: which clicks the opener takes over. A last window listener records
// the outcome and keeps the headless page from navigating.
let lastPrevented = null;
window.addEventListener('click', (e) => { lastPrevented = e.defaultPrevented; e.preventDefault(); });
function link(href, target) {
  const a = document.createElement('a');
  if (href !== null) a.href = href;
  if (target) a.target = target;
  a.textContent = 'x';
  document.body.appendChild(a);
  return a;
}
function click(el, init) {
  lastPrevented = null;
  el.dispatchEvent(new MouseEvent('click', Object.assign({bubbles: true, cancelable: true, composed: true}, init || {})));
  return lastPrevented;
}
const clicks = {};
clicks.blankHttps = click(link('https://example.org/a', '_blank'));
clicks.blankHttpsAlt = click(link('https://example.org/alt', '_blank'), {altKey: true});
clicks.blankHttpsMeta = click(link('https://example.org/meta', '_blank'), {metaKey: true});
clicks.blankHttpsMiddle = click(link('https://example.org/middle', '_blank'), {button: 1});
clicks.blankJavascript = click(link('javascript:void(0)', '_blank'));
clicks.blankFile = click(link('file:///etc/passwd', '_blank'));
clicks.mailtoPlain = click(link('mailto:info@voorbeeld.nl'));
clicks.mailtoCtrl = click(link('mailto:ctrl@voorbeeld.nl'), {ctrlKey: true});
clicks.telShift = click(link('tel:+31201234567'), {shiftKey: true});
clicks.noHref = click(link(null, '_blank'));
const cancelled = link('https://example.org/cancelled', '_blank');
cancelled.addEventListener('click', (e) => e.preventDefault());
clicks.cancelledByPage = click(cancelled);
const host = document.createElement('div');
document.body.appendChild(host);
const shadow = host.attachShadow({mode: 'open'});
shadow.innerHTML = '<a href="https://example.org/shadow" target="_blank"><span>kaart</span></a>';
clicks.insideShadowRoot = click(shadow.querySelector('span'));
results.clicks = clicks;

// Notification: denied after load, read-only, and a request changes it.
results.permissionAtLoad = window.Notification.permission;
try { window.Notification.permission = 'granted'; results.assign = 'no error'; }
catch (e) { results.assign = e.message; }
const opts = {body: 'Factuur 2024-001 vervalt morgen'};
new window.Notification('Herinnering', opts);
results.optionsFrozen = Object.isFrozen(opts) && opts.title === 'Herinnering';
settled.push(window.Notification.requestPermission()
  .then((answer) => { results.firstAnswer = answer; results.afterFirst = window.Notification.permission; })
  .then(() => window.Notification.requestPermission())
  .then((answer) => { results.secondAnswer = answer; results.afterSecond = window.Notification.permission; }));

// A refused shell call rejects with its text.
settled.push(window.__brevaanBridge.invoke('plugin:webview|print', {}).then(
  () => { results.print = 'allowed'; }, (e) => { results.print = e; }));

Promise.allSettled(settled).then(() => {
  const pre = document.createElement('pre');
  pre.id = 'results';
  pre.textContent = JSON.stringify(results);
  document.body.appendChild(pre);
});
)js";

// The routes run on the server's threads while the test body waits for Chromium, so calls_ and
// permission_answers_ are touched under mutex_ once the server runs. A test calls dump() first,
// which returns when the browser has exited, and reads the recorded calls after that. Each test
// has its own server, port, profile folder and answers.
class BrowserTest : public ::testing::Test {
 protected:
  // All routes are registered before the port is bound and the thread started, so no request can
  // meet a half-built server. When the browser is missing the test is skipped here, before a
  // folder or thread exists; TearDown() still runs then.
  void SetUp() override {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium not installed";
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/brevaan-browser-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    profile_ = tmpl;

    // Plays the shell's side of the bridge. The answer is an object with either "ok" or "err", and
    // kTransport turns "err" into a rejected promise, so a refusal travels as an ordinary reply
    // rather than an HTTP error.
    server_.Post("/__bridge/invoke", [this](const httplib::Request& req, httplib::Response& res) {
      auto body = json::parse(req.body);
      json::Value answer;
      // Text that is not JSON, a missing cmd and a cmd that is not a string all end here, before
      // anything is recorded.
      if (!body || !body->find("cmd") || !body->find("cmd")->is_string()) {
        answer = json::Value::object({{"err", "bad request"}});
      } else {
        std::string cmd = body->find("cmd")->as_string();
        // A call without args is checked and recorded as if it had sent an empty object.
        json::Value args = body->find("args") ? *body->find("args") : json::Value::object({});
        // Held to the end of this branch, so that recording the call and taking a permission
        // answer cannot mix with another request.
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the check, so refused calls are in the list as well. An entry is the
        // command, a blank and the arguments as JSON, for example: plugin:dialog|confirm
        // {"message":"Weet u het zeker?"}.
        calls_.push_back(cmd + " " + json::to_string(args));
        // Every request is treated as coming from the application's own page in the main window;
        // the tests here do not vary the origin.
        Status allowed = check_call(capability_, CallOrigin{"main", "main", true}, cmd, args);
        if (!allowed.ok()) {
          answer = json::Value::object({{"err", allowed.error()}});
        } else if (cmd == "plugin:dialog|confirm") {
          // The user's choice is always yes, which is what confirmValue in the page's results
          // shows.
          answer = json::Value::object({{"ok", true}});
        } else if (cmd == "plugin:notification|request_permission" && !permission_answers_.empty()) {
          // The first request gets "prompt" and the second "granted". Once the queue is empty,
          // further requests get null from the branch below.
          answer = json::Value::object({{"ok", permission_answers_.front()}});
          permission_answers_.pop_front();
        } else {
          // The value is null but the key "ok" is there, so the promise resolves instead of
          // rejecting.
          answer = json::Value::object({{"ok", nullptr}});
        }
      }
      res.set_content(json::to_string(answer), "application/json");
    });
    server_.Get("/__shell/init.js", [](const httplib::Request&, httplib::Response& res) {
      // The transport must come first, since it defines the bridge that the page scripts are
      // written on top of.
      res.set_content(std::string(kTransport) + page_scripts(), "text/javascript");
    });
    server_.Get("/__test/scripts.js", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kScriptsPage, "text/javascript");
    });
    server_.Get("/__test/scripts.html", [](const httplib::Request&, httplib::Response& res) {
      // The test page gets the same policy as the shell page. Both of its scripts are files from
      // this server, which 'self' admits, so it needs no hash of its own.
      res.set_header("Content-Security-Policy",
                     build_csp(kContentSecurityPolicy, fixture_assets().csp_hashes("/index.html")));
      // init.js stands in the head and the cases in the body: plain scripts run in document order,
      // so alert, confirm and Notification are already replaced when the cases start.
      res.set_content("<!doctype html><html><head><script src=\"/__shell/init.js\"></script>"
                      "</head><body><script src=\"/__test/scripts.js\"></script></body></html>",
                      "text/html");
    });
    // Everything else is the embedded table, as the desktop window serves it.
    server_.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
      // target still holds the query, so serve_asset() has to cut off "?token=abc" itself, as it
      // does for a real window.
      AssetResponse a = serve_asset(fixture_assets(), req.target);
      std::string body = a.body;
      if (a.content_type == "text/html") {
        size_t head = body.find("<head>");
        // The 6 is the length of "<head>", which puts the bridge ahead of every script of the
        // page. It is added as a file reference because the policy was made for the stored page
        // and holds no hash for an added inline script.
        if (head != std::string::npos) body.insert(head + 6, "<script src=\"/__shell/init.js\"></script>");
      }
      res.status = a.status;
      // This passes on the Content-Security-Policy header; without it the browser would run the
      // page under no policy and the checks below would mean little.
      for (const auto& [k, v] : a.headers) res.set_header(k, v);
      res.set_content(body, a.content_type);
    });
    // The system picks a free port, so test runs side by side do not collide. Binding happens
    // before the thread starts, so dump() can rely on port_.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }

  // The order matters: stop() ends the listening loop, which lets join() return, and a std::thread
  // destroyed while still joinable would end the program. The two conditions cover a SetUp() that
  // left early, before the thread or the folder was made.
  void TearDown() override {
    server_.stop();
    if (thread_.joinable()) thread_.join();
    if (!profile_.empty()) fs::remove_all(profile_);
  }

  // The page's DOM after it settled.
  std::string dump(const std::string& path) {
    // The timeout ends a hung browser after 90 seconds. The virtual time budget, in milliseconds,
    // gives fetches and promises time to finish before the DOM is printed. The address is in
    // single quotes because of the "?" in a path, so a path must not hold a single quote.
    std::string cmd = "timeout 90 chromium --headless=new --no-sandbox --disable-gpu --no-first-run "
                      "--user-data-dir=" + profile_.string() +
                      " --virtual-time-budget=10000 --dump-dom 'http://127.0.0.1:" +
                      std::to_string(port_) + path + "' 2>/dev/null";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    // An empty result is the sign of failure; the tests' first ASSERT on the DOM then stops them.
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
  }

  // The calls that reached the shell, sorted: the page does not wait for
  // one before making the next, so they may arrive in any order.
  std::vector<std::string> calls_with_prefix(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& c : calls_) {
      // rfind with position 0 looks only at the start of the text, so this is a plain "starts
      // with" test.
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Stays empty until the folder has really been made, which is how TearDown() knows whether there
  // is something to remove.
  fs::path profile_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
  // Two different answers in a row, so the test can follow the permission through an undecided
  // state and then a granted one.
  std::deque<std::string> permission_answers_{"prompt", "granted"};
  ResolvedCapability capability_ = build_main_capability();
};

TEST_F(BrowserTest, PageShellRunsItsModuleScriptUnderThePolicy) {
  // The query must make no difference: the address still leads to the page shell.
  std::string dom = dump("/?token=abc");
  ASSERT_NE(dom.find("<html"), std::string::npos) << dom;
  EXPECT_NE(dom.find("data-module=\"loaded\""), std::string::npos) << dom;  // the hashed module script ran
  // The fixture's policy lists 'unsafe-inline' next to a script hash, and browsers ignore
  // 'unsafe-inline' once a hash is present. Only the inline script's own hash would let it run.
  EXPECT_EQ(dom.find("data-inline="), std::string::npos) << dom;            // the inline script did not
  // The full round trip: check_call() refuses, the route sends the text as "err", the promise
  // rejects with it, and it ends up in an attribute of the page.
  EXPECT_NE(dom.find("data-refusal=\"Command plugin:window|close not allowed by ACL\""), std::string::npos)
      << dom;
  EXPECT_NE(dom.find("Brevaan"), std::string::npos);
}

TEST_F(BrowserTest, PageScriptsReplaceAlertConfirmLinksAndNotification) {
  std::string dom = dump("/__test/scripts.html");
  size_t at = dom.find("<pre id=\"results\">");
  ASSERT_NE(at, std::string::npos) << dom;
  // 18 is the length of the tag searched for above, so a change to that tag needs a new number
  // here.
  size_t start = at + 18;
  std::string text = dom.substr(start, dom.find("</pre>", start) - start);
  // The DOM dump escapes the text's quotes as entities only in attributes; "&" may be escaped.
  for (size_t i; (i = text.find("&amp;")) != std::string::npos;) text.replace(i, 5, "&");
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed.ok()) << text;
  const json::Value& r = *parsed;
  // Values are compared as JSON text, so a string is expected with its quotes. "absent" has none
  // and cannot be mistaken for a string the page reported.
  auto get = [&](const char* k) { return r.find(k) ? json::to_string(*r.find(k)) : std::string("absent"); };

  EXPECT_EQ(get("alertReturned"), "true");
  EXPECT_EQ(get("alertWithoutMessage"), "\"TypeError\"");
  EXPECT_EQ(get("confirmIsPromise"), "true");
  EXPECT_EQ(get("confirmValue"), "true");
  // True means that the click's default action was prevented. A web link is taken over on a plain
  // left click with target _blank, but not with Alt, Meta or the middle button; mail and telephone
  // links without a target are taken with Ctrl or Shift and left alone on a plain click. The keys
  // come back in alphabetical order, not in the order the page set them.
  EXPECT_EQ(get("clicks"),
            R"({"blankFile":false,"blankHttps":true,"blankHttpsAlt":false,"blankHttpsMeta":false,)"
            R"("blankHttpsMiddle":false,"blankJavascript":false,"cancelledByPage":true,)"
            R"("insideShadowRoot":true,"mailtoCtrl":true,"mailtoPlain":false,"noHref":false,"telShift":true})");
  EXPECT_EQ(get("permissionAtLoad"), "\"denied\"");
  EXPECT_EQ(get("assign"), "\"Readonly property\"");
  EXPECT_EQ(get("optionsFrozen"), "true");
  // The shell's word "prompt" is handed to the caller as it is, while the permission property
  // shows it as "default"; "granted" reads the same in both.
  EXPECT_EQ(get("firstAnswer"), "\"prompt\"");
  EXPECT_EQ(get("afterFirst"), "\"default\"");
  EXPECT_EQ(get("secondAnswer"), "\"granted\"");
  EXPECT_EQ(get("afterSecond"), "\"granted\"");
  EXPECT_EQ(get("print"), "\"Command plugin:webview|print not allowed by ACL\"");

  // What reached the shell.
  EXPECT_EQ(calls_with_prefix("plugin:dialog|message"),
            std::vector<std::string>{R"(plugin:dialog|message {"message":"Factuur opgeslagen"})"});
  EXPECT_EQ(calls_with_prefix("plugin:dialog|confirm"),
            std::vector<std::string>{R"(plugin:dialog|confirm {"message":"Weet u het zeker?"})"});
  // The list is exact, so it also shows what did not arrive. The click cancelled by the page reads
  // as prevented above yet has no entry here, and neither have the file and javascript links.
  EXPECT_EQ(calls_with_prefix("plugin:opener|open_url"),
            (std::vector<std::string>{R"(plugin:opener|open_url {"url":"https://example.org/a"})",
                                      R"(plugin:opener|open_url {"url":"https://example.org/shadow"})",
                                      R"(plugin:opener|open_url {"url":"mailto:ctrl@voorbeeld.nl"})",
                                      R"(plugin:opener|open_url {"url":"tel:+31201234567"})"}));
  // The title, a separate argument in the page, has been merged into the options object next to
  // the body.
  EXPECT_EQ(calls_with_prefix("plugin:notification|notify"),
            std::vector<std::string>{
                R"(plugin:notification|notify {"options":{"body":"Factuur 2024-001 vervalt morgen","title":"Herinnering"}})"});
}

}  // namespace
