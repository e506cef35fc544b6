/*
 * Checks the text functions Chomp, Trim and Replace, which convert their arguments to text first
 * and return either a string or the conversion error. The tables compare through text(), which
 * reduces a result to one string, and the last test compares the full error messages.
 */
#include <gtest/gtest.h>

#include "convert/convert.h"
#include "tests/collections/helpers.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using testing::errText;
using value::Value;

// A failure reads as "error", so a row expecting ordinary text fails visibly when the call is
// refused.
std::string text(const Result<std::string>& r) { return r.ok() ? r.value : "error"; }

TEST(CollStrings, Chomp) {
  // Trailing carriage returns and newlines go in any order and number, here three of them, while
  // spaces and inner newlines stay.
  EXPECT_EQ(text(Chomp(Str("a\r\n\r"))), "a");
  EXPECT_EQ(text(Chomp(Str("\n"))), "");
  EXPECT_EQ(text(Chomp(Str("a \n b\n"))), "a \n b");
  EXPECT_EQ(text(Chomp(Html("<br>\n"))), "<br>");
  EXPECT_EQ(text(Chomp(Nil())), "");
}

TEST(CollStrings, TrimCutsCharactersOfTheSetFromBothEnds) {
  struct Case {
    Value a;
    const char* cutset;
    const char* want;
  };
  // The cutset is a set and not a prefix: with "xy" all of "xxyx" goes. The number is turned into
  // "1.5" before its leading 1 is cut.
  const Case cases[] = {
      {Str("   my way    "), " ", "my way"},
      {Str("xxyx"), "xy", ""},
      {Str("abc"), "", "abc"},
      {Str("¡¡hola!!"), "!¡", "hola"},  // characters, not bytes
      {Str("éaé"), "\xC3", "éaé"},      // a lone lead byte matches no character
      {Str("\xFF"
           "a\xFF"),
       "\xFF", "a"},  // invalid bytes stand for U+FFFD on both sides
      {Float64(1.5), "1", ".5"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(Trim(c.a, c.cutset)), c.want) << c.want;
}

TEST(CollStrings, ReplaceScansOnceFromTheLeft) {
  struct Case {
    Value a, b, c;
    const char* want;
  };
  // An empty search text matches before each character and at the end, so "abc" gets four dashes.
  // Replaced text is not scanned again, otherwise turning "a" into "aa" would never end.
  const Case cases[] = {
      {Str("abc"), Str(""), Str("-"), "-a-b-c-"},
      {Str(""), Str(""), Str("-"), "-"},
      {Str("éa"), Str(""), Str("-"), "-é-a-"},
      {Str("aaa"), Str("a"), Str("aa"), "aaaaaa"},
      {Str("aaaa"), Str("aa"), Str("b"), "bb"},
      {Str("aaa"), Str("aa"), Str("b"), "ba"},
      {Html("<b>x</b>"), Str("b"), Str("i"), "<i>x</i>"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(Replace(c.a, c.b, c.c)), c.want) << c.want;
}

TEST(CollStrings, TheFirstArgumentWithoutTextEndsTheCall) {
  // The record below is a fixture type, so this test starts the library itself.
  testing::startLibrary();
  const Value none = Rec(checks::tstNoStringer{});
  const std::string want = convert::ToStringE(none).err.message();
  // The error is the one for the second argument, whatever the reference after it would give.
  EXPECT_EQ(errText(Replace(Str("a"), none, Ref(Int(1)))), want);
  EXPECT_EQ(errText(Trim(none, "x")), want);
  EXPECT_EQ(errText(Chomp(none)), want);
  EXPECT_EQ(text(Replace(none, Str("a"), Str("b"))), "error");
}

}  // namespace
}  // namespace folio::tpl
