/*
 * Pins the exact results of the text helpers, mostly through tables of input and expected output
 * that print the failing input and run on to the last row. UTF-8 decoding, case mapping, ASCII
 * folding and numeric character references are checked against literal answers. Float reading is
 * tied to MayBeFloat, whose refusals have to agree with ReadFloat64, and OrderOfTexts is compared
 * with std::stable_sort on generated texts. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "text/ascii.h"
#include "text/case.h"
#include "text/char_ref.h"
#include "text/number_text.h"
#include "text/order.h"
#include "text/utf8.h"

namespace folio::text {
namespace {

// A bad sequence yields length 1 however many of its bytes look right: "\xE2\x82" fails at offset
// 0 with len 1, so a caller stepping by len meets "\x82" next as an error of its own.
TEST(Utf8, InvalidBytesAreOneUnitEach) {
  struct {
    std::string in;
    size_t len;
    bool ok;
  } cases[] = {
      {"a", 1, true},
      {"\xC3\xA9", 2, true},
      {"\xE2\x82\xAC", 3, true},
      {"\xF0\x9F\x98\x80", 4, true},
      {"\x80", 1, false},              // a stray continuation byte
      {"\xC3", 1, false},              // truncated
      {"\xC0\xAF", 1, false},          // overlong
      {"\xED\xA0\x80", 1, false},      // a surrogate
      {"\xF4\x90\x80\x80", 1, false},  // above U+10FFFF
      {"\xE2\x82", 1, false},
  };
  for (const auto& c : cases) {
    CodePoint d = DecodeUtf8(c.in, 0);
    EXPECT_EQ(d.len, c.len) << c.in;
    EXPECT_EQ(d.ok, c.ok) << c.in;
    // A failed decode still fills cp, so ok is what tells a bad byte from a U+FFFD really present
    // in the text.
    if (!d.ok) {
      EXPECT_EQ(d.cp, kReplacementChar);
    }
  }
}

// Mapping is one character to one, hence ß becomes ẞ and not "SS". Byte lengths may change all the
// same: U+0130 shrinks from two bytes to one, U+212A from three to one.
TEST(Case, MapsCharactersAndCopiesInvalidBytes) {
  struct {
    std::string in, lower, upper;
  } cases[] = {
      {"Hello", "hello", "HELLO"},
      {"ÄÖÜ straße", "äöü straße", "ÄÖÜ STRAẞE"},
      {"\u0130\u212A", "ik", "\u0130\u212A"},
      {"a\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3",
       "A\xFF"
       "B\xC3"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lower(c.in), c.lower) << c.in;
    EXPECT_EQ(Upper(c.in), c.upper) << c.in;
  }
  // MapChars hands each character the one before it; an invalid unit counts as U+FFFD.
  std::string seen;
  // The literal is split because a hex escape swallows every hex digit after it, and "b" is one.
  MapChars(
      "a\xFF"
      "b",
      [&](char32_t cp, char32_t prev) {
        seen += prev == kReplacementChar ? "?" : std::string(1, static_cast<char>(prev));
        return cp;
      });
  // Three units but two calls: 'a' gets a space as its predecessor, having none, and 'b' gets
  // U+FFFD. The bad byte is copied without a call, or "a" would appear in between.
  EXPECT_EQ(seen, " ?");
}

TEST(Ascii, FoldsAndHexDigits) {
  EXPECT_TRUE(EqualFoldAscii("Content-TYPE", "content-type"));
  // The second bytes, 0x89 and 0xA9, differ only in bit 0x20, so a fold that ignored that bit in
  // every byte would wrongly match them.
  EXPECT_FALSE(EqualFoldAscii("\xC3\x89", "\xC3\xA9"));  // only ASCII folds
  EXPECT_FALSE(EqualFoldAscii("ab", "abc"));
  EXPECT_EQ(LowerAscii("MiXeD-Ä"), "mixed-Ä");
  std::string all;
  // The counter is an int because a char cannot reach 256. Going up by byte value puts the
  // upper-case digits before the lower-case ones in the result.
  for (int c = 0; c < 256; ++c) {
    if (IsHexDigit(static_cast<char>(c))) all += static_cast<char>(c);
  }
  EXPECT_EQ(all, "0123456789ABCDEFabcdef");
  EXPECT_EQ(HexValue('f'), 15);
  EXPECT_EQ(HexValue('F'), 15);
  EXPECT_EQ(HexValue('g'), -1);
}

TEST(CharRef, NumericReferences) {
  struct {
    std::string in;
    // Bytes consumed from the "&", including a ";" when there is one; 0 means no reference starts
    // here.
    size_t len;
    char32_t cp;
    char32_t cp1252;  // with the Windows-1252 reading
  } cases[] = {
      {"&#65;", 5, 'A', 'A'},
      {"&#x41", 5, 'A', 'A'},
      {"&#X41;x", 6, 'A', 'A'},
      {"&#0;", 4, kReplacementChar, kReplacementChar},
      {"&#xD800;", 8, kReplacementChar, kReplacementChar},
      {"&#x110000;", 10, kReplacementChar, kReplacementChar},
      {"&#99999999999999999999;", 23, kReplacementChar, kReplacementChar},
      {"&#x80;", 6, 0x80, 0x20AC},
      {"&#x81;", 6, 0x81, 0x81},
      {"&#;", 0, 0, 0},
      {"&#x;", 0, 0, 0},
      {"&amp;", 0, 0, 0},
  };
  for (const auto& c : cases) {
    NumericRef plain = ReadNumericRef(c.in, 0, false);
    // The flag may change the code point but not the length: 0x80 becomes U+20AC, while 0x81 has
    // no such reading and stays. The twenty-digit row exceeds 64 bits, yet all 23 bytes are
    // consumed and the value must not wrap round to a valid character.
    NumericRef win = ReadNumericRef(c.in, 0, true);
    EXPECT_EQ(plain.len, c.len) << c.in;
    EXPECT_EQ(win.len, c.len) << c.in;
    if (c.len) {
      EXPECT_EQ(plain.cp, c.cp) << c.in;
      EXPECT_EQ(win.cp, c.cp1252) << c.in;
    }
  }
}

TEST(NumberText, FloatsAndIntegers) {
  EXPECT_EQ(ReadFloat64("1.5e3").value, 1500);
  EXPECT_EQ(ReadFloat64("-InFiNiTy").value, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ReadFloat64("-nan").status, TextRead::Syntax);
  EXPECT_EQ(ReadFloat64("1e400").status, TextRead::Range);
  // Overflow and underflow are treated differently: a value too large reports Range, one too small
  // is accepted.
  EXPECT_EQ(ReadFloat64("1e-400").status, TextRead::Ok);
  EXPECT_EQ(ReadFloat64("0x10").status, TextRead::Syntax);
  EXPECT_EQ(ReadInteger("0x1F", false).magnitude, 31u);
  // A leading 0 means octal, so 010 is 1*8 + 0 = 8; the magnitude leaves the sign out.
  EXPECT_EQ(ReadInteger("-010", true).magnitude, 8u);
  EXPECT_EQ(ReadInteger("-1", false).status, TextRead::Syntax);
}

// The forms of float text at their edges, and the quick look for texts that cannot be numbers:
// whatever it refuses, the reader refuses too.
TEST(NumberText, FloatFormsAndTheQuickRefusal) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    std::string_view text;
    TextRead status;
    // Infinity with the right sign for Range, 0 for Syntax. Range depends on the whole value, not
    // the written exponent: 1000e306 is 1e309 and overflows, while 0.001e311 is 1e308 and fits.
    double value;
  } cases[] = {
      {"2019-03-04", TextRead::Syntax, 0},
      {"20190304", TextRead::Ok, 20190304},
      {"2019.0304", TextRead::Ok, 2019.0304},
      {"1234567e2", TextRead::Ok, 123456700},
      {"1234567E-2", TextRead::Ok, 12345.67},
      {"12345678.5", TextRead::Ok, 12345678.5},
      {"12345678-5", TextRead::Syntax, 0},
      {"1234 5678", TextRead::Syntax, 0},
      {"1,234,567", TextRead::Syntax, 0},
      {"1_000_000", TextRead::Syntax, 0},
      {"-1234-5678", TextRead::Syntax, 0},
      {"+12345678", TextRead::Ok, 12345678},
      {".5", TextRead::Ok, 0.5},
      {"5.", TextRead::Ok, 5},
      {".", TextRead::Syntax, 0},
      {"", TextRead::Syntax, 0},
      {"-", TextRead::Syntax, 0},
      {"1e", TextRead::Syntax, 0},
      {"1e+", TextRead::Syntax, 0},
      {"e5", TextRead::Syntax, 0},
      {" 1", TextRead::Syntax, 0},
      {"1 ", TextRead::Syntax, 0},
      {"infinity", TextRead::Ok, inf},
      {"+Inf", TextRead::Ok, inf},
      {"infinite", TextRead::Syntax, 0},
      {"nan", TextRead::Ok, std::numeric_limits<double>::quiet_NaN()},
      {"1000e306", TextRead::Range, inf},
      {"-0.001e312", TextRead::Range, -inf},
      {"0.001e311", TextRead::Ok, 1e308},
      {"10000e-330", TextRead::Ok, 0},
      {"1e-320", TextRead::Ok, 1e-320},
      {"0.00001e-400", TextRead::Ok, 0},
      {"2019-03-04T10:00:00Z", TextRead::Syntax, 0},
      {"12345678901234567890", TextRead::Ok, 12345678901234567890.0},
      {"1a345678", TextRead::Syntax, 0},
      {"1.345678x", TextRead::Syntax, 0},
  };
  for (const auto& c : cases) {
    FloatRead<double> r = ReadFloat64(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct result.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(r.value)) << c.text;
    } else {
      EXPECT_EQ(r.value, c.value) << c.text;
    }
    // The implication runs one way: a text that passes MayBeFloat may still be a syntax error.
    if (!MayBeFloat(c.text)) {
      EXPECT_EQ(r.status, TextRead::Syntax) << c.text;
      EXPECT_EQ(ReadFloat32(c.text).status, TextRead::Syntax) << c.text;
    }
  }
  // It refuses what it is for, and every eight-byte start of digits and one other byte that
  // it refuses is refused by the reader.
  EXPECT_FALSE(MayBeFloat("2019-03-04"));
  EXPECT_FALSE(MayBeFloat("1234567-5"));
  for (int c = 0; c < 256; ++c) {
    // Nine positions, from before the first digit to after the eighth, so the odd byte also lands
    // just past an all-digit start.
    for (size_t at = 0; at < 9; ++at) {
      std::string t = "12345678";
      t.insert(at, 1, static_cast<char>(c));
      if (!MayBeFloat(t)) {
        EXPECT_EQ(ReadFloat64(t).status, TextRead::Syntax) << t;
      }
    }
  }
}

// The order against a plain stable sort, on both sides of the length where the counting passes
// take over, with ties, shared prefixes, texts past 16 bytes and bytes above 0x7F.
TEST(Order, MatchesAStableSort) {
  // A fixed seed, with plain remainders in place of library distributions, gives the same texts on
  // every platform.
  std::mt19937 rng(7);
  // The length is passed because the NUL would otherwise end the string. NUL makes "a" and "a\0"
  // distinct texts that zero padding would confuse.
  const std::string alphabet(
      "ab\0\xff"
      "z",
      5);
  auto make = [&](size_t n, size_t maxLen, const std::string& prefix) {
    std::vector<std::string> texts(n);
    for (auto& t : texts) {
      t = prefix;
      size_t len = rng() % (maxLen + 1);
      for (size_t i = 0; i < len; ++i) t += alphabet[rng() % alphabet.size()];
    }
    return texts;
  };
  struct {
    size_t n, maxLen;
    std::string prefix;
  } shapes[] = {{0, 4, ""},
                {1, 4, ""},
                {10, 3, ""},
                {63, 5, ""},
                {64, 5, ""},
                {500, 4, ""},
                {500, 16, ""},
                {500, 20, ""},
                {300, 2, "same-prefix-"},
                // wider counting passes, over texts alike in most bytes
                {3000, 3, "2024-0"},
                {9000, 6, "k"}};
  for (const auto& shape : shapes) {
    std::vector<std::string> texts = make(shape.n, shape.maxLen, shape.prefix);
    for (bool asc : {true, false}) {
      std::vector<uint32_t> want(texts.size());
      std::iota(want.begin(), want.end(), 0);
      // Descending order swaps the operands instead of reversing the ascending result, so ties
      // keep index order both ways. For "b", "a", "b" it gives 0, 2, 1; reversing would give 2, 0,
      // 1.
      std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) {
        return asc ? texts[a] < texts[b] : texts[b] < texts[a];
      });
      std::vector<uint32_t> got = OrderOfTexts(
          texts.size(), [&](size_t i) { return std::string_view(texts[i]); }, asc);
      EXPECT_EQ(got, want) << "n=" << shape.n << " maxLen=" << shape.maxLen << " asc=" << asc;
    }
  }
}

}  // namespace
}  // namespace folio::text
