// The desktop window under an X server of its own (Xvfb): the real program
// opens its window with the manifest's title and sizes, shows the web
// application and ends with exit code 0 when the window is closed; the
// window probe (the same start-up) looks inside the page.
#if BREVAAN_HAVE_GUI

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "process_support.h"
#include "records/json.h"
#include "support/other_program_lock.h"

// Last: Xlib defines macros (Status, None, Bool) that clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brevaan::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

XServer* x_server = nullptr;

class DesktopWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_server = new XServer(); }
  static void TearDownTestSuite() {
    delete x_server;
    x_server = nullptr;
  }
  void SetUp() override {
    if (!x_server->running()) GTEST_SKIP() << "no X server for the window tests: " << x_server->failure();
  }

  std::map<std::string, std::string> env(const TempHome& home) const {
    auto e = home.env();
    e["DISPLAY"] = x_server->display();
    e["GDK_BACKEND"] = "x11";
    e["GTK_CSD"] = "0";
    e["NO_AT_BRIDGE"] = "1";
    // No session bus: nothing may wait for one.
    e["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home.path() / "no-bus").string();
    return e;
  }

  // An administration in `data` of `home`, made by the runner.
  static void make_administration(const TempHome& home, const std::filesystem::path& data) {
    const std::string onboard = "{\"id\":1,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":" +
                                json::to_string(json::Value(data.string())) + ",\"company\":{\"name\":\"Eigen\"}}}";
    Child invoke({"/bin/sh", "-c",
                  "printf '%s\\n' \"$1\" | \"$2\" --vendor-url=https://127.0.0.1:9 "
                  "--font-repository-url=https://127.0.0.1:9",
                  "sh", onboard, binary("brevaan-invoke").string()},
                 home.env());
    ASSERT_EQ(invoke.read_line(60s).value_or(""), "{\"id\":1,\"ok\":null}");
    ASSERT_EQ(invoke.wait(60s), 0);
  }

  // Runs the probe to its end: its report and its exit code.
  std::pair<json::Value, std::optional<int>> probe(const TempHome& home, std::vector<std::string> args) {
    std::vector<std::string> argv{binary("brevaan-window-probe").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Child child(argv, env(home));
    std::string line = child.read_line(180s).value_or("");
    auto code = child.wait(60s);
    auto report = json::parse(line);
    return {report ? *report : json::Value("unreadable report: " + line), code};
  }
};

TEST_F(DesktopWindow, FixturePageRunsUnderThePolicyAndTalksToTheCore) {
  TempHome home;
  auto [report, code] = probe(home, {"--fixture"});
  ASSERT_FALSE(report.find("error")) << json::to_string(report);
  const json::Value* page = report.find("page");
  ASSERT_TRUE(page) << json::to_string(report);
  // The module script from the app scheme ran; the inline one was blocked.
  EXPECT_EQ(*page->find("module"), json::Value("loaded"));
  EXPECT_EQ(*page->find("inline"), json::Value());
  EXPECT_EQ(*page->find("refusal"), json::Value("Command plugin:window|close not allowed by ACL"));
  // A command's round trip: the core answers check_onboarding on a fresh home with null.
  EXPECT_EQ(json::to_string(*report.find("onboarding")), R"({"ok":null})");
  // One event from choosing "Facturen", one from the accelerator Ctrl+2.
  EXPECT_EQ(json::to_string(*report.find("events")),
            R"([{"event":"menu:navigate","id":1,"payload":"invoices"},)"
            R"({"event":"menu:navigate","id":1,"payload":"businesses"}])");
  // The question box did not hold up other calls, and answered the user's choice.
  EXPECT_EQ(json::to_string(*report.find("during_dialog")), R"({"ok":null})");
  EXPECT_EQ(*report.find("answered_before_choice"), json::Value(false));
  EXPECT_EQ(*report.find("dialog_title"), json::Value("Bevestigen"));
  EXPECT_EQ(*report.find("dialog_text"), json::Value("Bedrijf verwijderen?"));
  EXPECT_EQ(*report.find("dialog_answer"), json::Value(true));
  const json::Value* shot = report.find("snapshot");
  ASSERT_TRUE(shot);
  // The page gets the manifest's size; the menu bar comes on top of it.
  EXPECT_EQ(shot->find("width")->as_uint(), 1280u);
  EXPECT_EQ(shot->find("height")->as_uint(), 800u);
  EXPECT_GT(shot->find("colours")->as_uint(), 10u) << "the page looks blank";
  // The probe ends through the close road.
  EXPECT_EQ(code, 0);
  std::string log = home.log_text();
  EXPECT_THAT(log, HasSubstr("[INFO] Application started\n"));
  EXPECT_THAT(log, HasSubstr("[INFO] Menu event received: menu_nav_invoices\n"));
  EXPECT_THAT(log, HasSubstr("[INFO] Menu event received: menu_nav_businesses\n"));
}

TEST_F(DesktopWindow, WebApplicationShowsOnboardingOnAFreshHome) {
  TempHome home;
  auto [report, code] = probe(home, {});
  ASSERT_FALSE(report.find("error")) << json::to_string(report);
  EXPECT_EQ(*report.find("page")->find("wizard"), json::Value(true));
  EXPECT_EQ(*report.find("page")->find("title"), json::Value("Brevaan - Offline Administratie Tool"));
  EXPECT_EQ(code, 0);
}

// The setup step (the database, the log, telemetry's files) runs beside the
// window's event loop: the page loads while it runs, and the calls the page
// made meanwhile are answered once it is done. Held on the main thread, the
// step kept the web view's process waiting as it started, and the view's
// first draw then waited for that process.
TEST_F(DesktopWindow, PageLoadsWhileTheSetupStepRunsAndItsCallsAreAnsweredAfter) {
  TempHome home;
  auto [report, code] = probe(home, {"--setup-after-load"});
  ASSERT_FALSE(report.find("error")) << json::to_string(report);
  EXPECT_EQ(*report.find("loaded_during_setup"), json::Value(true));
  EXPECT_EQ(*report.find("page")->find("wizard"), json::Value(true));
  EXPECT_EQ(json::to_string(*report.find("onboarding")), R"({"ok":null})");
  EXPECT_EQ(code, 0);
  EXPECT_THAT(home.log_text(), HasSubstr("[INFO] Database not initialized - onboarding required\n"));
}

TEST_F(DesktopWindow, PageSpeaksDutchOnASystemThatDoesNot) {
  TempHome home;
  auto e = env(home);
  e["LANG"] = "en_US.UTF-8";
  e["LANGUAGE"] = "en_US";
  e["LC_ALL"] = "en_US.UTF-8";
  Child child({binary("brevaan-window-probe").string()}, e);
  std::string line = child.read_line(180s).value_or("");
  auto code = child.wait(60s);
  auto report = json::parse(line);
  ASSERT_TRUE(report && !report->find("error")) << line;
  const json::Value& page = *report->find("page");
  EXPECT_EQ(*page.find("language"), json::Value("nl-NL")) << line;
  EXPECT_EQ(*page.find("locale"), json::Value("nl-NL")) << line;
  // What a date field shows: day, month and year the Dutch way.
  EXPECT_EQ(*page.find("date"), json::Value("15-12-2026")) << line;
  EXPECT_EQ(code, 0);
}

// ---- the real program, seen from the X server

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

std::string window_name(Display* d, ::Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

std::optional<::Window> find_viewable(Display* d, const std::string& title) {
  ::Window root_return, parent;
  ::Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n)) return std::nullopt;
  std::optional<::Window> found;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        window_name(d, children[i]) == title) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

std::size_t distinct_colours(Display* d, ::Window w, int width, int height, int top = 0) {
  XImage* image = XGetImage(d, w, 0, top, width, height - top, AllPlanes, ZPixmap);
  if (!image) return 0;
  std::set<unsigned long> colours;
  for (int y = 0; y < height - top; y += 4)
    for (int x = 0; x < width; x += 4) colours.insert(XGetPixel(image, x, y));
  XDestroyImage(image);
  return colours.size();
}

template <class F>
bool eventually(F f, std::chrono::seconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (f()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return f();
}

// The window manager's delete request: what the close button sends.
void send_close_request(Display* d, ::Window w) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = w;
  close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &close);
  XFlush(d);
}

// Another program holds the administration (its exclusive lock) when the
// program starts: the window says it could not be opened, with the reason,
// instead of waiting out the lock or showing the wizard; "Opnieuw proberen"
// opens it once the other program has let go.
TEST_F(DesktopWindow, AnAdministrationHeldAtStartIsSaidAndOpensOnRetry) {
  TempHome home;
  const std::filesystem::path data = home.path() / "administratie";
  ASSERT_NO_FATAL_FAILURE(make_administration(home, data));
  OtherProgramLock other;
  other.hold(data / "brevaan.db", "BEGIN EXCLUSIVE");
  Child probe({binary("brevaan-window-probe").string(), "--held"}, env(home));
  auto next = [&] {
    std::string text = probe.read_line(180s).value_or("");
    auto v = json::parse(text);
    return v ? *v : json::Value("unreadable line: " + text);
  };
  json::Value held = next();
  ASSERT_TRUE(held.find("held")) << json::to_string(held);
  EXPECT_THAT(held.find("held")->as_string(), HasSubstr("De administratie is bezet; probeer het opnieuw."));
  EXPECT_THAT(held.find("held")->as_string(), Not(HasSubstr("Welkom bij Brevaan")));
  other.release();
  json::Value opened = next();
  EXPECT_EQ(json::to_string(opened), R"({"opened":true})");
  EXPECT_EQ(probe.wait(60s), 0);
  EXPECT_THAT(home.log_text(),
              HasSubstr("[INFO] Database not opened - another program holds it; it is opened at the next command\n"));
}

// The data folder on a file system that never answers when the program
// starts (a FUSE mount whose server never answers, brevaan-unanswering):
// the window shows its start screen naming the folder, with "Opnieuw
// proberen" and "Andere map kiezen", instead of a white page.
TEST_F(DesktopWindow, ADataFolderThatNeverAnswersIsNamedOnTheStartScreen) {
  TempHome home;
  const std::filesystem::path data = home.path() / "administratie";
  ASSERT_NO_FATAL_FAILURE(make_administration(home, data));
  Child probe({binary("brevaan-unanswering").string(), "mount", data.string(), "--",
               binary("brevaan-window-probe").string(), "--held"},
              env(home));
  const std::string line = probe.read_line(180s).value_or("");
  if (line.rfind("brevaan-unanswering: no namespace", 0) == 0) GTEST_SKIP() << line;
  auto said = json::parse(line);
  ASSERT_TRUE(said && said->find("held")) << line;
  const std::string text = said->find("held")->as_string();
  EXPECT_THAT(text, HasSubstr("De map " + data.string() + " reageert niet."));
  EXPECT_THAT(text, HasSubstr("Opnieuw proberen"));
  EXPECT_THAT(text, HasSubstr("Andere map kiezen"));
  EXPECT_THAT(text, Not(HasSubstr("Welkom bij Brevaan")));
  probe.signal(SIGTERM);  // passed on to the program
  EXPECT_TRUE(probe.wait(60s).has_value());
}

TEST_F(DesktopWindow, ProgramOpensItsWindowAndClosingEndsItWithZero) {
  TempHome home;
  Child program({binary("brevaan").string()}, env(home));
  XSetErrorHandler(ignore_x_errors);
  Display* d = XOpenDisplay(x_server->display().c_str());
  ASSERT_TRUE(d) << "cannot open " << x_server->display();

  std::optional<::Window> w;
  ASSERT_TRUE(eventually([&] { return (w = find_viewable(d, "Brevaan")).has_value(); }, 120s))
      << "no window titled Brevaan";
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d, *w, &a));
  // From its first frame the page area has the page's background (#f8f9fa),
  // not a blank grey: unless the page has painted already, that is what shows.
  if (XImage* first = XGetImage(d, *w, a.width - 3, a.height - 3, 1, 1, AllPlanes, ZPixmap)) {
    const unsigned long pixel = XGetPixel(first, 0, 0) & 0xffffff;
    XDestroyImage(first);
    if (pixel != 0xf8f9fa) {
      EXPECT_GT(distinct_colours(d, *w, a.width, a.height, a.height - 800), 20u)
          << "the window shows " << std::hex << pixel << " before the page";
    }
  }
  // The manifest's sizes are the page's: 1280 x 800, at least 1024 x 680; the
  // window adds the menu bar's height to both heights.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(d, *w, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(a.width, 1280);
  EXPECT_EQ(hints.min_width, 1024);
  const int bar = a.height - 800;
  EXPECT_GT(bar, 10) << "no menu bar above the page";
  EXPECT_LT(bar, 80);
  EXPECT_EQ(hints.min_height, 680 + bar);

  // The web application draws into the window: not one flat colour.
  std::size_t colours = 0;
  EXPECT_TRUE(eventually([&] { return (colours = distinct_colours(d, *w, a.width, a.height)) > 20; }, 120s))
      << "screenshot has only " << colours << " colours";

  // The setup step ran before the page's calls were answered.
  std::string log = home.log_text();
  EXPECT_THAT(log, HasSubstr("[INFO] Application started\n"));
  EXPECT_THAT(log, HasSubstr("[INFO] Database not initialized - onboarding required\n"));

  // The close button: the window manager's delete request.
  send_close_request(d, *w);
  EXPECT_EQ(program.wait(60s), 0);
  EXPECT_FALSE(find_viewable(d, "Brevaan").has_value());
  XCloseDisplay(d);
}

// Closing with unsaved work asks first: the close button's request and
// Ctrl+Q each raise the editors' question, "Nee" keeps the program and what
// was typed, and after "Ja" the program ends with exit code 0.
TEST_F(DesktopWindow, ClosingWithUnsavedWorkAsksAndNoKeepsTheProgramOpen) {
  TempHome home;
  Child probe({binary("brevaan-window-probe").string(), "--unsaved"}, env(home));
  auto next = [&] {
    std::string text = probe.read_line(180s).value_or("");
    auto v = json::parse(text);
    return v ? *v : json::Value("unreadable line: " + text);
  };
  json::Value typed = next();
  ASSERT_FALSE(typed.find("error")) << json::to_string(typed);
  ASSERT_EQ(*typed.find("typed"), json::Value("Bakkerij Jansen"));

  XSetErrorHandler(ignore_x_errors);
  Display* d = XOpenDisplay(x_server->display().c_str());
  ASSERT_TRUE(d) << "cannot open " << x_server->display();
  std::optional<::Window> w;
  ASSERT_TRUE(eventually([&] { return (w = find_viewable(d, "Brevaan")).has_value(); }, 60s));

  const json::Value question("Je hebt niet-opgeslagen wijzigingen. Weet je zeker dat je wilt sluiten zonder op te slaan?");
  // The close button, then Ctrl+Q (sent by the probe): "Nee" both times.
  send_close_request(d, *w);
  for (int round = 0; round < 2; ++round) {
    json::Value asked = next();
    ASSERT_FALSE(asked.find("error")) << json::to_string(asked);
    EXPECT_EQ(*asked.find("question"), question);
    EXPECT_EQ(*asked.find("title"), json::Value("Niet-opgeslagen wijzigingen"));
    EXPECT_EQ(*asked.find("answer"), json::Value("Nee"));
    EXPECT_EQ(*asked.find("kept"), json::Value("Bakkerij Jansen"));
  }
  // Well past the time a page has to answer: still running, still shown.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(probe.wait(0ms), std::nullopt);
  EXPECT_TRUE(find_viewable(d, "Brevaan").has_value());

  send_close_request(d, *w);
  json::Value yes = next();
  EXPECT_EQ(*yes.find("answer"), json::Value("Ja")) << json::to_string(yes);
  EXPECT_EQ(probe.wait(60s), 0);
  XCloseDisplay(d);
}

// A screen of 1280 x 800: the manifest's 800-pixel page with the menu bar on
// top would run off its bottom. The first window fits the work area; the size
// the user then gives it is the size of the next start.
TEST(DesktopWindowSize, FirstWindowFitsASmallScreenAndTheNextStartKeepsTheUsersSize) {
  XServer small("1280x800x24");
  if (!small.running()) GTEST_SKIP() << "no X server for the window tests: " << small.failure();
  TempHome home;
  auto e = home.env();
  e["DISPLAY"] = small.display();
  e["GDK_BACKEND"] = "x11";
  e["GTK_CSD"] = "0";
  e["NO_AT_BRIDGE"] = "1";
  e["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home.path() / "no-bus").string();
  XSetErrorHandler(ignore_x_errors);
  Display* d = XOpenDisplay(small.display().c_str());
  ASSERT_TRUE(d) << "cannot open " << small.display();

  auto open_window = [&] {
    std::optional<::Window> w;
    EXPECT_TRUE(eventually([&] { return (w = find_viewable(d, "Brevaan")).has_value(); }, 120s))
        << "no window titled Brevaan";
    return w;
  };
  auto close_window = [&](Child& program, ::Window w) {
    send_close_request(d, w);
    EXPECT_EQ(program.wait(60s), 0);
  };
  auto bottom = [&](::Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 0;
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return y + a.height;
  };

  {
    Child program({binary("brevaan").string()}, e);
    auto w = open_window();
    ASSERT_TRUE(w);
    EXPECT_LE(bottom(*w), 800) << "the window's bottom lies off the screen";
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, *w, &a));
    EXPECT_EQ(a.width, 1280);

    // The user makes it smaller; the program follows the server's size.
    XResizeWindow(d, *w, 1100, 720);
    XFlush(d);
    EXPECT_TRUE(eventually([&] { return XGetWindowAttributes(d, *w, &a) && a.width == 1100 && a.height == 720; }, 30s));
    // The server sends the program its configure event before the close
    // request below, and the program handles them in that order.
    close_window(program, *w);
  }
  {
    Child program({binary("brevaan").string()}, e);
    auto w = open_window();
    ASSERT_TRUE(w);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, *w, &a));
    EXPECT_EQ(a.width, 1100);
    EXPECT_EQ(a.height, 720);
    close_window(program, *w);
  }
  XCloseDisplay(d);
}

TEST(DesktopStart, WithoutADisplayEndsWithExitCode101) {
  TempHome home;
  auto e = home.env();
  e["DISPLAY"] = "";
  e["WAYLAND_DISPLAY"] = "";
  e["GDK_BACKEND"] = "x11";
  Child program({binary("brevaan").string()}, e);
  EXPECT_EQ(program.wait(60s), 101);
  // Nothing is logged before the setup step.
  EXPECT_FALSE(std::filesystem::exists(home.log_file()));
}

}  // namespace
}  // namespace brevaan::testing

#endif
