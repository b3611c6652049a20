// The connections of the loopback bridge, under limits that no client can
// push past, however slow, large or many its requests.
//
// The HTTP library parses the requests and runs the routes; what reaches it
// is decided here. One thread waits for the heads of all connections at
// once (new ones and kept-alive idle ones), so a client that sends slowly
// or not at all holds no worker. A head must arrive whole within its time
// and size; a body is read only on a worker, within its own time and size,
// and only once the routes let it (a refused token never has its body
// read). Event streams run on threads of their own, never on the workers
// that answer the page's calls; beyond their cap the oldest stream ends.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace brevaan::shell::http {

struct ConnectionLimits {
  std::size_t max_head_bytes = 16 * 1024;        // request line and headers together
  std::size_t max_body_bytes = 4 * 1024 * 1024;  // far above any command's arguments
  std::chrono::milliseconds head_timeout{10000};  // the whole head, from its first byte
  std::chrono::milliseconds body_timeout{30000};  // the whole body, once the head is in
  std::chrono::milliseconds idle_timeout{5000};   // a kept-alive connection without a next request
  std::chrono::milliseconds write_timeout{10000};  // each wait for room to write
  std::size_t max_waiting = 512;                  // connections sending a head or idle
  std::size_t request_workers = 16;
  std::size_t max_event_streams = 32;
  std::size_t max_requests_per_connection = 100;
  int listen_backlog = 512;
};

class GuardedServer final : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits = {});
  ~GuardedServer() override;

  // Starts the threads, after binding and before listening. The library
  // listens with a backlog of five, so a burst of connections would have
  // some of them wait a second for the handshake to be tried again; the
  // backlog is widened here.
  void start_connections();
  // Ends every connection and joins the threads; after stop().
  void close_connections();

  // Path prefix of the routes that stream (answered on a thread of their own).
  static constexpr const char* kStreamPrefix = "/__bridge/events";

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    int fd = -1;
    std::string buffer;  // received, not yet handed to the library
    Clock::time_point arrived;
    Clock::time_point deadline;
    bool idle = false;  // kept alive, waiting for its next request
    std::size_t served = 0;
  };
  struct StreamThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;  // set to end the stream
    std::shared_ptr<std::atomic<bool>> done;
  };

  bool process_and_close_socket(socket_t sock) override;

  void intake_loop();
  void add_waiting(Connection c);
  void wake_intake();
  // A connection whose head is complete: to a worker, or to a stream thread.
  void dispatch(Connection c);
  void worker_loop();
  // Serves one request; true when the connection may wait for another.
  bool serve(Connection& c, const std::atomic<bool>* ended);
  void finish(Connection& c, bool keep);
  void start_stream(Connection c);
  void untrack(int fd);

  ConnectionLimits limits_;
  int wake_fd_ = -1;

  std::mutex mu_;
  std::condition_variable work_cv_;
  bool closing_ = false;
  std::vector<Connection> inbox_;        // for the intake thread
  std::list<Connection> waiting_;        // owned by the intake thread
  std::deque<Connection> ready_;         // for the workers
  std::set<int> active_;                 // connections being served
  std::vector<StreamThread> streams_;

  std::thread intake_;
  std::vector<std::thread> workers_;
};

}  // namespace brevaan::shell::http
