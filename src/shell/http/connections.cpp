#include "shell/http/connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace brevaan::shell::http {

namespace {

using Clock = std::chrono::steady_clock;

int poll_ms(Clock::duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms < 0) return 0;
  return static_cast<int>(std::min<long long>(ms + 1, 60000));
}

// Waits for `events` on one socket; the events seen, 0 on timeout.
short wait_for(int fd, short events, Clock::duration timeout) {
  pollfd p{fd, events, 0};
  const auto until = Clock::now() + timeout;
  for (;;) {
    int r = ::poll(&p, 1, poll_ms(until - Clock::now()));
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return POLLERR;
  }
}

void send_best_effort(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t w = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w <= 0) return;
    text.remove_prefix(static_cast<size_t>(w));
  }
}

// A refusal the library never sees: the connection closes after it.
void refuse(int fd, int status, std::string_view reason, std::string_view text) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
                    "\r\nConnection: close\r\n\r\n" + std::string(text);
  send_best_effort(fd, out);
}

void close_socket(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

std::size_t head_end(const std::string& buffer) {
  std::size_t at = buffer.find("\r\n\r\n");
  return at == std::string::npos ? at : at + 4;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// What the connection handling needs to know of a head before the library
// reads it: the route kind and how long the body is.
struct Head {
  bool bad = false;
  bool stream = false;   // GET of the event stream
  bool chunked = false;  // a body of unknown length
  // More than one Host or Origin header: which one the checks would see is
  // a guess, so the request is refused.
  bool repeated_authority = false;
  std::size_t content_length = 0;
};

Head read_head(std::string_view head) {
  Head h;
  std::size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  std::size_t sp = line.find(' ');
  if (sp == std::string_view::npos) {
    h.bad = true;
    return h;
  }
  std::string_view method = line.substr(0, sp);
  std::string_view target = line.substr(sp + 1);
  target = target.substr(0, target.find(' '));
  std::string_view path = target.substr(0, target.find('?'));
  h.stream = method == "GET" && path == GuardedServer::kStreamPrefix;

  std::optional<std::size_t> length;
  int hosts = 0, origins = 0;
  for (std::size_t at = eol + 2; at < head.size();) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    std::string_view header = head.substr(at, end - at);
    at = end + 2;
    std::size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trim(header.substr(0, colon));
    std::string_view value = trim(header.substr(colon + 1));
    if (iequals(name, "Host")) {
      h.repeated_authority |= ++hosts > 1;
    } else if (iequals(name, "Origin")) {
      h.repeated_authority |= ++origins > 1;
    } else if (iequals(name, "Transfer-Encoding")) {
      h.chunked = true;
    } else if (iequals(name, "Content-Length")) {
      if (value.empty() || value.size() > 18 ||
          value.find_first_not_of("0123456789") != std::string_view::npos) {
        h.bad = true;
        return h;
      }
      std::size_t n = std::stoull(std::string(value));
      if (length && *length != n) {
        h.bad = true;
        return h;
      }
      length = n;
    }
  }
  h.content_length = length.value_or(0);
  return h;
}

// The library's view of one request on a connection: first the bytes that
// arrived with the head, then the socket, never more than `budget` bytes in
// all (the head and the body it announced) and never past the deadline.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, const std::string& buffer, std::size_t budget, Clock::time_point read_deadline,
                   Clock::duration write_timeout, const std::atomic<bool>* ended)
      : fd_(fd),
        buffer_(buffer),
        budget_(budget),
        read_deadline_(read_deadline),
        write_timeout_(write_timeout),
        ended_(ended) {}

  bool is_readable() const override {
    return taken_ < buffer_.size() || (wait_for(fd_, POLLIN, read_deadline_ - Clock::now()) & POLLIN);
  }

  bool is_writable() const override {
    if (ended_) {
      // An event stream ends when it is told to or when its page went away.
      if (ended_->load()) return false;
      short seen = wait_for(fd_, POLLOUT | POLLRDHUP, write_timeout_);
      return (seen & POLLOUT) && !(seen & (POLLRDHUP | POLLHUP | POLLERR));
    }
    short seen = wait_for(fd_, POLLOUT, write_timeout_);
    return (seen & POLLOUT) && !(seen & (POLLHUP | POLLERR));
  }

  ssize_t read(char* ptr, size_t size) override {
    if (handed_ >= budget_) return -1;
    size = std::min(size, budget_ - handed_);
    if (taken_ < buffer_.size()) {
      size_t n = std::min(size, buffer_.size() - taken_);
      std::memcpy(ptr, buffer_.data() + taken_, n);
      taken_ += n;
      handed_ += n;
      return static_cast<ssize_t>(n);
    }
    for (;;) {
      ssize_t r = ::recv(fd_, ptr, size, 0);
      if (r > 0) {
        handed_ += static_cast<size_t>(r);
        return r;
      }
      if (r == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (Clock::now() >= read_deadline_) return -1;
      if (!(wait_for(fd_, POLLIN, read_deadline_ - Clock::now()) & (POLLIN | POLLHUP | POLLERR))) return -1;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      ssize_t w = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (w >= 0) return w;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (!(wait_for(fd_, POLLOUT, write_timeout_) & POLLOUT)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
  socket_t socket() const override { return fd_; }

  std::size_t handed() const { return handed_; }
  // Bytes that came with this request but belong to the next one.
  std::string rest() const { return buffer_.substr(std::min(taken_, buffer_.size())); }

 private:
  void address(bool remote, std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    auto* sa = reinterpret_cast<sockaddr*>(&a);
    if ((remote ? ::getpeername(fd_, sa, &len) : ::getsockname(fd_, sa, &len)) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&a);
      ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      port = ntohs(in->sin_port);
    } else if (a.ss_family == AF_INET6) {
      auto* in = reinterpret_cast<sockaddr_in6*>(&a);
      ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
      port = ntohs(in->sin6_port);
    }
    ip = text;
  }

  int fd_;
  const std::string& buffer_;
  std::size_t budget_;
  std::size_t taken_ = 0;   // from the buffer
  std::size_t handed_ = 0;  // to the library, buffer and socket together
  Clock::time_point read_deadline_;
  Clock::duration write_timeout_;
  const std::atomic<bool>* ended_;
};

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
  // The library's own threads only hand each new connection over.
  new_task_queue = [] { return new httplib::ThreadPool(2); };
  set_keep_alive_max_count(limits_.max_requests_per_connection);
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits_.idle_timeout).count());
  set_payload_max_length(limits_.max_body_bytes);
}

GuardedServer::~GuardedServer() { close_connections(); }

void GuardedServer::start_connections() {
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, limits_.listen_backlog);
#if defined(__SANITIZE_THREAD__)
  // The library builds the tables of its request parser (the known methods)
  // in function-local statics on the first request. Its threads find them
  // built through a guard it reads in code ThreadSanitizer does not see, so
  // two connection threads would be reported as racing on them. One refused
  // request here, before any thread starts, builds them once in plain order.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
    const std::string line = "WARM / HTTP/1.1\r\n\r\n";
    ConnectionStream stream(pair[0], line, line.size(), Clock::now(), std::chrono::milliseconds(100), nullptr);
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    ::close(pair[0]);
    ::close(pair[1]);
  }
#endif
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  intake_ = std::thread([this] { intake_loop(); });
  for (std::size_t i = 0; i < limits_.request_workers; ++i) workers_.emplace_back([this] { worker_loop(); });
}

void GuardedServer::close_connections() {
  std::vector<StreamThread> streams;
  {
    std::lock_guard lock(mu_);
    if (closing_) return;
    closing_ = true;
    // Wakes every read and write that waits on a connection being served.
    for (int fd : active_) ::shutdown(fd, SHUT_RDWR);
    for (auto& s : streams_) s.ended->store(true);
    streams.swap(streams_);
  }
  work_cv_.notify_all();
  wake_intake();
  if (intake_.joinable()) intake_.join();
  for (auto& w : workers_) {
    if (w.joinable()) w.join();
  }
  for (auto& s : streams) {
    if (s.thread.joinable()) s.thread.join();
  }
  for (Connection& c : ready_) ::close(c.fd);
  ready_.clear();
  for (Connection& c : inbox_) ::close(c.fd);
  inbox_.clear();
  if (wake_fd_ >= 0) ::close(wake_fd_);
  wake_fd_ = -1;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
  // The library writes an answer's head and body apart: without this the
  // body waits for the client's delayed acknowledgement of the head (some
  // 40 ms on every call).
  int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Connection c;
  c.fd = sock;
  c.arrived = Clock::now();
  c.deadline = c.arrived + limits_.head_timeout;
  add_waiting(std::move(c));
  return true;
}

void GuardedServer::wake_intake() {
  if (wake_fd_ < 0) return;
  uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

void GuardedServer::add_waiting(Connection c) {
  if (head_end(c.buffer) != std::string::npos) return dispatch(std::move(c));  // the next request came along
  {
    std::lock_guard lock(mu_);
    if (closing_) {
      ::close(c.fd);
      return;
    }
    inbox_.push_back(std::move(c));
  }
  wake_intake();
}

void GuardedServer::intake_loop() {
  std::vector<pollfd> fds;
  std::vector<std::list<Connection>::iterator> order;
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (closing_) break;
      for (Connection& c : inbox_) {
        // Too many at once: the one that has waited longest goes (a slow
        // client, most likely; the page's own requests come and go fast).
        if (waiting_.size() >= limits_.max_waiting) {
          close_socket(waiting_.front().fd);
          waiting_.pop_front();
        }
        waiting_.push_back(std::move(c));
      }
      inbox_.clear();
    }

    auto now = Clock::now();
    Clock::time_point next = now + std::chrono::seconds(1);
    fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
    order.clear();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      fds.push_back(pollfd{it->fd, POLLIN, 0});
      order.push_back(it);
      next = std::min(next, it->deadline);
    }
    int r = ::poll(fds.data(), fds.size(), poll_ms(next - now));
    if (r < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      uint64_t n;
      (void)!::read(wake_fd_, &n, sizeof n);
    }

    now = Clock::now();
    for (std::size_t i = 0; i < order.size(); ++i) {
      auto it = order[i];
      Connection& c = *it;
      bool drop = false;
      if (fds[i + 1].revents) {
        char buf[4096];
        const std::size_t room = limits_.max_head_bytes + 4 - std::min(c.buffer.size(), limits_.max_head_bytes + 4);
        ssize_t got = room == 0 ? 0 : ::recv(c.fd, buf, std::min(room, sizeof buf), 0);
        if (got > 0) {
          if (c.idle) {
            c.idle = false;
            c.deadline = now + limits_.head_timeout;
          }
          c.buffer.append(buf, static_cast<std::size_t>(got));
          if (std::size_t end = head_end(c.buffer); end != std::string::npos && end <= limits_.max_head_bytes) {
            Connection ready = std::move(c);
            waiting_.erase(it);
            dispatch(std::move(ready));
            continue;
          }
          if (c.buffer.size() > limits_.max_head_bytes) {
            refuse(c.fd, 431, "Request Header Fields Too Large", "request head too large");
            drop = true;
          }
        } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          drop = true;  // gone
        }
      }
      if (!drop && now >= c.deadline) {
        if (!c.idle && !c.buffer.empty()) refuse(c.fd, 408, "Request Timeout", "request head too slow");
        drop = true;
      }
      if (drop) {
        close_socket(c.fd);
        waiting_.erase(it);
      }
    }
  }
  for (Connection& c : waiting_) close_socket(c.fd);
  waiting_.clear();
}

void GuardedServer::dispatch(Connection c) {
  if (read_head(std::string_view(c.buffer).substr(0, head_end(c.buffer))).stream) return start_stream(std::move(c));
  {
    std::lock_guard lock(mu_);
    if (closing_) {
      ::close(c.fd);
      return;
    }
    ready_.push_back(std::move(c));
  }
  work_cv_.notify_one();
}

void GuardedServer::worker_loop() {
  for (;;) {
    Connection c;
    {
      std::unique_lock lock(mu_);
      work_cv_.wait(lock, [&] { return closing_ || !ready_.empty(); });
      if (closing_) return;
      c = std::move(ready_.front());
      ready_.pop_front();
      active_.insert(c.fd);
    }
    bool keep = serve(c, nullptr);
    untrack(c.fd);
    finish(c, keep);
  }
}

void GuardedServer::untrack(int fd) {
  std::lock_guard lock(mu_);
  active_.erase(fd);
}

bool GuardedServer::serve(Connection& c, const std::atomic<bool>* ended) {
  const std::size_t head_size = head_end(c.buffer);
  const Head head = read_head(std::string_view(c.buffer).substr(0, head_size));
  if (head.bad) {
    refuse(c.fd, 400, "Bad Request", "malformed request head");
    return false;
  }
  if (head.repeated_authority) {
    refuse(c.fd, 400, "Bad Request", "more than one Host or Origin header");
    return false;
  }
  // Refused before a byte of it is read.
  if (head.content_length > limits_.max_body_bytes) {
    refuse(c.fd, 413, "Payload Too Large", "request body too large");
    return false;
  }
  const std::size_t body = head.chunked ? limits_.max_body_bytes : head.content_length;
  ConnectionStream stream(c.fd, c.buffer, head_size + body, Clock::now() + limits_.body_timeout,
                          limits_.write_timeout, ended);
  bool closed = false;
  const bool last = ++c.served >= limits_.max_requests_per_connection;
  bool ok = process_request(stream, last, closed, nullptr);
  // A body the routes did not read (a refused request) is never read: the
  // connection ends instead. One of unknown length ends it too.
  const bool whole = !head.chunked && stream.handed() == head_size + head.content_length;
  c.buffer = stream.rest();
  return ok && !closed && !last && whole && !head.stream;
}

void GuardedServer::finish(Connection& c, bool keep) {
  if (!keep) {
    close_socket(c.fd);
    return;
  }
  c.idle = c.buffer.empty();
  c.arrived = Clock::now();
  c.deadline = c.arrived + (c.idle ? limits_.idle_timeout : limits_.head_timeout);
  add_waiting(std::move(c));
}

void GuardedServer::start_stream(Connection c) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mu_);
    if (closing_) {
      ::close(c.fd);
      return;
    }
    // Streams that have ended are joined here, outside the lock.
    for (auto it = streams_.begin(); it != streams_.end();) {
      if (it->done->load()) {
        finished.push_back(std::move(it->thread));
        it = streams_.erase(it);
      } else {
        ++it;
      }
    }
    // Over the cap the oldest stream still going ends: the newest belongs
    // to the page that is open now. Streams told to end take a moment to
    // notice; beyond twice the cap a new one is refused.
    std::size_t live = 0;
    for (const auto& s : streams_) live += s.ended->load() ? 0 : 1;
    if (streams_.size() >= 2 * limits_.max_event_streams) {
      refuse(c.fd, 503, "Service Unavailable", "too many event streams");
      close_socket(c.fd);
      c.fd = -1;
    } else {
      for (auto& s : streams_) {
        if (live < limits_.max_event_streams) break;
        if (!s.ended->load()) {
          s.ended->store(true);
          --live;
        }
      }
      active_.insert(c.fd);
      streams_.push_back(StreamThread{std::thread([this, c = std::move(c), ended, done]() mutable {
                                        serve(c, ended.get());
                                        untrack(c.fd);
                                        close_socket(c.fd);
                                        done->store(true);
                                      }),
                                      ended, done});
    }
  }
  for (auto& t : finished) t.join();
}

}  // namespace brevaan::shell::http
