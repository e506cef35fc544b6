// Which part of a URL literal text leaves us in.
#include "engine/escape/detail/scan.h"
#include "engine/escape/detail/text.h"

namespace folio::engine::escape::detail {

namespace {

// The scheme as a browser reads it: leading controls and blanks dropped, tabs and line breaks
// removed anywhere, lower case.
std::string cleanScheme(std::string_view s) {
  std::string r;
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= 0x20) ++i;
  for (; i < s.size(); ++i) {
    if (s[i] == '\t' || s[i] == '\n' || s[i] == '\r') continue;
    r += toLowerAscii(s[i]);
  }
  return r;
}

}  // namespace

bool advanceUrl(UrlPart& part, std::string_view s, std::string* why) {
  if (s.empty()) return true;
  if (part == UrlPart::Start || part == UrlPart::SchemeOpen) {
    const std::size_t k = s.find_first_of(":/?#");
    if (k == std::string_view::npos) {
      part = UrlPart::SchemeOpen;
      return true;
    }
    if (s[k] == ':') {
      if (part == UrlPart::SchemeOpen) {
        if (why)
          *why = "\":\" after a value at the start of a URL: the value could choose the scheme";
        part = UrlPart::Unknown;
        return false;
      }
      const std::string scheme = cleanScheme(s.substr(0, k));
      if (scheme == "javascript" || scheme == "vbscript") {
        part = UrlPart::ScriptURL;
        return true;
      }
      s.remove_prefix(k + 1);
    } else {
      s.remove_prefix(k);
    }
    part = UrlPart::Path;
  }
  if (part == UrlPart::Path && s.find_first_of("?#") != std::string_view::npos) {
    part = UrlPart::QueryOrFragment;
  }
  return true;
}

}  // namespace folio::engine::escape::detail
