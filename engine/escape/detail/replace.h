// The loop under most escapers: copy runs of harmless bytes, replace the rest.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/escape/detail/text.h"

namespace folio::engine::escape::detail {

using AsciiTable = std::array<std::string_view, 128>;  // empty: the byte stays as it is

// Appends `in` to `out` with each ASCII byte that has a table entry replaced by it and each
// malformed UTF-8 byte replaced by `bad`. `wide(cp, out)` may write a replacement for a
// well-formed non-ASCII code point and return true.
template <class Wide>
void replaceEach(std::string_view in, std::string& out, const AsciiTable& table,
                 std::string_view bad, Wide wide) {
  out.reserve(out.size() + in.size());
  std::size_t run = 0, i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      if (table[b].empty()) {
        ++i;
        continue;
      }
      out.append(in.substr(run, i - run));
      out.append(table[b]);
      run = ++i;
      continue;
    }
    const CodePoint cp = decodeUtf8(in, i);
    if (!cp.ok) {
      out.append(in.substr(run, i - run));
      out.append(bad);
      run = ++i;
      continue;
    }
    if (std::string tmp; wide(cp.cp, tmp)) {
      out.append(in.substr(run, i - run));
      out.append(tmp);
      i += cp.len;
      run = i;
      continue;
    }
    i += cp.len;
  }
  out.append(in.substr(run));
}

inline void replaceEach(std::string_view in, std::string& out, const AsciiTable& table,
                        std::string_view bad) {
  replaceEach(in, out, table, bad, [](char32_t, std::string&) { return false; });
}

}  // namespace folio::engine::escape::detail
