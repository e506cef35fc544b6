// IP and IPv4-mask kinds. Addresses are read by the C library and printed here: IPv4 and
// IPv4-mapped addresses in dotted decimal, others in the canonical IPv6 form (lower-case hex,
// leading zeros dropped, the first longest run of two or more zero groups as "::").
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "flags/value.h"
#include "value/format.h"

namespace folio::flags {

namespace {

// The twelve bytes in front of an IPv4 address in its 16-byte form; the address itself fills bytes
// 12 to 15.
constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool isMapped(const std::array<uint8_t, 16>& a) {
  return std::memcmp(a.data(), kMappedPrefix, sizeof kMappedPrefix) == 0;
}

value::Value byteList(const uint8_t* bytes, size_t n) {
  value::ListBuilder b(value::SliceOf(value::types::Uint8()), n);
  for (size_t i = 0; i < n; ++i) b.push(value::Value::MakeUint(value::types::Uint8(), bytes[i]));
  return b.finish();
}

}  // namespace

IP ParseIP(std::string_view text) {
  // inet_pton needs a terminated string; no address text is longer than this.
  char buf[64];
  // An embedded NUL would end the C string early and let the text behind it go unnoticed.
  if (text.size() >= sizeof buf || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = 0;
  std::array<uint8_t, 16> a{};
  in_addr v4;
  if (inet_pton(AF_INET, buf, &v4) == 1) {
    std::memcpy(a.data(), kMappedPrefix, sizeof kMappedPrefix);
    // inet_pton delivers network byte order, so the bytes are copied without swapping.
    std::memcpy(a.data() + 12, &v4, 4);
    return a;
  }
  if (inet_pton(AF_INET6, buf, a.data()) == 1) return a;
  return std::nullopt;
}

std::string IPString(const IP& ip) {
  if (!ip) return "<nil>";
  const auto& a = *ip;
  char buf[64];
  if (isMapped(a)) {
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a[12], a[13], a[14], a[15]);
    return buf;
  }
  uint16_t groups[8];
  // Each group is two bytes, high byte first: 0x20 and 0x01 give 0x2001.
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<uint16_t>(a[2 * i] << 8 | a[2 * i + 1]);
  int bestStart = -1, bestLen = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // The strict comparison keeps the first of equally long runs: 2001:db8:0:0:1:0:0:1 becomes
    // 2001:db8::1:0:0:1.
    if (j - i > bestLen) bestStart = i, bestLen = j - i;
    i = j;
  }
  // A single zero group is written as 0; -1 matches no index in the loop below.
  if (bestLen < 2) bestStart = -1;
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      // The loop's own ++i covers the last group of the run.
      i += bestLen - 1;
      continue;
    }
    // No separator is added at the start or right after "::", which already ends in a colon.
    if (!out.empty() && out.back() != ':') out += ':';
    std::snprintf(buf, sizeof buf, "%x", groups[i]);
    out += buf;
  }
  return out;
}

IPMask ParseIPv4Mask(std::string_view text) {
  IP ip = ParseIP(text);
  if (!ip) return std::nullopt;
  return std::array<uint8_t, 4>{(*ip)[12], (*ip)[13], (*ip)[14], (*ip)[15]};
}

namespace detail {

Error SetIP(std::string_view text, IP& var) {
  // Parsed into a local first, so that a failure leaves var with its old value.
  IP ip = ParseIP(text);
  if (!ip) return Error(value::Sprintf("failed to parse IP: %q", text));
  var = ip;
  return {};
}

std::string IPText(const IP& var) { return IPString(var); }

// A present address always gives 16 bytes, for IPv4 too; an absent one gives a nil byte list
// rather than an empty one.
value::Value IPGet(const IP& var) {
  if (!var) return value::Value::NilOf(value::SliceOf(value::types::Uint8()));
  return byteList(var->data(), var->size());
}

Error SetIPMask(std::string_view text, IPMask& var) {
  IPMask mask = ParseIPv4Mask(text);
  if (!mask) return Error(value::Sprintf("failed to parse IP mask: %q", text));
  var = mask;
  return {};
}

std::string IPMaskText(const IPMask& var) {
  if (!var) return "<nil>";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", (*var)[0], (*var)[1], (*var)[2], (*var)[3]);
  return buf;
}

value::Value IPMaskGet(const IPMask& var) {
  if (!var) return value::Value::NilOf(value::SliceOf(value::types::Uint8()));
  return byteList(var->data(), var->size());
}

}  // namespace detail

}  // namespace folio::flags
