// Remote key/value stores as a source: providers are tried in order of registration, and the
// first that delivers a document fills the remote store's map.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "config/detail/remote_client.h"
#include "config/registry.h"
#include "decode/decode.h"
#include "logging/logging.h"
#include "value/format.h"

namespace folio::config {

namespace {

Error UnsupportedRemoteProviderError(std::string_view provider) {
  return Error("Unsupported Remote Provider Type " + value::Quote(provider));
}

Error RemoteConfigError(std::string_view text) {
  return Error("Remote Configurations Error: " + std::string(text));
}

bool supported(std::string_view provider) {
  for (const std::string& p : SupportedRemoteProviders) {
    if (p == provider) return true;
  }
  return false;
}

// A key as messages show it: as it is, or quoted when it holds bytes that could pass for the end
// of a message, of a line or of a location ("name:line:col").
std::string shownKey(const std::string& s) {
  bool plain = !s.empty();
  for (unsigned char c : s) plain = plain && c > ' ' && c != 0x7f && c != '"' && c != ':';
  return plain ? s : value::Quote(s);
}

// How messages name a provider's document: "etcd:config/site.json".
std::string providerName(const RemoteProvider& p) { return p.provider + ":" + shownKey(p.path); }

}  // namespace

Error Registry::AddRemoteProvider(std::string_view provider, std::string_view endpoint,
                                  std::string_view path) {
  return AddSecureRemoteProvider(provider, endpoint, path, "");
}

Error Registry::AddSecureRemoteProvider(std::string_view provider, std::string_view endpoint,
                                        std::string_view path, std::string_view secretKeyring) {
  if (!supported(provider)) return UnsupportedRemoteProviderError(provider);
  if (endpoint.empty()) return {};
  logging::INFO->Printf("adding %s:%s to remote provider list", provider,
                        remote::Redacted(endpoint));
  auto rp = std::make_shared<RemoteProvider>(RemoteProvider{
      std::string(provider), std::string(endpoint), std::string(path), std::string(secretKeyring)});
  if (!providerPathExists(*rp)) remoteProviders_.push_back(std::move(rp));
  return {};
}

bool Registry::providerPathExists(const RemoteProvider& p) const {
  for (const auto& existing : remoteProviders_) {
    if (*existing == p) return true;
  }
  return false;
}

Error Registry::ReadRemoteConfig() { return getKeyValueConfig(); }

Error Registry::getKeyValueConfig() {
  for (const auto& rp : remoteProviders_) {
    // A provider that fails is passed over; only the failure of all of them is reported, and
    // the cause of each goes to DEBUG. Causes name places, never the contents of a reply.
    Error err = getRemoteConfig(*rp);
    if (!err) return {};
    logging::DEBUG->Println("remote provider", providerName(*rp), "at",
                            value::Quote(remote::Redacted(rp->endpoint)), "failed:", err.message());
  }
  return RemoteConfigError("No Files Found");
}

Error Registry::getRemoteConfig(const RemoteProvider& p) {
  const std::vector<std::string> endpoints{p.endpoint};
  value::Result<std::unique_ptr<remote::Client>> client;
  if (!p.secretKeyring.empty()) {
    std::ifstream keyring(p.secretKeyring, std::ios::binary);
    if (!keyring) return Error("open " + p.secretKeyring + ": " + std::strerror(errno));
    client = p.provider == "etcd" ? remote::NewSecureEtcdClient(endpoints, keyring)
                                  : remote::NewSecureConsulClient(endpoints, keyring);
  } else {
    client = p.provider == "etcd" ? remote::NewEtcdClient(endpoints)
                                  : remote::NewConsulClient(endpoints);
  }
  if (!client.ok()) return client.err;
  value::Result<std::string> document = client.value->Get(p.path);
  if (!document.ok()) return document.err;
  const std::string origin = providerName(p);
  if (!p.secretKeyring.empty()) {
    kvstoreDecrypted_ = true;
    // A parse error quotes the text near the fault, which here is the decrypted secret: the
    // message names only the document.
    const std::string type = getConfigType();
    if (auto format = decode::FormatNamed(type)) {
      if (!decode::Parse(document.value, *format, decode::Options::Config(), origin).ok()) {
        logging::ERROR->Fatalf("Error parsing config: %s: the decrypted document is not valid %s",
                               origin, type);
      }
    }
  }
  marshalReader(document.value, kvstore_, origin);
  return {};
}

}  // namespace folio::config
