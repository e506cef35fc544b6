// The etcd and Consul clients, and their decrypting variants.
#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include "config/detail/remote_client.h"
#include "value/format.h"

namespace folio::config::remote {

namespace {

// The position of a character is its six-bit value; sextet is the inverse and must change together
// with this table.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for anything outside the alphabet. That includes "=", which is how Base64Decode
// refuses padding in the wrong place.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A client over a list of endpoints: each is asked in turn until one delivers.
class MultiEndpointClient : public Client {
 public:
  explicit MultiEndpointClient(std::vector<std::string> bases) : bases_(std::move(bases)) {}
  // Returns the first non-empty value. When every endpoint fails, only the error of the last one
  // asked is reported; the earlier ones are dropped.
  Result<std::string> Get(std::string_view path) override {
    if (path.empty()) return {{}, Error("empty key")};
    Error last("no endpoint");
    for (const std::string& base : bases_) {
      Result<std::string> r = getFrom(base, path);
      // A key that exists but holds nothing counts as a failure of this endpoint, so the loop goes
      // on to the next.
      if (r.ok() && r.value.empty()) r.err = Error("empty value for " + value::Quote(path));
      if (r.ok()) return r;
      last = r.err;
    }
    return {{}, last};
  }

 protected:
  // Asks one endpoint. An implementation may return an empty string as success, since Get turns
  // that into an error for all of them.
  virtual Result<std::string> getFrom(const std::string& base, std::string_view path) = 0;

 private:
  std::vector<std::string> bases_;
};

class EtcdClient final : public MultiEndpointClient {
 public:
  using MultiEndpointClient::MultiEndpointClient;

 protected:
  // Looks up a single key by posting it to the range call, then checks the reply's structure step
  // by step before decoding the value. Everything malformed ends in the same "unexpected reply"
  // error.
  Result<std::string> getFrom(const std::string& base, std::string_view path) override {
    const std::string url = base + "/v3/kv/range";
    // The JSON interface carries keys and values as base64, so the key "foo" is sent as "Zm9v".
    const std::string request = nlohmann::json{{"key", Base64Encode(path)}}.dump();
    Result<HttpReply> reply = HttpRequest(url, &request);
    if (!reply.ok()) return {{}, reply.err};
    if (reply.value.status != 200) {
      return {{}, Error("HTTP " + std::to_string(reply.value.status) + " from " + url)};
    }
    // With the last argument false, a parse failure yields a discarded value instead of an
    // exception, and the is_object test then refuses it.
    const nlohmann::json doc = nlohmann::json::parse(reply.value.body, nullptr, false);
    const Error shape("unexpected reply from " + url);
    if (!doc.is_object()) return {{}, shape};
    auto kvs = doc.find("kvs");
    // A reply without "kvs" is a well-formed answer meaning no match, so it gets its own message
    // rather than the shape error.
    if (kvs == doc.end()) return {{}, Error("key not found: " + value::Quote(path))};
    if (!kvs->is_array() || kvs->empty() || !(*kvs)[0].is_object()) return {{}, shape};
    const nlohmann::json& kv = (*kvs)[0];
    auto key = kv.find("key");
    auto value = kv.find("value");
    // The returned key must equal the one asked for, compared in encoded form, so that another
    // key's value is never handed back.
    if (key == kv.end() || !key->is_string() ||
        key->get_ref<const std::string&>() != Base64Encode(path)) {
      return {{}, shape};
    }
    // An empty value is left out of the reply altogether.
    if (value == kv.end()) return {std::string(), {}};
    if (!value->is_string()) return {{}, shape};
    Result<std::string> bytes = Base64Decode(value->get_ref<const std::string&>());
    if (!bytes.ok()) return {{}, shape};
    return bytes;
  }
};

class ConsulClient final : public MultiEndpointClient {
 public:
  using MultiEndpointClient::MultiEndpointClient;

 protected:
  // Builds the URL segment by segment, so "/app/my key" is requested as "/v1/kv/app/my%20key?raw".
  Result<std::string> getFrom(const std::string& base, std::string_view path) override {
    std::string url = base + "/v1/kv/";
    // Each segment escaped; the slashes between them kept. A "." or ".." segment is refused: the
    // URL would be read as a path above the key and reach another part of the server's API.
    size_t start = 0;
    while (start < path.size() && path[start] == '/') ++start;
    // Runs one step past the last character so that the final segment, which no slash follows, is
    // handled by the same branch.
    for (size_t i = start; i <= path.size(); ++i) {
      if (i == path.size() || path[i] == '/') {
        std::string_view seg = path.substr(start, i - start);
        // Must be tested here, because escaping leaves dots as they are.
        if (seg == "." || seg == "..") {
          return {
              {},
              Error("key " + value::Quote(path) + " has a \"" + std::string(seg) + "\" segment")};
        }
        char* esc = curl_easy_escape(nullptr, seg.data(), static_cast<int>(seg.size()));
        if (!esc) return {{}, Error("cannot escape the path")};
        url += esc;
        // The escaped text was allocated by libcurl and must be released with curl_free, after url
        // has taken its copy.
        curl_free(esc);
        if (i < path.size()) url += '/';
        start = i + 1;
      }
    }
    // Asks for the stored bytes themselves instead of a JSON wrapper, which is why the body is
    // returned below without decoding.
    url += "?raw";
    Result<HttpReply> reply = HttpRequest(url, nullptr);
    if (!reply.ok()) return {{}, reply.err};
    if (reply.value.status == 404) return {{}, Error("key not found: " + value::Quote(path))};
    if (reply.value.status != 200) {
      return {{}, Error("HTTP " + std::to_string(reply.value.status) + " from " + url)};
    }
    return {std::move(reply.value.body), {}};
  }
};

// Decrypts what another client delivers.
class DecryptingClient final : public Client {
 public:
  DecryptingClient(std::unique_ptr<Client> inner, std::unique_ptr<Decrypter> decrypter)
      : inner_(std::move(inner)), decrypter_(std::move(decrypter)) {}
  // Decryption happens after the inner client has settled on an endpoint, so a value that fails to
  // decrypt does not make it try another one.
  Result<std::string> Get(std::string_view path) override {
    Result<std::string> stored = inner_->Get(path);
    if (!stored.ok()) return stored;
    return decrypter_->Decrypt(stored.value);
  }

 private:
  std::unique_ptr<Client> inner_;
  std::unique_ptr<Decrypter> decrypter_;
};

// Normalizes every endpoint before building the client. One bad endpoint fails the whole call,
// even if the others are usable, and no request is sent yet.
template <class C> Result<std::unique_ptr<Client>> newClient(std::vector<std::string> endpoints) {
  if (endpoints.empty()) return {nullptr, Error("no endpoint")};
  std::vector<std::string> bases;
  for (const std::string& e : endpoints) {
    Result<std::string> base = BaseURL(e);
    if (!base.ok()) return {nullptr, base.err};
    bases.push_back(std::move(base.value));
  }
  return {std::make_unique<C>(std::move(bases)), {}};
}

// Wraps a freshly made client. If that client already failed, its error is passed on and the
// keyring is not read.
Result<std::unique_ptr<Client>> decrypting(Result<std::unique_ptr<Client>> plain,
                                           std::istream& keyring) {
  if (!plain.ok()) return plain;
  auto decrypter = Decrypter::FromKeyring(keyring);
  if (!decrypter.ok()) return {nullptr, decrypter.err};
  return {std::make_unique<DecryptingClient>(std::move(plain.value), std::move(decrypter.value)),
          {}};
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to uint8_t stop a byte of 0x80 or more from being sign-extended and spilling ones
    // over its neighbours.
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[n >> s & 63];
  }
  // One or two bytes remain. "Ma" gives n = 0x4d6100, whose sextets 19, 22 and 4 spell "TWE", and
  // one "=" fills the group; "M" alone gives "TQ==".
  if (size_t rest = bytes.size() - i) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// Strict decoding: line breaks, blanks and missing padding are errors, while empty text decodes to
// an empty string.
Result<std::string> Base64Decode(std::string_view text) {
  const Error bad("invalid base64");
  if (text.size() % 4 != 0) return {{}, bad};
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    // Padding may only end the text: "x===" is not valid, "xx==" and "xxx=" are.
    int pad = 0;
    if (i + 4 == text.size() && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    uint32_t n = 0;
    for (int j = 0; j < 4; ++j) {
      // Padded positions count as zero so the real sextets keep their places: "TWE=" gives n =
      // 0x4d6100 again, and pad = 1 then drops the last byte.
      int v = j >= 4 - pad ? 0 : sextet(text[i + static_cast<size_t>(j)]);
      if (v < 0) return {{}, bad};
      n = n << 6 | static_cast<uint32_t>(v);
    }
    out += static_cast<char>(n >> 16 & 0xff);
    if (pad < 2) out += static_cast<char>(n >> 8 & 0xff);
    if (pad < 1) out += static_cast<char>(n & 0xff);
  }
  return {std::move(out), {}};
}

Result<std::unique_ptr<Client>> NewEtcdClient(std::vector<std::string> endpoints) {
  return newClient<EtcdClient>(std::move(endpoints));
}
Result<std::unique_ptr<Client>> NewConsulClient(std::vector<std::string> endpoints) {
  return newClient<ConsulClient>(std::move(endpoints));
}
Result<std::unique_ptr<Client>> NewSecureEtcdClient(std::vector<std::string> endpoints,
                                                    std::istream& keyring) {
  return decrypting(NewEtcdClient(std::move(endpoints)), keyring);
}
Result<std::unique_ptr<Client>> NewSecureConsulClient(std::vector<std::string> endpoints,
                                                      std::istream& keyring) {
  return decrypting(NewConsulClient(std::move(endpoints)), keyring);
}

}  // namespace folio::config::remote
