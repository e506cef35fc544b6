// HTTP for the remote clients, over libcurl.
#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "config/detail/remote_client.h"
#include "value/format.h"

namespace folio::config::remote {

namespace {

// Holds one reply while libcurl delivers it in pieces. tooLong records that collect stopped the
// transfer itself, which the curl result code alone would not tell.
struct Body {
  std::string text;
  bool tooLong = false;
};

// The write callback libcurl calls for successive pieces of the body. The limit is tested before
// the append, so text never grows past kMaxReplyBytes, and a reply of exactly that length is still
// accepted.
size_t collect(char* data, size_t size, size_t n, void* user) {
  Body& b = *static_cast<Body*>(user);
  size_t len = size * n;
  if (b.text.size() + len > kMaxReplyBytes) {
    b.tooLong = true;
    return 0;  // aborts the transfer
  }
  b.text.append(data, len);
  return len;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::string Redacted(std::string_view endpoint) {
  const size_t scheme = endpoint.find("://");
  const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t end = std::min(endpoint.find('/', start), endpoint.size());
  // The last "@" before the first slash ends the user part, so a password that itself holds an "@"
  // is masked whole.
  const size_t at = endpoint.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(endpoint);
  const size_t colon = endpoint.substr(0, at).find(':', start);
  if (colon == std::string_view::npos) return std::string(endpoint);
  return std::string(endpoint.substr(0, colon + 1)) + "***" + std::string(endpoint.substr(at));
}

Result<std::string> BaseURL(std::string_view endpoint) {
  // The endpoint is a base the clients append their paths to: a query, a fragment, blanks or
  // control bytes would change what those paths mean.
  for (unsigned char c : endpoint) {
    // The loop variable is unsigned so that bytes from 0x80 up do not compare as negative and get
    // refused as control bytes.
    if (c <= ' ' || c == 0x7f || c == '?' || c == '#') {
      return {{},
              Error("endpoint " + value::Quote(Redacted(endpoint)) +
                    " holds a blank, a control byte, \"?\" or \"#\"")};
    }
  }
  std::string url(endpoint);
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) {
    url = "http://" + url;
  } else if (url.compare(0, scheme, "http") != 0 && url.compare(0, scheme, "https") != 0) {
    return {{}, Error("unsupported endpoint scheme in " + value::Quote(Redacted(endpoint)))};
  }
  const size_t host = url.find("://") + 3;
  while (url.size() > host && url.back() == '/') url.pop_back();
  if (url.size() == host) return {{}, Error("endpoint without a host")};
  return {url, {}};
}

// A null body sends a GET; otherwise the body is posted as JSON. Any HTTP status counts as success
// here, so callers must check status themselves.
Result<HttpReply> HttpRequest(const std::string& url, const std::string* body) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return {{}, Error("cannot start an HTTP request")};
  CURL* c = curl.get();
  Body reply;
  std::unique_ptr<curl_slist, ListDeleter> headers;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(kRequestTimeout.count()));
  // A store on this machine is never reached through a proxy.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  if (body) {
    headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // libcurl keeps only the pointer, so the body must stay alive and unchanged until
    // curl_easy_perform returns. Setting this option also turns the request into a POST.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  CURLcode rc = curl_easy_perform(c);
  // Tested before rc, because the aborted transfer also fails in curl, with a write error that
  // would hide the real cause.
  if (reply.tooLong) {
    return {{},
            Error("reply from " + url + " is longer than " + std::to_string(kMaxReplyBytes) +
                  " bytes")};
  }
  if (rc != CURLE_OK) return {{}, Error(url + ": " + curl_easy_strerror(rc))};
  HttpReply out;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  out.body = std::move(reply.text);
  return {std::move(out), {}};
}

}  // namespace folio::config::remote
