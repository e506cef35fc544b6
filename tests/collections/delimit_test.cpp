/*
 * Checks Delimit, which turns the elements of a sequence into text and joins them into one piece
 * of HTML, with an optional different delimiter before the last element. Plain text is escaped on
 * the way in, while values already typed as HTML pass unchanged. The tests cover escaping,
 * delimiter placement and refusals in turn.
 */
#include <gtest/gtest.h>

#include "convert/convert.h"
#include "tests/collections/helpers.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using checks::TstX;
using testing::errText;
using value::Value;
namespace types = value::types;

class CollDelimit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::startLibrary(); }
  // Folds a result and a failure into one string, so that both can be compared in the same way.
  static std::string joined(const Result<value::SafeHTML>& r) {
    return r.ok() ? r.value.text : "error: " + r.err.message();
  }
};

TEST_F(CollDelimit, DataIsEscapedBeforeItIsTrusted) {
  const Value tags = Strings({"<script>alert('x')</script>", "a & \"b\""});
  EXPECT_EQ(joined(Delimit(tags, Str(", "))),
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;, a &amp; &#34;b&#34;");
  // Delimiters are data too, unless they are trusted already; so are trusted elements.
  const Value abc = Strings({"a", "b", "c"});
  EXPECT_EQ(joined(Delimit(abc, Str("<br>"), {Str(" & ")})), "a&lt;br&gt;b &amp; c");
  EXPECT_EQ(joined(Delimit(abc, Html("<br>"), {Html("<hr>")})), "a<br>b<hr>c");
  EXPECT_EQ(joined(Delimit(Anys({Html("<i>x</i>"), Str("<i>")}), Str(" "))), "<i>x</i> &lt;i&gt;");
  // A value's String method is data as well.
  EXPECT_EQ(joined(Delimit(List(Rec(TstX{}).type(), {Rec(TstX{"<a>", "b", ""})}), Str(""))),
            "A: &lt;a&gt;, B: b");
  // Map values are joined in key order: "1" comes before "2" although it is listed second.
  EXPECT_EQ(joined(Delimit(StrMap(types::String(), {{"2", Str(">")}, {"1", Str("<")}}), Str(""))),
            "&lt;&gt;");
  // The explicit length keeps the zero byte, at which the literal would otherwise end. It comes
  // out as U+FFFD, and the expected text is split so that the b is not read as part of the hex
  // escape.
  EXPECT_EQ(joined(Delimit(Strings({std::string_view("a\0b", 3)}), Str(""))),
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(CollDelimit, PositionsAndLeftOutElements) {
  struct Case {
    Value seq, delimiter;
    std::vector<Value> last;
    const char* want;
  };
  const Value abc = Strings({"a", "b", "c"});
  // An Int64 has no text form here and is left out with its delimiter, giving "1,3". Positions
  // still count it: as the last element it leaves "1, 2 and " with nothing after the delimiter.
  const Case cases[] = {
      {Strings({}), Str(", "), {Str(" and ")}, ""},
      {Strings({"a"}), Str(", "), {Str(" and ")}, "a"},
      {Strings({"a", "b"}), Str(", "), {Str(" and ")}, "a and b"},
      {abc, Str(", "), {Str("")}, "a, bc"},
      {abc, Str(", "), {Int64(1)}, "a, b, c"},  // a last delimiter without text is ignored
      {abc, Str(", "), {Str(" and "), Str("ignored")}, "a, b and c"},
      {Anys({Int(1), Int64(2), Int(3)}), Str(","), {}, "1,3"},
      {Anys({Int(1), Int(2), Int64(3)}), Str(", "), {Str(" and ")}, "1, 2 and "},
      {Ref(abc), Str("-"), {}, "a-b-c"},
      {Array(types::Int(), {Int(1), Int(2)}), Str("-"), {}, "1-2"},
      {Str("abc"), Str("-"), {}, ""},  // bytes have no text form
  };
  for (const Case& c : cases) EXPECT_EQ(joined(Delimit(c.seq, c.delimiter, c.last)), c.want);
}

TEST_F(CollDelimit, Refusals) {
  // Both arguments are bad, and the delimiter's error wins, so it is converted before the sequence
  // is looked at.
  EXPECT_EQ(joined(Delimit(Nil(), Int64(1))),
            "error: " + convert::ToStringE(Int64(1)).err.message());
  EXPECT_EQ(joined(Delimit(NilRef(value::SliceOf(types::Int())), Str(","))),
            "error: can't iterate over a nil value");
  EXPECT_EQ(joined(Delimit(Nil(), Str(","))), "error: can't iterate over a nil value");
  EXPECT_EQ(joined(Delimit(Int(3), Str(","))), "error: can't iterate over int");
}

}  // namespace
}  // namespace folio::tpl
