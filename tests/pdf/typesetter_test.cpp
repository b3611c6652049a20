// The real typesetting helper through the core's client: PDFs out, the
// engine's diagnostics, what a document can and cannot reach (system fonts,
// files), and a helper that dies or hangs mid-compile.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "pdf/export.h"
#include "pdf_support.h"
#include "typesetter/typesetter.h"

namespace brevaan::pdf_tests {
namespace {

namespace fs = std::filesystem;
using pdf::NodeTypesetter;
using pdf::TypesetFault;
using pdf::TypesetRequest;

// Seconds of work for the engine: long enough to kill it halfway.
// Runs for minutes without growing: nested loops instead of one huge range,
// which would build its whole array first.
constexpr const char* kSlowMarkup =
    "#let n = 0\n#for i in range(100000) { for j in range(100000) { n += 1 } }\n#n\n";

TypesetRequest markup(std::string source) {
  TypesetRequest r;
  r.source = std::move(source);
  return r;
}

class TypesetterTest : public PdfHomeTest {
 protected:
  fs::path write_pdf(const std::string& name, const std::string& bytes) {
    fs::path p = root() / name;
    write_file(p, bytes);
    return p;
  }
};

TEST_F(TypesetterTest, MakesAnA4PdfAndKeepsOneHelper) {
  NodeTypesetter ts;
  EXPECT_EQ(ts.pid(), 0) << "started before the first request";
  auto r = ts.typeset(markup("#set page(paper: \"a4\")\nHallo wereld\n#pagebreak()\nTweede"));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.pdf.substr(0, 5), "%PDF-");
  EXPECT_EQ(r.pages, 2);
  fs::path pdf = write_pdf("a.pdf", r.pdf);
  EXPECT_NE(pdf_info(pdf).find("595.276 x 841.89 pts (A4)"), std::string::npos) << pdf_info(pdf);
  std::string text = pdf_text(pdf);
  EXPECT_NE(text.find("Hallo wereld"), std::string::npos) << text;
  EXPECT_NE(text.find("Tweede"), std::string::npos) << text;

  pid_t first = ts.pid();
  EXPECT_GT(first, 0);
  auto again = ts.typeset(markup("Nog een"));
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_EQ(ts.pid(), first) << "the helper is kept between requests";
}

// Between requests the helper sleeps on its channel: its main thread wakes
// for the next request, not every millisecond to look for one.
TEST_F(TypesetterTest, AHelperAtRestSleepsOnItsChannel) {
  NodeTypesetter ts;
  ASSERT_TRUE(ts.typeset(markup("Hallo")).ok());
  auto wakeups = [&] {
    std::ifstream status("/proc/" + std::to_string(ts.pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1L;
  };
  const long before = wakeups();
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(wakeups() - before, 20) << "the helper's main thread kept waking while it waited";
}

TEST_F(TypesetterTest, DiagnosticsBecomeTheCompileFailureAndTheHelperStays) {
  NodeTypesetter ts;
  struct Case {
    std::string source;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"#panic(1)", "Typst compilation failed: panicked with: 1"},
      {"#let x = ", "Typst compilation failed: "},
      {"#image(\"attachments/weg.png\")", "Typst compilation failed: file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto r = ts.typeset(markup(c.source));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fault, TypesetFault::Rejected);
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
  }
  pid_t pid = ts.pid();
  auto ok = ts.typeset(markup("Daarna goed"));
  EXPECT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(ts.pid(), pid);
}

TEST_F(TypesetterTest, ReachesOnlyTheFilesOfItsRequest) {
  NodeTypesetter ts;
  // The data folder, the database beside it and any system file are out of reach.
  write_file(data() / "brevaan.db", "SQLite format 3");
  write_file(attachments() / "logo.png", png_bytes());
  for (const std::string& path : {data().string() + "/brevaan.db", std::string("/etc/hostname"),
                                  std::string("../brevaan.db"), std::string("attachments/logo.png")}) {
    SCOPED_TRACE(path);
    auto r = ts.typeset(markup("#read(\"" + path + "\")"));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.find("file not found") != std::string::npos ||
                r.error.find("access denied") != std::string::npos)
        << r.error;
  }

  // A file that goes along with the request is there for that request only.
  TypesetRequest with_logo = markup("#image(\"attachments/logo.png\", width: 2cm)");
  with_logo.files.push_back({"attachments/logo.png", png_bytes()});
  auto r = ts.typeset(with_logo);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(pdf_image_count(write_pdf("logo.pdf", r.pdf)), 1);
  auto after = ts.typeset(markup("#image(\"attachments/logo.png\", width: 2cm)"));
  EXPECT_FALSE(after.ok()) << "a file of an earlier request stayed readable";

  TypesetRequest outside = markup("x");
  outside.files.push_back({"../outside.png", png_bytes()});
  EXPECT_FALSE(ts.typeset(outside).ok());
}

TEST_F(TypesetterTest, UsesNoSystemFontOnlyBuiltInOnesAndThoseItIsGiven) {
  const fs::path system_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(fs::exists(system_font)) << "fonts-dejavu-core is installed by scripts/setup.sh";
  NodeTypesetter ts;
  const std::string source = "#set text(font: \"DejaVu Sans\")\nTekst in een systeemlettertype";

  auto plain = ts.typeset(markup(source));
  ASSERT_TRUE(plain.ok()) << plain.error;
  std::string fonts = pdf_fonts(write_pdf("plain.pdf", plain.pdf));
  ASSERT_FALSE(fonts.empty());
  EXPECT_EQ(fonts.find("+DejaVuSans "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LibertinusSerif"), std::string::npos) << fonts;

  TypesetRequest given = markup(source);
  given.fonts.push_back(read_file(system_font));
  auto with_font = ts.typeset(given);
  ASSERT_TRUE(with_font.ok()) << with_font.error;
  fonts = pdf_fonts(write_pdf("given.pdf", with_font.pdf));
  EXPECT_NE(fonts.find("+DejaVuSans "), std::string::npos) << fonts;
}

// Bytes the helper has read so far (its standard input included).
long long helper_read_bytes(pid_t pid) {
  std::string io = read_file("/proc/" + std::to_string(pid) + "/io");
  const size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

// A font file travels to a helper once: later documents name it, and still
// print in it; a new helper gets it again, and a request the helper refuses
// does not leave the client believing it was kept.
TEST_F(TypesetterTest, AFontTravelsOncePerHelper) {
  const std::string sans = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const std::string serif = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  ASSERT_GT(sans.size(), 500'000u);
  NodeTypesetter ts;
  auto in_font = [&](const std::string& font, const char* family, const char* name) {
    TypesetRequest r = markup(std::string("#set text(font: \"") + family + "\")\nTekst " + name);
    r.fonts.push_back(font);
    auto out = ts.typeset(r);
    EXPECT_TRUE(out.ok()) << name << ": " << out.error;
    return pdf_fonts(write_pdf(std::string(name) + ".pdf", out.pdf));
  };
  ASSERT_TRUE(ts.typeset(markup("warm")).ok());
  const pid_t pid = ts.pid();

  long long before = helper_read_bytes(pid);
  EXPECT_NE(in_font(sans, "DejaVu Sans", "first").find("+DejaVuSans "), std::string::npos);
  EXPECT_GE(helper_read_bytes(pid) - before, static_cast<long long>(sans.size()));

  before = helper_read_bytes(pid);
  EXPECT_NE(in_font(sans, "DejaVu Sans", "again").find("+DejaVuSans "), std::string::npos);
  EXPECT_NE(in_font(serif, "DejaVu Serif", "other").find("+DejaVuSerif "), std::string::npos);
  const long long second = helper_read_bytes(pid) - before;
  EXPECT_GE(second, static_cast<long long>(serif.size()));
  EXPECT_LT(second, static_cast<long long>(serif.size() + sans.size() / 2)) << "the first font travelled again";
  EXPECT_NE(in_font(sans, "DejaVu Sans", "back").find("+DejaVuSans "), std::string::npos);

  // Refused before anything is set: a file outside the root, with a font
  // the helper has not seen.
  const std::string bold = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  TypesetRequest refused = markup("x");
  refused.files.push_back({"../outside.png", png_bytes()});
  refused.fonts.push_back(bold);
  EXPECT_FALSE(ts.typeset(refused).ok());
  EXPECT_NE(in_font(bold, "DejaVu Sans", "bold").find("DejaVuSans-Bold"), std::string::npos);

  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ::waitpid(pid, nullptr, 0);  // gone before the next request looks
  EXPECT_NE(in_font(sans, "DejaVu Sans", "new helper").find("+DejaVuSans "), std::string::npos);
  EXPECT_NE(ts.pid(), pid);
}

// The engine keeps memory of every document it converted; a helper past its
// limit goes after its answer, whether the document made it or not, and the
// next request starts a new one that is given the fonts again.
TEST_F(TypesetterTest, AHelperPastItsMemoryLimitIsEndedAfterItsAnswer) {
  const std::string sans = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  pdf::NodeTypesetterOptions options;
  options.memory_limit = 1;  // every helper is past it
  NodeTypesetter ts(options);
  auto in_sans = [&](const std::string& text) {
    TypesetRequest r = markup("#set text(font: \"DejaVu Sans\")\n" + text);
    r.fonts.push_back(sans);
    auto out = ts.typeset(r);
    EXPECT_EQ(ts.pid(), 0) << text << ": the helper stayed";
    return out;
  };
  for (const char* text : {"Eerste", "Tweede"}) {
    SCOPED_TRACE(text);
    auto r = in_sans(text);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.pages, 1);
    const fs::path pdf = write_pdf(std::string(text) + ".pdf", r.pdf);
    EXPECT_NE(pdf_text(pdf).find(text), std::string::npos);
    EXPECT_NE(pdf_fonts(pdf).find("+DejaVuSans "), std::string::npos) << "the new helper lacked the font";
  }
  auto failed = in_sans("#panic(2)");
  EXPECT_EQ(failed.fault, TypesetFault::Rejected);
  EXPECT_EQ(failed.error, "Typst compilation failed: panicked with: 2");

  // Without a limit (or under it) the helper is kept.
  options.memory_limit = 0;
  NodeTypesetter kept(options);
  ASSERT_TRUE(kept.typeset(markup("een")).ok());
  const pid_t pid = kept.pid();
  ASSERT_TRUE(kept.typeset(markup("twee")).ok());
  EXPECT_EQ(kept.pid(), pid);
}

// Large documents one after another stay within the helper's memory bound:
// after each the helper lets go of what the engine kept of it, so it is not
// ended for its memory and the next export finds it running. (Each of these
// thousand-row tables left some 70 to 100 MB behind while the engine kept
// its last documents.)
TEST_F(TypesetterTest, LargeDocumentsInARowLeaveTheHelperWithinItsMemoryBound) {
  pdf::NodeTypesetterOptions options;
  options.memory_limit = size_t{300} << 20;
  NodeTypesetter ts(options);
  ASSERT_TRUE(ts.typeset(markup("warm")).ok());
  const pid_t pid = ts.pid();
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    std::string table = "#table(columns: 4,\n";
    for (int i = 0; i < 1000; ++i) {
      table += "[Regel " + std::to_string(i) + " van document " + std::to_string(d) + "], [" +
               std::to_string(i * 7919 % 1000) + "], [" + std::to_string((i * 31 + d) % 9999) + ",00], [21%],\n";
    }
    auto r = ts.typeset(markup(table + ")\n"));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GT(r.pages, 10);
    EXPECT_EQ(ts.pid(), pid) << "the helper was ended for its memory";
  }
  auto small = ts.typeset(markup("Daarna een gewone factuur"));
  ASSERT_TRUE(small.ok()) << small.error;
  EXPECT_EQ(ts.pid(), pid);
}

TEST_F(TypesetterTest, ConcurrentRequestsEachGetTheirOwnPdf) {
  NodeTypesetter ts;
  std::vector<std::future<pdf::TypesetResult>> runs;
  for (int i = 0; i < 4; ++i) {
    runs.push_back(std::async(std::launch::async, [&ts, i] {
      TypesetRequest r = markup("Document nummer " + std::to_string(i));
      r.files.push_back({"attachments/logo.png", png_bytes(2 + i, 2)});
      return ts.typeset(r);
    }));
  }
  for (int i = 0; i < 4; ++i) {
    auto r = runs[i].get();
    ASSERT_TRUE(r.ok()) << r.error;
    std::string text = pdf_text(write_pdf("c" + std::to_string(i) + ".pdf", r.pdf));
    EXPECT_NE(text.find("Document nummer " + std::to_string(i)), std::string::npos) << text;
  }
}

TEST_F(TypesetterTest, AHelperKilledMidCompileGivesOneErrorAndTheNextRequestWorks) {
  NodeTypesetter ts;
  ASSERT_TRUE(ts.typeset(markup("warm")).ok());
  pid_t pid = ts.pid();
  auto slow = std::async(std::launch::async, [&] { return ts.typeset(markup(kSlowMarkup)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  auto r = slow.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.fault, TypesetFault::Unavailable);
  EXPECT_EQ(r.error, "Typst compilation failed: the typesetter stopped (signal 9)");
  EXPECT_EQ(ts.pid(), 0);

  auto next = ts.typeset(markup("Weer goed"));
  ASSERT_TRUE(next.ok()) << next.error;
  EXPECT_NE(ts.pid(), pid);
}

TEST_F(TypesetterTest, ACompileOverTheTimeOutKillsTheHelperAndTheNextRequestStartsANewOne) {
  pdf::NodeTypesetterOptions options;
  // Generous enough that the next request's cold start and first compile fit
  // in it on a loaded machine; the slow document never does.
  options.timeout = std::chrono::milliseconds(3000);
  NodeTypesetter ts(options);
  ASSERT_TRUE(ts.typeset(markup("warm")).ok());
  pid_t pid = ts.pid();

  auto r = ts.typeset(markup(kSlowMarkup));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error, "Typst compilation failed: no answer within 3 s; the typesetter was stopped");
  EXPECT_EQ(r.fault, TypesetFault::OverBound);
  EXPECT_EQ(pdf::typeset_failure(r).text, pdf::kPdfTypesetOverBoundText);
  EXPECT_EQ(ts.pid(), 0);
  EXPECT_NE(::kill(pid, 0), 0) << "the hung helper still runs";

  auto next = ts.typeset(markup("Weer goed"));
  EXPECT_TRUE(next.ok()) << next.error;
}

// A document that makes the helper grow past the job's memory bound is
// ended while it works (not after an answer that would never come) and
// answered in Dutch; the next request starts a new helper.
TEST_F(TypesetterTest, ADocumentPastTheMemoryBoundIsEndedWhileItWorks) {
  pdf::NodeTypesetterOptions options;
  options.job_memory_limit = size_t{400} << 20;
  options.timeout = std::chrono::milliseconds(120000);
  NodeTypesetter ts(options);
  ASSERT_TRUE(ts.typeset(markup("warm")).ok());
  const pid_t pid = ts.pid();

  // Forty arrays of a million numbers, every one held: over a gigabyte.
  const char* greedy =
      "#let keep = ()\n#for i in range(40) { keep.push(range(1000000)) }\n#keep.len()\n";
  auto r = ts.typeset(markup(greedy));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.fault, TypesetFault::OverBound) << r.error;
  EXPECT_NE(r.error.find("more than 400 MB; it was stopped"), std::string::npos) << r.error;
  EXPECT_EQ(pdf::typeset_failure(r).text, pdf::kPdfTypesetOverBoundText);
  EXPECT_EQ(ts.pid(), 0);
  EXPECT_NE(::kill(pid, 0), 0) << "the greedy helper still runs";

  auto next = ts.typeset(markup("Weer goed"));
  EXPECT_TRUE(next.ok()) << next.error;
}

// Whether a process is gone: no longer there, or a zombie waiting for init.
bool process_gone(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A program killed outright (kill -9: nothing of it runs to end its helper)
// takes its helper with it, whether the helper waits for a request or is in
// the middle of a document that would take minutes.
TEST_F(TypesetterTest, TheHelperEndsWhenItsProgramIsKilled) {
  struct Case {
    const char* what;
    const char* markup;  // the document in flight at the kill; none: idle
  } cases[] = {{"idle", nullptr}, {"mid-document", kSlowMarkup}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      // The program: starts its helper, says its pid, then waits or typesets.
      ::close(report[0]);
      NodeTypesetter ts;
      if (!ts.typeset(markup("warm")).ok()) ::_exit(3);
      const pid_t helper = ts.pid();
      if (::write(report[1], &helper, sizeof helper) != sizeof helper) ::_exit(4);
      if (c.markup) ts.typeset(markup(c.markup));
      for (;;) ::pause();
    }
    ::close(report[1]);
    pid_t helper = 0;
    const ssize_t got = ::read(report[0], &helper, sizeof helper);
    ::close(report[0]);
    if (got != sizeof helper) {
      ::kill(program, SIGKILL);
      ::waitpid(program, nullptr, 0);
      FAIL() << "the program did not start its helper";
    }
    // Let the document reach the engine before the kill.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.markup ? 300 : 0));
    ASSERT_EQ(::kill(program, SIGKILL), 0);
    ASSERT_EQ(::waitpid(program, nullptr, 0), program);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!process_gone(helper) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool gone = process_gone(helper);
    if (!gone) ::kill(helper, SIGKILL);
    EXPECT_TRUE(gone) << "the helper outlived its program";
  }
}

// The threads that ask for a document come and go (the pools retire
// theirs); a helper started for one that has since ended keeps serving the
// program, in this process and in one made by fork().
TEST_F(TypesetterTest, AHelperOutlivesTheThreadThatStartedIt) {
  auto check = [] {
    NodeTypesetter ts;
    bool started = false;
    std::thread([&] { started = ts.typeset(markup("eerste")).ok(); }).join();
    if (!started) return std::string("the helper did not start");
    const pid_t helper = ts.pid();
    // Let a signal sent at the thread's end arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (process_gone(helper)) return std::string("the helper ended with the thread that started it");
    auto r = std::async(std::launch::async, [&] { return ts.typeset(markup("tweede")); }).get();
    if (!r.ok()) return r.error;
    if (ts.pid() != helper) return std::string("a new helper was started");
    return std::string();
  };
  EXPECT_EQ(check(), "");

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    ::close(report[0]);
    const std::string why = check();
    (void)!::write(report[1], why.data(), why.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string why;
  char buf[256];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) why.append(buf, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(why, "") << "in a process made by fork()";
}

// A large document may take longer: each further block of markup beyond
// the first adds the base time again.
TEST_F(TypesetterTest, TheTimeLimitGrowsWithTheMarkup) {
  struct Case {
    size_t bytes;
    long long limit_ms;
  } cases[] = {
      {0, 1000}, {1, 1000}, {pdf::kMarkupPerTimeout, 1000}, {pdf::kMarkupPerTimeout + 1, 2000},
      {10 * pdf::kMarkupPerTimeout, 10000}, {10 * pdf::kMarkupPerTimeout + 1, 11000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(pdf::compile_time_limit(std::chrono::milliseconds(1000), markup(std::string(c.bytes, 'x'))).count(),
              c.limit_ms);
  }

  // The helper is given the larger limit and stopped only after it.
  pdf::NodeTypesetterOptions options;
  options.timeout = std::chrono::milliseconds(1500);
  NodeTypesetter ts(options);
  std::string large = std::string(kSlowMarkup) + "// " + std::string(pdf::kMarkupPerTimeout, 'x') + "\n";
  auto r = ts.typeset(markup(large));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error, "Typst compilation failed: no answer within 3 s; the typesetter was stopped");
}

TEST_F(TypesetterTest, AMissingNodeOrScriptIsACompileFailureNamingIt) {
  pdf::NodeTypesetterOptions no_node;
  no_node.node = (root() / "geen-node").string();
  auto r = NodeTypesetter(no_node).typeset(markup("x"));
  EXPECT_EQ(r.fault, TypesetFault::Unavailable);
  EXPECT_EQ(r.error.rfind("Typst compilation failed: cannot start ", 0), 0u) << r.error;

  pdf::NodeTypesetterOptions no_script;
  no_script.script = (root() / "server.mjs").string();
  r = NodeTypesetter(no_script).typeset(markup("x"));
  EXPECT_EQ(r.fault, TypesetFault::Unavailable);
  EXPECT_EQ(r.error, "Typst compilation failed: the typesetter did not start (exit status 1)");
}

}  // namespace
}  // namespace brevaan::pdf_tests
