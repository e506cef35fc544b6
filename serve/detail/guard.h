// Internal: bounds on the connections the server library does not bound itself. It reads a
// request's header lines one by one with a timeout for each read, but neither limits how many
// come nor how long the whole takes, so a client could hold a thread and memory forever. The
// guard looks at the server's sockets a few times a second and shuts down those that sent too
// much since their last request began, or sent no request for too long.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace folio::serve::detail {

class ConnectionGuard {
 public:
  struct Limits {
    size_t maxRequestBytes = 256 << 10;
    std::chrono::milliseconds maxIdle{20000};
    std::chrono::milliseconds every{100};
  };
  ConnectionGuard(int port, Limits limits);
  ~ConnectionGuard();

  // A request from this peer arrived whole, or its response is still being sent.
  void Active(const std::string& addr, int port);
  // This peer's connection is an event stream: it may stay quiet for as long as it is open.
  void Streaming(const std::string& addr, int port, bool on);

 private:
  struct Conn {
    std::chrono::steady_clock::time_point since;
    uint64_t bytes = 0;  // received when `since` was set
    bool streaming = false;
    bool seen = false;
  };
  void Run();
  void Sweep();

  int port_;
  Limits limits_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::map<std::string, Conn> conns_;  // "addr port" -> state
  std::thread thread_;
};

}  // namespace folio::serve::detail
