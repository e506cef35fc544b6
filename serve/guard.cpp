#include "serve/detail/guard.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

namespace folio::serve::detail {

namespace {

// "127.0.0.1 51234" for the peer of a socket whose local port is `port`; empty otherwise.
std::string PeerOf(int fd, int port) {
  sockaddr_storage local{}, peer{};
  socklen_t ll = sizeof local, pl = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) return {};
  int localPort = 0;
  if (local.ss_family == AF_INET) {
    localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  } else if (local.ss_family == AF_INET6) {
    localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
  }
  if (localPort != port) return {};
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) return {};
  char host[INET6_ADDRSTRLEN] = {};
  int peerPort = 0;
  if (peer.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&peer);
    inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    peerPort = ntohs(a->sin_port);
  } else {
    auto* a = reinterpret_cast<sockaddr_in6*>(&peer);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    peerPort = ntohs(a->sin6_port);
  }
  return std::string(host) + " " + std::to_string(peerPort);
}

uint64_t BytesReceived(int fd) {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return 0;
  return info.tcpi_bytes_received;
}

}  // namespace

ConnectionGuard::ConnectionGuard(int port, Limits limits)
    : port_(port), limits_(limits), thread_([this] { Run(); }) {}

ConnectionGuard::~ConnectionGuard() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ConnectionGuard::Active(const std::string& addr, int port) {
  std::lock_guard<std::mutex> lock(mu_);
  Conn& c = conns_[addr + " " + std::to_string(port)];
  c.since = std::chrono::steady_clock::now();
  c.seen = false;  // the next sweep takes the byte count
}

void ConnectionGuard::Streaming(const std::string& addr, int port, bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  conns_[addr + " " + std::to_string(port)].streaming = on;
}

void ConnectionGuard::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!cv_.wait_for(lock, limits_.every, [this] { return stop_; })) {
    lock.unlock();
    Sweep();
    lock.lock();
  }
}

void ConnectionGuard::Sweep() {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return;
  auto now = std::chrono::steady_clock::now();
  std::set<std::string> live;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end || fd == dirfd(d)) continue;
    // The server's threads close their sockets at any moment and the number may come back as
    // another connection: the guard looks at and shuts down a duplicate of its own, which
    // designates the socket whose peer it checked until the guard closes it.
    int own = fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0);
    if (own < 0) continue;
    struct stat st;
    std::string peer;
    if (fstat(own, &st) == 0 && S_ISSOCK(st.st_mode)) peer = PeerOf(own, port_);
    if (peer.empty()) {
      ::close(own);
      continue;
    }
    live.insert(peer);
    uint64_t bytes = BytesReceived(own);
    bool close = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto [it, fresh] = conns_.try_emplace(peer);
      Conn& c = it->second;
      // A connection first seen now counts from its first byte; one whose request began since
      // the last sweep counts from here.
      if (fresh) c.since = now;
      if (!c.seen) c.bytes = fresh ? 0 : bytes;
      c.seen = true;
      close = bytes - c.bytes > limits_.maxRequestBytes ||
              (!c.streaming && now - c.since > limits_.maxIdle);
    }
    if (close) shutdown(own, SHUT_RDWR);
    ::close(own);
  }
  closedir(d);
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = conns_.begin(); it != conns_.end();) {
    it = live.count(it->first) ? std::next(it) : conns_.erase(it);
  }
}

}  // namespace folio::serve::detail
