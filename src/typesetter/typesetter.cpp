#include "typesetter/typesetter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "records/json.h"
#include "typesetter/font_table.h"
#include "typesetter/launcher.h"

#ifndef BREVAAN_TYPESET_SOURCE_DIR
#define BREVAAN_TYPESET_SOURCE_DIR ""
#endif
#ifndef BREVAAN_BUILD_TREE_DIR
#define BREVAAN_BUILD_TREE_DIR ""
#endif
#ifndef BREVAAN_PINNED_NODE
#define BREVAAN_PINNED_NODE ""
#endif

namespace brevaan::pdf {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

TypesetResult failure(TypesetFault fault, std::string text) {
  TypesetResult r;
  r.fault = fault;
  r.error = std::move(text);
  return r;
}

// The engine could not be reached or did not answer.
TypesetResult unavailable(const std::string& why) {
  return failure(TypesetFault::Unavailable, std::string(kCompileFailedPrefix) + why);
}

bool is_executable_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

bool is_helper_dir(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "server.mjs", ec) && fs::is_directory(dir / "node_modules", ec);
}

std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

uint32_t get_u32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes all of `data`; false with errno set when the peer went away.
bool send_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    return false;
  }
  return true;
}

enum class ReadEnd { Ok, Closed, TimedOut, Failed, OverMemory };

// How often the helper's memory is looked at while an answer is awaited.
constexpr long long kMemoryWatchMs = 50;

// Reads exactly n bytes before the deadline. `over_memory`, when given, is
// asked while the answer is awaited: true ends the wait.
ReadEnd read_exact(int fd, char* buf, size_t n, Clock::time_point deadline,
                   const std::function<bool()>& over_memory = {}) {
  size_t got = 0;
  while (got < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return ReadEnd::TimedOut;
    if (over_memory && over_memory()) return ReadEnd::OverMemory;
    pollfd p{fd, POLLIN, 0};
    const long long wait = over_memory ? std::min<long long>(left, kMemoryWatchMs) : std::min<long long>(left, 1 << 30);
    int pr = ::poll(&p, 1, static_cast<int>(wait));
    if (pr < 0) {
      if (errno == EINTR) continue;
      return ReadEnd::Failed;
    }
    if (pr == 0) continue;
    ssize_t r = ::recv(fd, buf + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
      continue;
    }
    if (r == 0) return ReadEnd::Closed;
    if (errno == EINTR || errno == EAGAIN) continue;
    return ReadEnd::Failed;
  }
  return ReadEnd::Ok;
}

struct Frame {
  json::Value header;
  std::string body;
};

constexpr uint32_t kMaxHeader = 16u << 20;

ReadEnd read_frame(int fd, Frame& out, Clock::time_point deadline, std::string& why,
                   const std::function<bool()>& over_memory = {}) {
  unsigned char len[4];
  // The helper works until the first bytes of its answer; the rest follows.
  ReadEnd e = read_exact(fd, reinterpret_cast<char*>(len), 4, deadline, over_memory);
  if (e != ReadEnd::Ok) return e;
  uint32_t hl = get_u32(len);
  if (hl > kMaxHeader) {
    why = "unreadable answer from the typesetter";
    return ReadEnd::Failed;
  }
  std::string header(hl, '\0');
  if ((e = read_exact(fd, header.data(), hl, deadline)) != ReadEnd::Ok) return e;
  if ((e = read_exact(fd, reinterpret_cast<char*>(len), 4, deadline)) != ReadEnd::Ok) return e;
  uint32_t bl = get_u32(len);
  out.body.assign(bl, '\0');
  if ((e = read_exact(fd, out.body.data(), bl, deadline)) != ReadEnd::Ok) return e;
  auto parsed = json::parse(header);
  if (!parsed || !parsed->is_object()) {
    why = "unreadable answer from the typesetter";
    return ReadEnd::Failed;
  }
  out.header = std::move(parsed).value();
  return ReadEnd::Ok;
}

std::string exit_text(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

std::string seconds_text(std::chrono::milliseconds ms) {
  if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000) + " s";
  return std::to_string(ms.count()) + " ms";
}

}  // namespace

std::vector<std::string> engine_environment() {
  return {
      // The engine's pool of worker threads: an invoice has nothing to share
      // out among them (its layout runs on one thread whatever its length),
      // and the idle workers, one per processor, spun about half a
      // millisecond of CPU after every compile. One is as fast.
      "RAYON_NUM_THREADS=1",
      // Every export takes about a megabyte and a half from the allocator's
      // heap and gives it back; by default the allocator then returns the
      // top of its heap to the system, and the next export faults those pages
      // in anew, some 80 of them. A larger trim threshold keeps them, and a
      // fixed mmap threshold keeps the engine's larger buffers in the heap
      // too (what the helper holds stays bounded by the memory limit).
      "GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864:glibc.malloc.mmap_threshold=33554432",
  };
}

std::chrono::milliseconds compile_time_limit(std::chrono::milliseconds base, const TypesetRequest& request) {
  // The markup is what the engine lays out; the files and fonts it brings
  // are only read.
  const size_t units = 1 + (request.source.empty() ? 0 : (request.source.size() - 1) / kMarkupPerTimeout);
  return base * static_cast<std::chrono::milliseconds::rep>(units);
}

namespace {

// The program's own path, and whether it is one of the build tree's programs
// (which may use the source tree's pieces; an installed program never does).
struct ProgramPlace {
  fs::path exe;
  bool in_build_tree = false;
};

ProgramPlace program_place() {
  ProgramPlace place;
  std::error_code ec;
  place.exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::string build_tree = BREVAAN_BUILD_TREE_DIR;
  place.in_build_tree = !build_tree.empty() && place.exe.string().rfind(build_tree + "/", 0) == 0;
  return place;
}

}  // namespace

Result<std::string> find_node_program() {
  if (const char* v = std::getenv("BREVAAN_NODE"); v && *v) {
    if (is_executable_file(v)) return std::string(v);
    return Error{std::string("BREVAAN_NODE is not an executable file: ") + v};
  }
  // The pinned Node.js that scripts/setup.sh brings only where the machine's
  // own is too old: installed beside the helper, or in the source tree.
  ProgramPlace place = program_place();
  if (!place.exe.empty()) {
    fs::path installed = place.exe.parent_path().parent_path() / "share" / "brevaan" / "node" / "bin" / "node";
    if (is_executable_file(installed)) return installed.string();
    if (place.in_build_tree && *BREVAAN_PINNED_NODE && is_executable_file(BREVAAN_PINNED_NODE)) {
      return std::string(BREVAAN_PINNED_NODE);
    }
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (const char* name : {"node", "nodejs"}) {
    size_t i = 0;
    while (i <= dirs.size()) {
      size_t j = dirs.find(':', i);
      if (j == std::string::npos) j = dirs.size();
      std::string dir = dirs.substr(i, j - i);
      if (!dir.empty() && dir[0] == '/') {
        fs::path candidate = fs::path(dir) / name;
        if (is_executable_file(candidate)) return candidate.string();
      }
      i = j + 1;
    }
  }
  return Error{"Node.js (node) was not found on PATH; install Debian's nodejs"};
}

Result<std::string> find_typeset_script() {
  if (const char* v = std::getenv("BREVAAN_TYPESET_DIR"); v && *v) {
    fs::path dir(v);
    if (is_helper_dir(dir)) return (dir / "server.mjs").string();
    return Error{std::string("BREVAAN_TYPESET_DIR holds no server.mjs with its node_modules: ") + v};
  }
  std::vector<fs::path> candidates;
  ProgramPlace place = program_place();
  if (!place.exe.empty()) {
    candidates.push_back(place.exe.parent_path().parent_path() / "share" / "brevaan" / "typeset");
    candidates.push_back(place.exe.parent_path() / "typeset");
  }
  // The source tree serves only the build tree's programs and tests; an
  // installed program uses what was installed beside it.
  if (*BREVAAN_TYPESET_SOURCE_DIR && place.in_build_tree) candidates.emplace_back(BREVAAN_TYPESET_SOURCE_DIR);
  for (const fs::path& dir : candidates) {
    if (is_helper_dir(dir)) return (dir / "server.mjs").string();
  }
  return Error{"the typesetting helper (typeset/server.mjs with its node_modules) was not found"};
}

NodeTypesetter::NodeTypesetter(NodeTypesetterOptions options) : options_(std::move(options)) {}

NodeTypesetter::~NodeTypesetter() {
  std::lock_guard lk(mu_);
  stop();
  if (!home_.empty()) {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
}

pid_t NodeTypesetter::pid() const {
  std::lock_guard lk(mu_);
  return pid_;
}

Status NodeTypesetter::make_home() {
  if (!home_.empty()) {
    std::error_code ec;
    if (fs::is_directory(fs::path(home_) / "root", ec)) return ok_status();
    home_.clear();
  }
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  std::string tmpl = (tmp / "brevaan-typeset-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return Error{"cannot make the typesetter's folder: " + errno_text(errno)};
  fs::path home = fs::canonical(tmpl, ec);
  if (ec) home = tmpl;
  for (const char* sub : {"root", "fonts", "xdg/config", "xdg/data", "xdg/cache", "tmp"}) {
    fs::create_directories(home / sub, ec);
    if (ec) return Error{"cannot make the typesetter's folder: " + ec.message()};
  }
  std::string conf = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>" +
                     xml_escape((home / "fonts").string()) + "</dir>\n  <cachedir>" +
                     xml_escape((home / "xdg/cache/fontconfig").string()) + "</cachedir>\n</fontconfig>\n";
  int fd = ::open((home / "fonts.conf").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, conf.data(), conf.size()) != static_cast<ssize_t>(conf.size())) {
    int e = errno;
    if (fd >= 0) ::close(fd);
    return Error{"cannot write the typesetter's font configuration: " + errno_text(e)};
  }
  ::close(fd);
  home_ = home.string();
  return ok_status();
}

Status NodeTypesetter::start() {
  std::string node = options_.node;
  if (node.empty()) {
    auto found = find_node_program();
    if (!found) return std::move(found).take_error();
    node = std::move(found).value();
  }
  std::string script = options_.script;
  if (script.empty()) {
    auto found = find_typeset_script();
    if (!found) return std::move(found).take_error();
    script = std::move(found).value();
  }
  if (auto h = make_home(); !h) return h;

  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    return Error{"cannot make the typesetter's channel: " + errno_text(errno)};
  }
  fs::path home(home_);
  std::string root = (home / "root").string();
  std::vector<std::string> env_text = {
      "PATH=/usr/local/bin:/usr/bin:/bin",
      "HOME=" + (home / "xdg").string(),
      "XDG_CONFIG_HOME=" + (home / "xdg/config").string(),
      "XDG_DATA_HOME=" + (home / "xdg/data").string(),
      "XDG_CACHE_HOME=" + (home / "xdg/cache").string(),
      "FONTCONFIG_FILE=" + (home / "fonts.conf").string(),
      "TMPDIR=" + (home / "tmp").string(),
      "LANG=C.UTF-8",
  };
  for (const std::string& e : engine_environment()) env_text.push_back(e);
  // No fallback faces at start: the compiler made ready there is the one
  // for documents whose characters the engine's own faces have.
  std::vector<std::string> argv_text = {node, script, root};

  // Started so that it ends with this process, whatever it is doing then
  // (launcher.h); at rest it also ends at the end of its input.
  auto launched = launch_helper({node, std::move(argv_text), std::move(env_text), sv[1]});
  ::close(sv[1]);
  if (!launched) {
    ::close(sv[0]);
    return Error{"cannot start " + node + ": " + launched.error()};
  }
  const pid_t pid = *launched;
  pid_ = pid;
  fd_ = sv[0];
  statm_fd_ = ::open(("/proc/" + std::to_string(pid) + "/statm").c_str(), O_RDONLY | O_CLOEXEC);
  sent_fonts_.clear();  // a new helper holds no font yet

  Frame ready;
  std::string why;
  ReadEnd e = read_frame(fd_, ready, Clock::now() + options_.start_timeout, why);
  const json::Value* flag = e == ReadEnd::Ok ? ready.header.find("ready") : nullptr;
  if (flag && flag->is_bool() && flag->as_bool()) return ok_status();
  if (e != ReadEnd::Closed) ::kill(pid_, SIGKILL);
  int status = stop();
  if (e == ReadEnd::TimedOut) return Error{"the typesetter did not start within " + seconds_text(options_.start_timeout)};
  return Error{"the typesetter did not start (" + exit_text(status) + ")"};
}

int NodeTypesetter::stop() {
  if (fd_ >= 0) {
    ::close(fd_);  // the helper ends at the end of its input
    fd_ = -1;
  }
  if (statm_fd_ >= 0) {
    ::close(statm_fd_);
    statm_fd_ = -1;
  }
  int status = 0;
  if (pid_ <= 0) return status;
  for (int i = 0; i < 50; ++i) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      pid_ = 0;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = 0;
  return status;
}

size_t NodeTypesetter::resident_bytes() const {
  if (statm_fd_ < 0) return 0;
  // One read of the open file: the kernel writes its figures anew each time.
  char text[128];
  const ssize_t n = ::pread(statm_fd_, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  unsigned long long size = 0, resident = 0;
  if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
  return static_cast<size_t>(resident) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

TypesetResult NodeTypesetter::typeset(const TypesetRequest& request) {
  std::lock_guard lk(mu_);
  // A helper that ended while idle is replaced before it could fail a request.
  if (pid_ > 0) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      pid_ = 0;
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (pid_ <= 0) {
    if (auto s = start(); !s) return unavailable(s.error());
  }

  uint64_t id = next_id_++;
  std::string header = "{\"id\":" + std::to_string(id) + ",\"source\":" + std::to_string(request.source.size()) +
                       ",\"files\":[";
  size_t body_size = request.source.size();
  for (size_t i = 0; i < request.files.size(); ++i) {
    if (i) header += ',';
    header += "{\"path\":";
    json::write_string(header, request.files[i].path);
    header += ",\"size\":" + std::to_string(request.files[i].bytes.size()) + "}";
    body_size += request.files[i].bytes.size();
  }
  // A font the running helper was given before is named by its number
  // only; its bytes travel once per helper.
  header += "],\"fonts\":[";
  // (Counted as held once the helper has answered the request.)
  std::vector<const FontBytes*> new_fonts;
  for (size_t i = 0; i < request.fonts.size(); ++i) {
    const FontBytes& font = request.fonts[i];
    // Mostly the same object (the font cache hands out the faces it keeps);
    // bytes are compared only between faces of one size.
    size_t number = 0;
    while (number < sent_fonts_.size() && !(sent_fonts_[number] == font)) ++number;
    bool fresh = false;
    if (number == sent_fonts_.size()) {
      size_t k = 0;
      while (k < new_fonts.size() && !(*new_fonts[k] == font)) ++k;
      number += k;
      fresh = k == new_fonts.size();
      if (fresh) {
        new_fonts.push_back(&font);
        body_size += font.size();
      }
    }
    if (i) header += ',';
    header += "[" + std::to_string(number) + "," + std::to_string(fresh ? font.size() : 0) + "]";
  }
  header += "],\"fallback\":[";
  for (size_t i = 0; i < request.fallback_fonts.size(); ++i) {
    if (i) header += ',';
    json::write_string(header, request.fallback_fonts[i]);
  }
  header += "]";
  if (request.output == TypesetOutput::Svg) header += ",\"output\":\"svg\"";
  header += "}";
  if (body_size > UINT32_MAX) return failure(TypesetFault::Rejected, std::string(kCompileFailedPrefix) + "the document is too large");

  std::string frame;
  frame.reserve(8 + header.size() + body_size);
  put_u32(frame, static_cast<uint32_t>(header.size()));
  frame += header;
  put_u32(frame, static_cast<uint32_t>(body_size));
  frame += request.source;
  for (const auto& f : request.files) frame += f.bytes;
  for (const FontBytes* f : new_fonts) frame += f->bytes();

  const auto limit = compile_time_limit(options_.timeout, request);
  auto deadline = Clock::now() + limit;
  if (!send_all(fd_, frame)) {
    int e = errno;
    stop();
    return unavailable("the typesetter stopped (" + errno_text(e) + ")");
  }
  Frame answer;
  std::string why;
  size_t resident_seen = 0;
  std::function<bool()> over_memory;
  if (options_.job_memory_limit > 0) {
    over_memory = [&] {
      resident_seen = resident_bytes();
      return resident_seen > options_.job_memory_limit;
    };
  }
  ReadEnd e = read_frame(fd_, answer, deadline, why, over_memory);
  if (e == ReadEnd::TimedOut) {
    ::kill(pid_, SIGKILL);
    stop();
    return failure(TypesetFault::OverBound, std::string(kCompileFailedPrefix) + "no answer within " +
                                                seconds_text(limit) + "; the typesetter was stopped");
  }
  if (e == ReadEnd::OverMemory) {
    ::kill(pid_, SIGKILL);
    stop();
    return failure(TypesetFault::OverBound, std::string(kCompileFailedPrefix) + "the typesetter held " +
                                                std::to_string(resident_seen >> 20) + " MB, more than " +
                                                std::to_string(options_.job_memory_limit >> 20) +
                                                " MB; it was stopped");
  }
  if (e != ReadEnd::Ok) {
    if (e == ReadEnd::Failed) ::kill(pid_, SIGKILL);
    int status = stop();
    if (!why.empty()) return unavailable(why);
    return unavailable("the typesetter stopped (" + exit_text(status) + ")");
  }
  const json::Value* aid = answer.header.find("id");
  if (!aid || !aid->is_integer() || aid->as_uint() != id) {
    ::kill(pid_, SIGKILL);
    stop();
    return unavailable("the typesetter answered out of turn");
  }
  const json::Value* ok = answer.header.find("ok");
  const json::Value* stage = answer.header.find("stage");
  const bool refused_request = stage && stage->is_string() && stage->as_string() == "request";
  if (!refused_request) {
    for (const FontBytes* f : new_fonts) sent_fonts_.push_back(*f);
  }
  if (options_.memory_limit > 0) {
    if (const size_t resident = resident_bytes(); resident > options_.memory_limit) {
      log_info("PDF: the typesetter holds " + std::to_string(resident >> 20) +
               " MB after a document; the next one starts a new typesetter");
      stop();
    }
  }
  if (ok && ok->is_bool() && ok->as_bool()) {
    TypesetResult out;
    (request.output == TypesetOutput::Svg ? out.svg : out.pdf) = std::move(answer.body);
    if (const json::Value* p = answer.header.find("pages"); p && p->is_integer()) {
      out.pages = static_cast<int>(p->as_uint());
    }
    return out;
  }
  std::string message = "unknown error";
  if (const json::Value* m = answer.header.find("message"); m && m->is_string()) message = m->as_string();
  if (stage && stage->is_string() && stage->as_string() == "pdf") {
    return failure(TypesetFault::Rejected, kPdfFailedPrefix + message);
  }
  return failure(TypesetFault::Rejected, kCompileFailedPrefix + message);
}

Typesetter& default_typesetter() {
  static NodeTypesetter typesetter;
  return typesetter;
}

}  // namespace brevaan::pdf
