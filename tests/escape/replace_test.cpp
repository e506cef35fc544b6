// The block scan of the escapers against a byte-at-a-time loop, over many generated inputs: runs
// of every length around the 16-byte blocks, replaced bytes at every position, and well-formed,
// malformed and cut-off UTF-8.
#include "engine/escape/detail/replace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/escape/escapers.h"

namespace {

using folio::engine::escape::detail::AsciiTable;
using folio::text::DecodeUtf8;

constexpr std::string_view kBad = "\xEF\xBF\xBD";

std::string reference(std::string_view in, const AsciiTable& t) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      std::string_view r = t.replacement(b);
      if (r.empty()) {
        out.push_back(in[i]);
      } else {
        out.append(r);
      }
      ++i;
      continue;
    }
    auto cp = DecodeUtf8(in, i);
    if (!cp.ok) {
      out.append(kBad);
      ++i;
      continue;
    }
    out.append(in.substr(i, cp.len));
    i += cp.len;
  }
  return out;
}

std::string randomText(std::mt19937& rng, std::string_view specials, int maxLen = 70) {
  static constexpr std::string_view kPieces[] = {
      "é",    "日本",         "😀",       "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xFF",
      "\x80", "\xED\xA0\x80", "\xC0\xAF"};
  std::uniform_int_distribution<int> len(0, maxLen), kind(0, 9);
  std::string s;
  int n = len(rng);
  while (static_cast<int>(s.size()) < n) {
    int k = kind(rng);
    if (k < 6) {
      s.push_back(static_cast<char>('a' + rng() % 26));
    } else if (k < 8 && !specials.empty()) {
      s.push_back(specials[rng() % specials.size()]);
    } else if (k == 8) {
      s.append(kPieces[rng() % std::size(kPieces)]);
    } else {
      s.push_back(static_cast<char>(rng() % 128));
    }
  }
  return s;
}

AsciiTable tableOf(std::string_view bytes) {
  AsciiTable t;
  for (char c : bytes) t.set(static_cast<unsigned char>(c), "[#]");
  return t;
}

TEST(EscapeReplace, BlockScanMatchesByteLoop) {
  // Few replaced bytes take the block scan; many take the byte loop; none replaces nothing.
  const std::string_view sets[] = {
      "", "&", "&<>\"'", std::string_view("\0&<>\"'", 6), "\t\n\v\f\r =`&<>\"'", "a"};
  std::mt19937 rng(13);
  for (std::string_view set : sets) {
    AsciiTable t = tableOf(set);
    for (int k = 0; k < 4000; ++k) {
      std::string in = randomText(rng, set);
      std::string got = "prefix";
      folio::engine::escape::detail::replaceEach(in, got, t, kBad);
      ASSERT_EQ(got, "prefix" + reference(in, t))
          << "set of " << set.size() << " bytes, input " << ::testing::PrintToString(in);
    }
  }
}

TEST(EscapeReplace, LongInputsMatchByteLoop) {
  // Long enough that the output is made room for in several slices, code points across them.
  AsciiTable t = tableOf("&<>");
  std::mt19937 rng(4096);
  for (int k = 0; k < 60; ++k) {
    std::string in = randomText(rng, "&<>", 20000);
    std::string got;
    folio::engine::escape::detail::replaceEach(in, got, t, kBad);
    ASSERT_EQ(got, reference(in, t)) << "input of " << in.size() << " bytes";
  }
}

TEST(EscapeReplace, InputsAroundTheStackBufferMatchByteLoop) {
  // Short inputs are escaped through a buffer on the stack sized for the longest replacement of
  // every byte; the lengths on both sides of it, all replaced or none, and random ones.
  AsciiTable t;
  t.set('&', "[eight!]");
  t.set('<', "<");
  std::mt19937 rng(96);
  for (size_t n = 80; n <= 120; ++n) {
    for (std::string in : {std::string(n, '&'), std::string(n, 'a'), std::string(n, '\xFF'),
                           randomText(rng, "&<", static_cast<int>(n))}) {
      std::string got = "prefix";
      folio::engine::escape::detail::replaceEach(in, got, t, kBad);
      ASSERT_EQ(got, "prefix" + reference(in, t)) << ::testing::PrintToString(in);
    }
  }
}

TEST(EscapeReplace, HtmlEscapeMatchesByteLoop) {
  AsciiTable t;
  t.set('\0', kBad);
  t.set('&', "&amp;");
  t.set('<', "&lt;");
  t.set('>', "&gt;");
  t.set('"', "&#34;");
  t.set('\'', "&#39;");
  std::mt19937 rng(8);
  for (int k = 0; k < 4000; ++k) {
    std::string in = randomText(rng, std::string_view("\0&<>\"'", 6));
    ASSERT_EQ(folio::engine::escape::htmlEscape(in), reference(in, t))
        << ::testing::PrintToString(in);
  }
}

}  // namespace
