/*
 * Runs etcd and the rnp programs as child processes, and answers HTTP from a thread inside the
 * test process, so that remote-store tests need nothing outside the machine. EtcdServer and
 * TestKeys each own a TempDir for their files and record a failed start in an error string, so a
 * test checks ok() before using them. Short-lived programs go through Run, which feeds, drains and
 * reaps them; etcd stays up between start() and stop() and is polled over HTTP until healthy.
 * ConsulStandIn shares its table and request log between the test's thread and its serving thread
 * under one mutex.
 */
#include "tests/config/remote_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "config/detail/remote_client.h"

extern char** environ;

namespace folio::testing {

namespace {

// A listening loopback socket on a port the kernel picks.
int listenLoopback(int& port) {
  // Close-on-exec keeps the listener out of spawned programs; a child that inherited it would hold
  // the port open after this process closes it.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is zero, so bind has the kernel choose one, and getsockname then overwrites
  // addr with the choice. The backlog lets the kernel complete connections that nobody accepts,
  // which SilentServer relies on.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// The pointers lead into argv's own strings, so argv must outlive the spawn call and stay
// unchanged until then. The null at the end is the terminator that posix_spawnp requires.
std::vector<char*> cArgs(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, hence a writable string. On failure path_ stays empty,
  // which is what the owners test for.
  std::string tmpl = (std::filesystem::temp_directory_path() / "folio-test-XXXXXX").string();
  if (mkdtemp(tmpl.data())) path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error_code, a failed removal is ignored instead of throwing a filesystem_error out of
  // a destructor.
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name, const std::string& contents) const {
  std::string p = path_ + "/" + name;
  // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
  // closed before its path is returned.
  std::ofstream(p, std::ios::binary) << contents;
  return p;
}

int Run(const std::vector<std::string>& argv, std::string* out, const std::string& input) {
  int inPipe[2], outPipe[2];
  // All four ends are close-on-exec, while the copies that dup2 makes as 0 and 1 are not. Without
  // this the child would also hold the write end of its own input and never see it end.
  if (pipe2(inPipe, O_CLOEXEC) != 0) return -1;
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    close(inPipe[0]), close(inPipe[1]);
    return -1;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  auto args = cArgs(argv);
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent gives up the child's ends, whether or not the spawn worked. Holding outPipe[1] open
  // would keep the read loop below from ever reaching end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  if (rc != 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    return -1;
  }
  // Inputs are small: written whole before the output is read.
  (void)!write(inPipe[1], input.data(), input.size());
  // This is the end of input for the child; a program that reads to the end would otherwise wait
  // while the parent waits for its output.
  close(inPipe[1]);
  char buf[4096];
  // Output is drained even when out is null, so that the child cannot block on a full pipe. Text
  // already in out is kept, since this appends.
  for (ssize_t n; (n = read(outPipe[0], buf, sizeof buf)) > 0;) {
    if (out) out->append(buf, static_cast<size_t>(n));
  }
  close(outPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal gives -1 too, the same as one that could not start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreePort() {
  int port = 0;
  int fd = listenLoopback(port);
  if (fd >= 0) close(fd);
  return port;
}

EtcdServer::EtcdServer() {
  if (dir_.path().empty()) {
    error_ = "cannot make a temporary directory";
    return;
  }
  // A port picked free may be taken again before etcd binds it: a few attempts.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (start()) return;
    // Ends and reaps a child that is still running, as the next start() overwrites pid_. After the
    // last attempt error_ stays set, so ok() is false.
    stop();
  }
}

// The body runs before dir_ is destroyed, so etcd has ended by the time its data directory is
// deleted.
EtcdServer::~EtcdServer() { stop(); }

bool EtcdServer::start() {
  const char* bin = access("/usr/bin/etcd", X_OK) == 0 ? "/usr/bin/etcd" : "etcd";
  clientPort_ = FreePort();
  int peerPort = FreePort();
  const std::string client = "http://127.0.0.1:" + std::to_string(clientPort_);
  const std::string peer = "http://127.0.0.1:" + std::to_string(peerPort);
  const std::string data = dir_.path() + "/data";
  // Each attempt picks new ports, so data written under an earlier peer address must not be
  // reused. Removing a directory that does not exist yet is no error.
  std::filesystem::remove_all(data);
  std::vector<std::string> argv = {bin,
                                   "--name=folio-test",
                                   "--data-dir=" + data,
                                   "--listen-client-urls=" + client,
                                   "--advertise-client-urls=" + client,
                                   "--listen-peer-urls=" + peer,
                                   "--initial-advertise-peer-urls=" + peer,
                                   "--initial-cluster=folio-test=" + peer,
                                   "--log-level=error"};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const std::string log = dir_.path() + "/etcd.log";
  // Order matters: descriptor 1 is opened on the log first, then copied to 2. The log lies outside
  // the data directory and is appended to, so it keeps the output of earlier attempts.
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  auto args = cArgs(argv);
  int rc = posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    pid_ = -1;
    error_ = "cannot start etcd (" + std::string(std::strerror(rc)) +
             "); scripts/install-deps installs etcd-server";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    int status;
    // Checking for an ended child first cuts the wait short. The successful waitpid has reaped it,
    // so pid_ is reset to keep stop() from signalling a number that may belong to another process.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "etcd ended while starting; see its log";
      return false;
    }
    auto reply = config::remote::HttpRequest(client + "/health", nullptr);
    if (reply.ok() && reply.value.status == 200) {
      error_.clear();
      return true;
    }
    usleep(50 * 1000);
  }
  error_ = "etcd did not answer within 15 seconds";
  return false;
}

void EtcdServer::stop() {
  // The guard matters beyond saving work: kill with -1 would signal every process this user may
  // signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  // Allows about two seconds, 100 polls of 20 ms, for a clean exit. If the loop reaped the child,
  // the next waitpid returns -1 rather than 0, and SIGKILL is skipped.
  for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(20 * 1000);
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

bool EtcdServer::Put(const std::string& key, const std::string& value) {
  using config::remote::Base64Encode;
  // Base64 text needs no JSON escaping, so keys and values may hold quotes, line breaks or binary
  // bytes.
  const std::string body =
      "{\"key\":\"" + Base64Encode(key) + "\",\"value\":\"" + Base64Encode(value) + "\"}";
  auto reply = config::remote::HttpRequest(endpoint() + "/v3/kv/put", &body);
  return reply.ok() && reply.value.status == 200;
}

ConsulStandIn::ConsulStandIn() {
  // The listener must exist before the thread starts, because serve() reads listener_ at once.
  listener_ = listenLoopback(port_);
  thread_ = std::thread([this] { serve(); });
}

ConsulStandIn::~ConsulStandIn() {
  // The flag is set before shutdown wakes the blocked accept, so serve() sees it and returns.
  // Closing waits for the join, as the descriptor number could otherwise be reused while the
  // thread still accepts on it.
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

void ConsulStandIn::Put(const std::string& path, const std::string& value) {
  std::lock_guard<std::mutex> lock(mu_);
  table_[path] = {200, value};
}

void ConsulStandIn::Fail(const std::string& path, int status) {
  std::lock_guard<std::mutex> lock(mu_);
  table_[path] = {status, ""};
}

void ConsulStandIn::AnswerAll(int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(mu_);
  answerAll_ = {status, body};
}

std::vector<std::string> ConsulStandIn::Requests() {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

void ConsulStandIn::serve() {
  while (!stopping_) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::string req;
    char buf[4096];
    while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    // The body too, so that closing the connection does not reset it before the reply is read.
    size_t headerEnd = req.find("\r\n\r\n");
    size_t cl = req.find("Content-Length: ");
    // The header counts only when found before the blank line, not inside a body. The 4 is the
    // blank line's length and the 16 that of "Content-Length: ": with headerEnd 100 and a length
    // of 27, want is 131.
    if (headerEnd != std::string::npos && cl != std::string::npos && cl < headerEnd) {
      size_t want = headerEnd + 4 + std::strtoul(req.c_str() + cl + 16, nullptr, 10);
      while (req.size() < want && req.size() < (1u << 20)) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
    }
    std::string line = req.substr(0, req.find("\r\n"));
    int status = 404;
    std::string body;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Logged before the reply is sent, so a client that has its answer will find its request in
      // Requests().
      requests_.push_back(line);
      const std::string prefix = "GET /v1/kv/", suffix = "?raw HTTP/1.1";
      if (answerAll_) {
        std::tie(status, body) = *answerAll_;
      } else if (line.compare(0, prefix.size(), prefix) == 0 &&
                 line.size() > prefix.size() + suffix.size() &&
                 line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
        std::string path = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
        if (auto it = table_.find(path); it != table_.end()) std::tie(status, body) = it->second;
      } else {
        status = 400;
      }
    }
    std::string reply = "HTTP/1.1 " + std::to_string(status) +
                        " X\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // A client that gives up half-way must not end the test with SIGPIPE.
    for (size_t sent = 0; sent < reply.size();) {
      ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    close(fd);
  }
}

SilentServer::SilentServer() { listener_ = listenLoopback(port_); }
SilentServer::~SilentServer() { close(listener_); }

TestKeys::TestKeys() {
  if (dir_.path().empty()) {
    error_ = "cannot make a temporary directory";
    return;
  }
  // Expert mode, choice 22: EdDSA with an x25519 encryption subkey, made in milliseconds.
  int rc = Run({"rnpkeys", "--homedir", dir_.path(), "--generate-key", "--userid", "folio-test",
                "--password", "", "--expert"},
               nullptr, "22\n");
  // Negative means that Run got no exit status; positive is the status rnpkeys itself returned.
  if (rc != 0) {
    error_ = rc < 0 ? "cannot run rnpkeys; scripts/install-deps installs rnp"
                    : "rnpkeys failed to make a key";
  }
}

std::string TestKeys::Encrypt(const std::string& text, bool armor) const {
  std::string out;
  std::vector<std::string> argv = {"rnp", "--homedir",  dir_.path(), "--encrypt",
                                   "-r",  "folio-test", "--output",  "-"};
  if (armor) argv.push_back("--armor");
  // This "-" makes rnp read the text from standard input, and the one after --output sends the
  // result to standard output, where Run collects it.
  argv.push_back("-");
  if (Run(argv, &out, text) != 0) return "";
  return out;
}

}  // namespace folio::testing
