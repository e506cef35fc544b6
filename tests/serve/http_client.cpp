/*
 * Sends requests over plain loopback sockets and splits what comes back into status, head and
 * body. Request does a whole exchange: it connects, sends, hands the socket to ReadReply and
 * closes it. Connect, SendAll and ReadFor serve tests that need to control the bytes or the
 * connection themselves; such callers close the descriptor. Both readers turn their timeout into
 * one deadline, so a peer that trickles bytes cannot extend the wait.
 */
#include "tests/serve/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

namespace folio::serve::testing {

// Searches a lowercased copy, whose offsets match `head`, and cuts the value from the original so
// its case survives. The leading line break in the key ties the match to the start of a line:
// "Length" does not match inside "Content-Length". The first match wins, and an absent header
// gives an empty string.
std::string Reply::header(const std::string& name) const {
  std::string lower;
  for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string key = "\r\n";
  for (char c : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  key += ":";
  size_t at = lower.find(key);
  if (at == std::string::npos) return {};
  size_t start = at + key.size();
  size_t end = head.find("\r\n", start);
  std::string v = head.substr(start, end - start);
  while (!v.empty() && v.front() == ' ') v.erase(0, 1);
  return v;
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
    // test process. send may take only part of the bytes, hence the loop.
    ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

Reply ReadReply(int fd, int timeoutMs, bool head) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string buf;
  Reply r;
  size_t headEnd = std::string::npos;
  size_t want = std::string::npos;
  for (;;) {
    if (headEnd == std::string::npos && (headEnd = buf.find("\r\n\r\n")) != std::string::npos) {
      // Keeps the line break of the last header, which header() needs to find where that value
      // ends.
      r.head = buf.substr(0, headEnd + 2);
      // In "HTTP/1.1 200 OK" the code sits at offset 9, after "HTTP/1.1 " and its space.
      if (r.head.size() > 12) r.status = std::stoi(r.head.substr(9, 3));
      std::string len = r.header("Content-Length");
      // A reply to HEAD may state a length but carries no body, so waiting for one would run into
      // the timeout.
      if (head)
        want = 0;
      else if (!len.empty())
        want = std::stoul(len);
    }
    // The 4 skips the blank line's bytes. Without a Content-Length, `want` stays npos and reading
    // goes on until close or timeout.
    if (headEnd != std::string::npos && want != std::string::npos &&
        buf.size() >= headEnd + 4 + want) {
      r.body = buf.substr(headEnd + 4, want);
      return r;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char chunk[65536];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buf.append(chunk, static_cast<size_t>(n));
  }
  // Hands over a body without a stated length, or the part that arrived of one cut short. With no
  // complete head, status stays 0.
  if (headEnd != std::string::npos) r.body = buf.substr(headEnd + 4);
  return r;
}

std::string ReadFor(int fd, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string buf;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char chunk[65536];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buf.append(chunk, static_cast<size_t>(n));
  }
  return buf;
}

// `extraHeaders` goes in verbatim, so each line in it must end with its own "\r\n".
Reply Request(int port, const std::string& method, const std::string& target,
              const std::string& extraHeaders, int timeoutMs) {
  int fd = Connect(port);
  if (fd < 0) return {};
  SendAll(fd, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                  "Connection: close\r\n\r\n");
  Reply r = ReadReply(fd, timeoutMs, method == "HEAD");
  close(fd);
  return r;
}

}  // namespace folio::serve::testing
