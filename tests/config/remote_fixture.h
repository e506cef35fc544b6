// Servers and keys for the remote-store tests and benchmarks: a real etcd started on a free
// loopback port with a temporary data directory, a stand-in for Consul's KV endpoint, a server that
// accepts connections and never answers, and OpenPGP keys made with rnpkeys.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace folio::testing {

// A directory removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
};

// Runs a program found on the search path, waits for it, and returns its exit status (-1 when it
// could not start); its standard output goes to `out` when given, else is discarded.
int Run(const std::vector<std::string>& argv, std::string* out = nullptr,
        const std::string& input = "");

// A loopback port nothing listens on.
int FreePort();

class EtcdServer {
 public:
  // Starts /usr/bin/etcd (or the etcd on the search path) and waits until it serves; error() says
  // why when it did not start.
  EtcdServer();
  ~EtcdServer();
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(clientPort_); }
  // Stores through etcd's own gateway; false on failure.
  bool Put(const std::string& key, const std::string& value);

 private:
  bool start();
  void stop();
  TempDir dir_;
  pid_t pid_ = -1;
  int clientPort_ = 0;
  std::string error_;
};

// Serves GET /v1/kv/<path>?raw from a table, as Consul's KV API does: the stored bytes with 200,
// or 404 for a path it does not hold. Paths listed in `status` answer with that status and an
// empty body.
class ConsulStandIn {
 public:
  ConsulStandIn();
  ~ConsulStandIn();
  std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
  void Put(const std::string& path, const std::string& value);
  void Fail(const std::string& path, int status);
  // From now on every request, whatever it asks, gets this status and body.
  void AnswerAll(int status, const std::string& body);
  // The request lines received so far.
  std::vector<std::string> Requests();

 private:
  void serve();
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::map<std::string, std::pair<int, std::string>> table_;
  std::vector<std::string> requests_;
  std::optional<std::pair<int, std::string>> answerAll_;
  std::thread thread_;
};

// Accepts connections (the kernel completes them) and never answers.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
};

// A secret keyring made with rnpkeys (no passphrase) and messages encrypted to it with rnp.
class TestKeys {
 public:
  TestKeys();
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The file holding the secret keys.
  std::string secretKeyring() const { return dir_.path() + "/secring.gpg"; }
  std::string publicKeyring() const { return dir_.path() + "/pubring.gpg"; }
  // The text encrypted to the key, armored or binary; empty on failure.
  std::string Encrypt(const std::string& text, bool armor) const;

 private:
  TempDir dir_;
  std::string error_;
};

}  // namespace folio::testing
