// Start time and memory of the desktop program under an X server of its own.
//
// Each run launches build/brevaan with a fresh home and watches its window's
// pixels from the X server (every ~10 ms):
//   window    the window titled "Brevaan" is mapped
//   colour    the page area shows the page's background colour (no blank grey)
//   painted   the page area holds a screen: text and shapes, not one flat colour
//   settled   the last change of the page area before it stayed still for 2 s
// Three homes: a fresh one (the onboarding wizard), one with a small
// administration (the dashboard; a company and 25 relations) and one with a
// real year (the dashboard of bench/seed_year.h: 200 relations, 2,000
// invoices, 500 credit notes, 2,000 expenses). The reference is bench_minimal_window (a
// WebKitGTK window with the same settings and a page of text); the runs take
// turns between them, and each "painted" is also given as a ratio to the
// reference's: of the medians, and run by run (median and range), which a
// busy machine moves less.
//
// Memory: PSS of the program and of every process below it (the web view's
// processes), from /proc/PID/smaps_rollup, of every window in every run at a
// fixed moment after its start (8 s unless --memory-at says otherwise), as a
// ratio to the reference's in the same run. Then, on both administrations, it
// chooses "Relaties" (Ctrl+2) and takes RSS and PSS again with the relation
// list shown, once the window has been still for 1.5 s and, with
// --listed-later, that many seconds later once more (what the web process
// still holds then).
//
//   bench_launch [--runs N] [--before PATH] [--before-reference PATH] [--memory-at SECONDS]
//                [--listed-later SECONDS] [--env NAME=VALUE]... [--homes fresh,administration,year]
//
// --before also starts another build of the program (PATH) in the same
// rounds, on both homes; --before-reference the reference window of that
// build as well. --env sets a variable for every window started (its web
// processes inherit it: a JavaScriptCore option such as
// JSC_useConcurrentJIT=false, for an experiment). --homes takes only the
// homes named (all three unless it is given).
//
// Prints figures only; nothing here passes or fails on a time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "bench_support.h"
#include "desktop/process_support.h"
#include "invoke/runner.h"
#include "seed_year.h"
#include "support/files.h"

namespace {

using brevaan::bench::load_average;
using brevaan::bench::median;
using brevaan::bench::window_env;

namespace fs = std::filesystem;
using brevaan::testing::binary;
using brevaan::testing::read_file;
using brevaan::testing::Child;
using brevaan::testing::XServer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The light theme's page background (the --color-bg token).
constexpr unsigned long kPageBackground = 0xf8f9fa;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

std::optional<::Window> find_viewable(Display* d, const char* title) {
  ::Window root_return, parent;
  ::Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n)) return std::nullopt;
  std::optional<::Window> found;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    char* name = nullptr;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && XFetchName(d, children[i], &name) &&
        name && std::strcmp(name, title) == 0) {
      found = children[i];
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

struct Frame {
  std::size_t colours = 0;
  uint64_t hash = 0;
  bool page_colour = false;
};

// The page area (below the menu bar), sampled every second pixel.
std::optional<Frame> look(Display* d, ::Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.height <= 800) return std::nullopt;
  const int top = a.height - 800;
  XImage* image = XGetImage(d, w, 0, top, static_cast<unsigned>(a.width), 800, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Frame f;
  std::set<unsigned long> colours;
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < 800; y += 2) {
    for (int x = 0; x < a.width; x += 2) {
      unsigned long p = XGetPixel(image, x, y) & 0xffffff;
      colours.insert(p);
      h = (h ^ p) * 1099511628211ull;
    }
  }
  // A corner far from any widget shows the page's own background.
  f.page_colour = (XGetPixel(image, a.width - 3, 797) & 0xffffff) == kPageBackground ||
                  (XGetPixel(image, a.width / 2, 400) & 0xffffff) == kPageBackground;
  XDestroyImage(image);
  f.colours = colours.size();
  f.hash = h;
  return f;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Timings {
  double window = -1, colour = -1, painted = -1, settled = -1;
};

// Watches the window from launch until the page has been still for 2 s.
std::optional<Timings> watch(Display* d, const char* title, Clock::time_point start, ::Window& window_out) {
  Timings t;
  std::optional<::Window> w;
  while (!(w = find_viewable(d, title))) {
    if (Clock::now() - start > 60s) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
  t.window = ms(Clock::now() - start);
  window_out = *w;
  uint64_t last_hash = 0;
  Clock::time_point last_change = Clock::now();
  while (Clock::now() - start < 90s) {
    auto f = look(d, *w);
    auto now = Clock::now();
    if (f) {
      if (t.colour < 0 && f->page_colour) t.colour = ms(now - start);
      if (t.painted < 0 && f->colours >= 20) t.painted = ms(now - start);
      if (f->hash != last_hash) {
        last_hash = f->hash;
        last_change = now;
        t.settled = ms(now - start);
      } else if (t.painted >= 0 && now - last_change >= 2s) {
        return t;
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  return t;
}

// Waits until the page has not changed for 1.5 s (after a navigation).
void wait_still(Display* d, ::Window w) {
  uint64_t last = 0;
  auto changed = Clock::now(), start = Clock::now();
  while (Clock::now() - start < 30s) {
    auto f = look(d, w);
    if (f && f->hash != last) {
      last = f->hash;
      changed = Clock::now();
    } else if (Clock::now() - changed >= 1500ms) {
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

void press_ctrl(Display* d, ::Window w, KeySym key) {
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  XWarpPointer(d, None, w, 0, 0, 0, 0, a.width / 2, a.height / 2);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), k = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, ctrl, True, 0);
  XTestFakeKeyEvent(d, k, True, 0);
  XTestFakeKeyEvent(d, k, False, 0);
  XTestFakeKeyEvent(d, ctrl, False, 0);
  XSync(d, False);
}

struct Memory {
  std::string name;
  pid_t pid;
  long rss_kb = 0, pss_kb = 0;
  // Resident pages of this process that no process before it in the tree
  // has (the tree's pages counted once, whoever else on the machine maps
  // them); needs the page frame numbers of /proc/PID/pagemap (root).
  long once_kb = 0;
};

// Adds the page frames of `pid`'s resident pages to `seen`; returns how many
// of them were new, in KB (0 when the frame numbers cannot be read).
long new_resident_kb(pid_t pid, std::unordered_set<uint64_t>& seen) {
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream smaps(dir + "/smaps");
  const int pagemap = ::open((dir + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (!smaps || pagemap < 0) {
    if (pagemap >= 0) ::close(pagemap);
    return 0;
  }
  const long page = ::sysconf(_SC_PAGESIZE);
  long added = 0;
  uint64_t from = 0, to = 0;
  std::string line;
  std::vector<uint64_t> entries(8192);
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
        line.find(':') > line.find(' ')) {
      from = std::strtoull(line.c_str(), nullptr, 16);
      to = std::strtoull(line.c_str() + line.find('-') + 1, nullptr, 16);
      continue;
    }
    if (line.rfind("Rss:", 0) != 0 || std::strtol(line.c_str() + 4, nullptr, 10) == 0) continue;
    for (uint64_t at = from / page; at < to / page;) {
      const size_t n = std::min<uint64_t>(entries.size(), to / page - at);
      const ssize_t got = ::pread(pagemap, entries.data(), n * 8, static_cast<off_t>(at * 8));
      if (got <= 0) break;
      for (ssize_t i = 0; i < got / 8; ++i) {
        const uint64_t e = entries[static_cast<size_t>(i)];
        const uint64_t frame = e & ((uint64_t{1} << 55) - 1);
        if ((e >> 63) && frame != 0 && seen.insert(frame).second) added += page / 1024;
      }
      at += static_cast<uint64_t>(got / 8);
    }
  }
  ::close(pagemap);
  return added;
}

long rollup_field(const std::string& text, const char* field) {
  auto at = text.find(std::string("\n") + field);
  if (at == std::string::npos) return 0;
  return std::strtol(text.c_str() + at + std::strlen(field) + 1, nullptr, 10);
}

// The program and every process below it.
std::vector<Memory> memory_of_tree(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, std::string> name;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string id = e.path().filename().string();
    if (id.empty() || !std::all_of(id.begin(), id.end(), ::isdigit)) continue;
    std::string stat = read_file(e.path() / "stat");
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    pid_t pid = std::stoi(id);
    name[pid] = stat.substr(open + 1, close - open - 1);
    parent[pid] = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
  }
  std::vector<Memory> out;
  std::vector<pid_t> todo{root};
  std::unordered_set<uint64_t> seen;
  while (!todo.empty()) {
    pid_t p = todo.back();
    todo.pop_back();
    std::string rollup = "\n" + read_file(fs::path("/proc") / std::to_string(p) / "smaps_rollup");
    out.push_back({name[p], p, rollup_field(rollup, "Rss:"), rollup_field(rollup, "Pss:"), new_resident_kb(p, seen)});
    for (const auto& [child, par] : parent)
      if (par == p) todo.push_back(child);
  }
  return out;
}

enum class Home { Fresh, Administration, Year };

// A home with one year of an active practice.
bool make_year(const brevaan::testing::InvokeHome& home) {
  const fs::path data = home.root() / "administratie";
  home.run("{\"id\":1,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"" + data.string() +
           "\",\"company\":{\"name\":\"Studio Bench\",\"address\":\"Straat 1\"}}}\n");
  return brevaan::bench::seed_one_year(data / "brevaan.db");
}

// A home with an administration: the company and a page of relations.
void make_administration(const brevaan::testing::InvokeHome& home) {
  std::string in = "{\"id\":1,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"" +
                   (home.root() / "administratie").string() + "\",\"company\":{\"name\":\"Studio Bench\"}}}\n";
  home.run(in);
  auto company = home.run("{\"id\":1,\"cmd\":\"get_company\",\"args\":{}}\n");
  auto at = company.out.find("\"id\":\"");
  if (at == std::string::npos) return;
  std::string company_id = company.out.substr(at + 6, company.out.find('"', at + 6) - at - 6);
  std::string batch = "{\"id\":0,\"cmd\":\"reinitialize_database\",\"args\":{}}\n";
  for (int i = 1; i <= 25; ++i) {
    batch += "{\"id\":" + std::to_string(i) + ",\"cmd\":\"create_business\",\"args\":{\"business\":{\"id\":\"\","
             "\"company_id\":\"" + company_id + "\",\"name\":\"Relatie " + std::to_string(i) +
             " B.V.\",\"city\":\"Utrecht\",\"email\":\"info@relatie" + std::to_string(i) +
             ".nl\",\"payment_term\":14,\"is_customer\":true,\"is_supplier\":" + (i % 3 ? "false" : "true") +
             ",\"is_active\":true,\"created_at\":\"\"}}}\n";
  }
  home.run(batch);
}

void close_window(Display* d, ::Window w) {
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

// "median (lowest–highest)" of a series.
std::string spread(const std::vector<double>& v, const char* format) {
  if (v.empty()) return "-";
  char buf[96];
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  std::string out;
  std::snprintf(buf, sizeof buf, format, median(v));
  out = buf;
  out += " (";
  std::snprintf(buf, sizeof buf, format, *lo);
  out += buf;
  out += "-";
  std::snprintf(buf, sizeof buf, format, *hi);
  out += buf;
  out += ")";
  return out;
}

// A process tree's memory in MB: PSS of the program itself, its web
// processes, its network process and all; and its resident pages counted
// once (shared libraries and shared memory once for the whole tree, however
// many processes elsewhere map them too).
struct Footprint {
  double program = 0, web = 0, network = 0, all = 0, once = 0;
};

Footprint footprint_of(const std::vector<Memory>& tree) {
  Footprint f;
  for (size_t i = 0; i < tree.size(); ++i) {
    const double mb = tree[i].pss_kb / 1024.0;
    f.all += mb;
    f.once += tree[i].once_kb / 1024.0;
    if (i == 0) f.program += mb;
    else if (tree[i].name.rfind("WebKitWebProces", 0) == 0) f.web += mb;
    else if (tree[i].name.rfind("WebKitNetworkPr", 0) == 0) f.network += mb;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string before, before_reference;
  double memory_at = 8;
  double listed_later = 0;
  std::vector<std::string> extra_env;
  std::string homes = "fresh,administration,year";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--homes") homes = std::string(",") + argv[i + 1] + ",";
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--before") before = argv[i + 1];
    if (std::string(argv[i]) == "--before-reference") before_reference = argv[i + 1];
    if (std::string(argv[i]) == "--listed-later") listed_later = std::max(0.0, std::atof(argv[i + 1]));
    if (std::string(argv[i]) == "--env" && std::strchr(argv[i + 1], '=')) extra_env.push_back(argv[i + 1]);
    if (std::string(argv[i]) == "--memory-at") memory_at = std::max(1.0, std::atof(argv[i + 1]));
  }

  XServer x;
  if (!x.running()) {
    std::printf("bench_launch: skipped, %s\n", x.failure().c_str());
    return 0;
  }
  XSetErrorHandler(ignore_x_errors);
  Display* d = XOpenDisplay(x.display().c_str());
  if (!d) {
    std::printf("bench_launch: skipped, cannot open %s\n", x.display().c_str());
    return 0;
  }

  std::printf("launch -> first frames under Xvfb, median of %d runs (ms); load at start %s\n", runs,
              load_average().c_str());
  std::printf("%-16s %8s %8s %8s %8s %10s %20s\n", "window", "window", "colour", "painted", "settled", "painted/ref",
              "same run: median (range)");
  std::vector<Memory> memory;
  struct Contender {
    std::string name, program, title;
    Home home = Home::Fresh;
    bool reference = false;
    size_t reference_index = 0;  // the reference window it is compared with
    std::vector<double> window, colour, painted, settled;
    std::vector<Footprint> at_moment;       // every run, memory_at seconds after the start
    std::vector<double> ratio, ratio_once;  // at_moment ÷ the reference's, same run
    std::vector<double> painted_ratio;      // painted ÷ the reference's, same run
    std::vector<double> listed;       // pages counted once with the relation list shown
    std::vector<double> listed_later; // and listed_later seconds after that
  };
  std::vector<Contender> all;
  const auto wanted = [&homes](const char* name) { return homes.find(name) != std::string::npos; };
  auto add = [&all, &wanted](std::string name, std::string program, Home home, bool reference, size_t against) {
    if (!reference && !wanted(home == Home::Fresh ? "fresh" : home == Home::Year ? "year" : "administration")) return;
    Contender c;
    c.name = std::move(name);
    c.program = std::move(program);
    c.title = reference ? "Brevaan minimal" : "Brevaan";
    c.home = home;
    c.reference = reference;
    c.reference_index = reference ? all.size() : against;
    all.push_back(std::move(c));
  };
  add("minimal WebKit", binary("bench/bench_minimal_window").string(), Home::Fresh, true, 0);
  add("fresh", binary("brevaan").string(), Home::Fresh, false, 0);
  add("administration", binary("brevaan").string(), Home::Administration, false, 0);
  add("year", binary("brevaan").string(), Home::Year, false, 0);
  size_t before_against = 0;
  if (!before_reference.empty()) {
    before_against = all.size();
    add("minimal, before", before_reference, Home::Fresh, true, 0);
  }
  if (!before.empty()) {
    add("fresh, before", before, Home::Fresh, false, before_against);
    add("adm., before", before, Home::Administration, false, before_against);
    add("year, before", before, Home::Year, false, before_against);
  }
  // The breakdown printed at the end: this build's largest home, its last run.
  size_t breakdown = all.size();
  for (Home largest : {Home::Year, Home::Administration})
    for (size_t k = 0; k < all.size() && breakdown == all.size(); ++k)
      if (!all[k].reference && all[k].home == largest) breakdown = k;
  for (int run = 0; run < runs; ++run) {
    std::map<size_t, Footprint> reference_memory;
    std::map<size_t, double> reference_painted;
    for (size_t k = 0; k < all.size(); ++k) {
      Contender& c = all[k];
      brevaan::testing::InvokeHome home("launch-" + std::to_string(k));
      if (c.home == Home::Administration) make_administration(home);
      if (c.home == Home::Year && !make_year(home)) {
        std::printf("bench_launch: seeding the year failed\n");
        return 1;
      }
      auto start = Clock::now();
      // The program's update check and font repository point at a closed loopback port: a bench
      // reaches no outside address. The minimal window has no network services.
      std::vector<std::string> command = {c.program};
      if (!c.reference)
        command.insert(command.end(), {"--vendor-url=https://127.0.0.1:9", "--font-repository-url=https://127.0.0.1:9"});
      auto env = window_env(home, x.display());
      for (const std::string& e : extra_env) env[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
      Child program(command, env);
      ::Window w = 0;
      auto t = watch(d, c.title.c_str(), start, w);
      if (!t) {
        std::printf("bench_launch: no window of %s within 60 s\n", c.program.c_str());
        return 1;
      }
      c.window.push_back(t->window);
      c.colour.push_back(t->colour);
      c.painted.push_back(t->painted);
      c.settled.push_back(t->settled);
      if (c.reference) reference_painted[k] = t->painted;
      if (auto ref = reference_painted.find(c.reference_index); ref != reference_painted.end() && ref->second > 0)
        c.painted_ratio.push_back(t->painted / ref->second);
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(memory_at)));
      const Footprint at = footprint_of(memory_of_tree(program.pid()));
      c.at_moment.push_back(at);
      if (c.reference) reference_memory[k] = at;
      if (auto ref = reference_memory.find(c.reference_index); ref != reference_memory.end()) {
        c.ratio.push_back(at.all / ref->second.all);
        if (ref->second.once > 0) c.ratio_once.push_back(at.once / ref->second.once);
      }
      if (c.home != Home::Fresh) {
        press_ctrl(d, w, XK_2);  // "Relaties"
        wait_still(d, w);
        auto tree = memory_of_tree(program.pid());
        c.listed.push_back(footprint_of(tree).once);
        if (k == breakdown && run == runs - 1) memory = tree;
        if (listed_later > 0) {
          std::this_thread::sleep_for(std::chrono::duration<double>(listed_later));
          c.listed_later.push_back(footprint_of(memory_of_tree(program.pid())).once);
        }
        if (read_file(home.log_file()).find("Menu event received: menu_nav_businesses") == std::string::npos)
          std::printf("bench_launch: the relation list was not chosen; memory is of the dashboard\n");
      }
      close_window(d, w);
      if (!program.wait(30s)) program.signal(SIGKILL);
    }
  }
  for (const Contender& c : all) {
    std::printf("%-16s %8.0f %8.0f %8.0f %8.0f %9.2fx %20s\n", c.name.c_str(), median(c.window), median(c.colour),
                median(c.painted), median(c.settled), median(c.painted) / median(all[c.reference_index].painted),
                spread(c.painted_ratio, "%.2f").c_str());
  }
  std::printf("load at end %s\n", load_average().c_str());

  std::printf("\nmemory %.0f s after the start, MB, median (lowest-highest) of %d runs; ratios to the minimal window of"
              " the same run\n", memory_at, runs);
  char later_heading[48];
  std::snprintf(later_heading, sizeof later_heading, "relations +%.0f s", listed_later);
  std::printf("%-16s %-16s %-16s %-16s %-16s %-18s %-16s %-18s %-16s %s\n", "window", "PSS program", "web process",
              "network", "PSS all", "PSS / minimal", "pages once", "once / minimal", "once, relations",
              listed_later > 0 ? later_heading : "");
  for (const Contender& c : all) {
    std::vector<double> program, web, network, total, once;
    for (const Footprint& f : c.at_moment) {
      program.push_back(f.program);
      web.push_back(f.web);
      network.push_back(f.network);
      total.push_back(f.all);
      once.push_back(f.once);
    }
    std::printf("%-16s %-16s %-16s %-16s %-16s %-18s %-16s %-18s %-16s %s\n", c.name.c_str(),
                spread(program, "%.0f").c_str(), spread(web, "%.0f").c_str(), spread(network, "%.0f").c_str(),
                spread(total, "%.0f").c_str(), spread(c.ratio, "%.2f").c_str(), spread(once, "%.0f").c_str(),
                spread(c.ratio_once, "%.2f").c_str(), spread(c.listed, "%.0f").c_str(),
                listed_later > 0 ? spread(c.listed_later, "%.0f").c_str() : "");
  }

  std::printf(
      "\nmemory with the relation list shown, %s, last run (MB; \"once\": pages no process above it holds)\n"
      "%-22s %8s %8s %8s\n",
      breakdown < all.size() ? all[breakdown].name.c_str() : "-", "process", "RSS", "PSS", "once");
  long rss = 0, pss = 0, once = 0;
  for (const auto& m : memory) {
    std::printf("%-22s %8.1f %8.1f %8.1f\n", m.name.c_str(), m.rss_kb / 1024.0, m.pss_kb / 1024.0, m.once_kb / 1024.0);
    rss += m.rss_kb;
    pss += m.pss_kb;
    once += m.once_kb;
  }
  std::printf("%-22s %8.1f %8.1f %8.1f\n", "all", rss / 1024.0, pss / 1024.0, once / 1024.0);
  XCloseDisplay(d);
  return 0;
}
