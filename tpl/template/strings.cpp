// chomp, trim and replace: text functions over any value with a text form.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "text/utf8.h"
#include "tpl/template/collections.h"
#include "value/format.h"

namespace folio::tpl {

namespace {

constexpr char32_t kReplacement = text::kReplacementChar;

// Decodes the UTF-8 character at s[i]: its code point and byte length. A malformed or cut-off
// sequence is one byte standing for U+FFFD.
char32_t decodeAt(std::string_view s, size_t i, size_t& len) {
  text::CodePoint c = text::DecodeUtf8(s, i);
  len = c.len;
  return c.cp;
}

size_t decodeLength(std::string_view s, size_t i) {
  size_t len;
  decodeAt(s, i, len);
  return len;
}

// The character that ends at s[end - 1], decoded the same way as from the front.
char32_t decodeBefore(std::string_view s, size_t end, size_t& len) {
  size_t start = end - 1;
  size_t floor = end >= 4 ? end - 4 : 0;
  while (start > floor && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  size_t n;
  char32_t cp = decodeAt(s, start, n);
  if (start + n == end) {
    len = n;
    return cp;
  }
  len = 1;
  return kReplacement;
}

// A set of characters; ASCII ones in a bitmap.
class CharSet {
 public:
  explicit CharSet(std::string_view chars) {
    for (size_t i = 0; i < chars.size();) {
      size_t len;
      char32_t cp = decodeAt(chars, i, len);
      if (cp < 128) {
        ascii_[cp / 64] |= uint64_t{1} << (cp % 64);
      } else {
        other_.push_back(cp);
      }
      i += len;
    }
  }
  bool has(char32_t cp) const {
    if (cp < 128) return ascii_[cp / 64] >> (cp % 64) & 1;
    return std::find(other_.begin(), other_.end(), cp) != other_.end();
  }

 private:
  uint64_t ascii_[2] = {0, 0};
  std::vector<char32_t> other_;
};

}  // namespace

Result<std::string> Chomp(const Value& text) {
  Result<std::string> s = convert::ToStringE(text);
  if (!s.ok()) return {std::string(), s.err};
  std::string& str = s.value;
  while (!str.empty() && (str.back() == '\n' || str.back() == '\r')) str.pop_back();
  return s;
}

Result<std::string> Trim(const Value& a, std::string_view cutset) {
  Result<std::string> s = convert::ToStringE(a);
  if (!s.ok()) return {std::string(), s.err};
  if (cutset.empty()) return s;
  CharSet set(cutset);
  std::string_view str = s.value;
  size_t begin = 0, end = str.size();
  while (begin < end) {
    size_t len;
    if (!set.has(decodeAt(str, begin, len))) break;
    begin += len;
  }
  while (end > begin) {
    size_t len;
    if (!set.has(decodeBefore(str, end, len))) break;
    end -= len;
  }
  return {std::string(str.substr(begin, end - begin)), {}};
}

Result<std::string> Replace(const Value& a, const Value& b, const Value& c) {
  Result<std::string> text = convert::ToStringE(a);
  if (!text.ok()) return {std::string(), text.err};
  Result<std::string> from = convert::ToStringE(b);
  if (!from.ok()) return {std::string(), from.err};
  Result<std::string> to = convert::ToStringE(c);
  if (!to.ok()) return {std::string(), to.err};
  std::string_view s = text.value, old = from.value, rep = to.value;

  // The size of the result is known before it is built: refuse one past the bound rather than
  // exhaust memory (replace "" with a long text inserts it between every two characters).
  size_t hits = 0;
  if (old.empty()) {
    for (size_t i = 0; i < s.size(); ++hits) i += decodeLength(s, i);
    ++hits;
  } else {
    for (size_t at = s.find(old); at != std::string_view::npos; at = s.find(old, at + old.size())) {
      ++hits;
    }
  }
  size_t kept = s.size() - hits * old.size();
  if (kept > kMaxReplaceResult ||
      (rep.size() > 0 && hits > (kMaxReplaceResult - kept) / rep.size())) {
    return {std::string(), value::Error(value::Sprintf("replace: the result would exceed %d bytes",
                                                       kMaxReplaceResult))};
  }
  std::string out;
  out.reserve(kept + hits * rep.size());
  if (old.empty()) {
    // Inserted before the first character, between every two and after the last.
    out += rep;
    for (size_t i = 0; i < s.size();) {
      size_t len = decodeLength(s, i);
      out.append(s, i, len);
      out += rep;
      i += len;
    }
    return {std::move(out), {}};
  }
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(old, pos);
    if (hit == std::string_view::npos) break;
    out.append(s, pos, hit - pos);
    out += rep;
    pos = hit + old.size();
  }
  out.append(s, pos, std::string_view::npos);
  return {std::move(out), {}};
}

}  // namespace folio::tpl
