// Internal to the configuration module: the remote key/value clients the registry reads its
// document through. etcd is spoken through its v3 JSON gateway (POST /v3/kv/range with the key in
// base64, the value coming back in base64), Consul through its KV API (GET /v1/kv/<path>?raw).
// An endpoint is "http://host:port" or "https://host:port"; a bare "host:port" means http.
// Every request is bounded by the timeouts below and the reply by kMaxReplyBytes, so a store
// that does not answer, or answers without end, fails instead of holding the program.
#pragma once

#include <chrono>
#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace folio::config::remote {

using value::Error;
using value::Result;

// Establishing the connection; and the whole request, connecting included, so that one endpoint
// takes at most kRequestTimeout.
inline constexpr std::chrono::milliseconds kConnectTimeout{2000};
inline constexpr std::chrono::milliseconds kRequestTimeout{3000};
// The largest reply body accepted (a configuration document, or the gateway's JSON around it).
inline constexpr size_t kMaxReplyBytes = 16u << 20;
// The largest keyring file read.
inline constexpr size_t kMaxKeyringBytes = 4u << 20;

class Client {
 public:
  virtual ~Client() = default;
  // The bytes stored under the key at the first endpoint that delivers them. A missing key, an
  // empty value, an HTTP error or a reply of the wrong shape is an error.
  virtual Result<std::string> Get(std::string_view path) = 0;
};

Result<std::unique_ptr<Client>> NewEtcdClient(std::vector<std::string> endpoints);
Result<std::unique_ptr<Client>> NewConsulClient(std::vector<std::string> endpoints);
// Clients whose stored values are OpenPGP messages (armored or binary), decrypted with the secret
// keys of the keyring read from `keyring`. A keyring holding no usable key is an error here.
Result<std::unique_ptr<Client>> NewSecureEtcdClient(std::vector<std::string> endpoints,
                                                    std::istream& keyring);
Result<std::unique_ptr<Client>> NewSecureConsulClient(std::vector<std::string> endpoints,
                                                      std::istream& keyring);

// ---- pieces shared by the clients ------------------------------------------------------------

struct HttpReply {
  long status = 0;
  std::string body;
};
// One request: a POST with `body` when it is given, else a GET. Errors name the URL and the
// cause, never the reply's contents.
Result<HttpReply> HttpRequest(const std::string& url, const std::string* body);
// The endpoint as a base URL without a trailing slash ("host:port" becomes "http://host:port");
// an error for another scheme or an empty host.
Result<std::string> BaseURL(std::string_view endpoint);
// The endpoint as it may be shown in a log line or a message: a password in its user part
// ("http://user:secret@host") is replaced by "***".
std::string Redacted(std::string_view endpoint);

std::string Base64Encode(std::string_view bytes);
// Standard alphabet with padding; an error for any other text.
Result<std::string> Base64Decode(std::string_view text);

// Decrypts an OpenPGP message with the secret keys of a keyring.
class Decrypter {
 public:
  static Result<std::unique_ptr<Decrypter>> FromKeyring(std::istream& keyring);
  virtual ~Decrypter() = default;
  virtual Result<std::string> Decrypt(std::string_view message) = 0;
};

}  // namespace folio::config::remote
