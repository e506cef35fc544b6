// A raw HTTP/1.1 client for the server tests: it sends bytes exactly as given (no path
// normalisation), so that tests can send what a hostile client would.
#pragma once

#include <string>

namespace folio::serve::testing {

struct Reply {
  int status = 0;  // 0: no reply (closed or timed out)
  std::string head, body;
  std::string header(const std::string& name) const;
};

// Connects to 127.0.0.1:port; -1 when it cannot.
int Connect(int port);
bool SendAll(int fd, const std::string& bytes);
// Reads one response (by Content-Length, or until close) within `timeoutMs`.
Reply ReadReply(int fd, int timeoutMs, bool head = false);
// Whatever arrives within `timeoutMs` (less when the peer closes).
std::string ReadFor(int fd, int timeoutMs);
// One request on its own connection.
Reply Request(int port, const std::string& method, const std::string& target,
              const std::string& extraHeaders = "", int timeoutMs = 5000);

}  // namespace folio::serve::testing
