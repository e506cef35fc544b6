// The vectorised JSON reader against the event reader over many generated documents: where the
// fast one accepts a document, both build the same values; where it does not, ParseJSON still
// answers as the event reader does.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decode/decode.h"
#include "decode/detail/decode.h"
#include "value/format.h"

namespace {

using folio::decode::Options;
using folio::value::Value;

// Checks the fast JSON reader by comparison: the same text goes through FastJSON, EventJSON and
// ParseJSON, and the event reader's value or message is the expected answer. Gen supplies random
// texts: doc starts a container, container calls item for its elements, and item writes a scalar
// or calls container one level deeper, all appending to one string. Well-formed and malformed
// pieces are mixed, so refusals are compared as well as values. The seeded engine carries over
// from one doc call to the next, so an added draw changes the documents that follow.
class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}
  std::string doc() {
    std::string s;
    container(s, 0);
    return s;
  }

 private:
  // Takes the engine's raw output, which the standard fixes for a seed; a distribution's results
  // may differ between libraries. A failing document thus comes back on the next run. n must not
  // be zero.
  size_t pick(size_t n) { return rng_() % n; }
  void container(std::string& s, int depth) {
    bool object = pick(2);
    s += object ? '{' : '[';
    // Gives 0 to 4 elements, so empty containers occur too.
    size_t n = pick(5);
    for (size_t i = 0; i < n; ++i) {
      if (i) s += pick(4) ? "," : " ,\n ";
      if (object) {
        // The key a is listed twice, so one object can repeat it and the readers must agree on
        // duplicates. The last key holds a raw control byte, which JSON forbids inside a string.
        static const char* keys[] = {"\"a\"",         "\"title\"",  "\"a\"",    "\"\"",
                                     "\"k\\u00e9y\"", "\"tab\\t\"", "\"日本\"", "\"c\x01\""};
        s += keys[pick(std::size(keys))];
        s += ':';
      }
      item(s, depth);
    }
    s += object ? '}' : ']';
  }
  void item(std::string& s, int depth) {
    // The integers sit on both sides of the 64-bit limits: 9223372036854775807 is the largest
    // signed value and 18446744073709551615 the largest unsigned one. 1e400 is beyond a double.
    // After it come a lone surrogate, malformed numbers and a raw control byte.
    static const char* scalars[] = {"0",
                                    "-0",
                                    "7",
                                    "-42",
                                    "1.5",
                                    "-0.0",
                                    "1e3",
                                    "2E-2",
                                    "1.0",
                                    "9223372036854775807",
                                    "-9223372036854775808",
                                    "9223372036854775808",
                                    "18446744073709551615",
                                    "123456789012345678901234567890",
                                    "true",
                                    "false",
                                    "null",
                                    "\"\"",
                                    "\"x & <y>\"",
                                    "\"esc \\\" \\\\ \\/ \\n\"",
                                    "\"\\ud83d\\ude00 caf\\u00e9\"",
                                    "\"日本\"",
                                    "1e400",
                                    "\"\\ud800\"",
                                    "01",
                                    "1.",
                                    "-",
                                    "\"\x01\""};
    // The depth check ends the recursion: the outer container has depth 0 and the deepest 6, so at
    // most seven levels nest.
    if (depth < 6 && pick(3) == 0) {
      container(s, depth + 1);
    } else {
      s += scalars[pick(std::size(scalars))];
    }
  }
  std::mt19937 rng_;
};

TEST(JSONFast, AgreesWithTheEventReader) {
  Gen gen(13);
  int fast = 0;
  for (int k = 0; k < 3000; ++k) {
    std::string doc = gen.doc();
    for (const Options& o : {Options::Data(), Options::Config()}) {
      // The fast reader leaves whether the document must be a map to ParseJSON.
      Options anyDoc = o;
      anyDoc.requireMap = false;
      auto event = folio::decode::detail::EventJSON(doc, anyDoc, "d.json");
      Value v;
      // A refusal is no failure here; accepting a text that the event reader refuses is one.
      if (folio::decode::detail::FastJSON(doc, o, v)) {
        // Counts over both option sets, so 3000 documents give at most 6000.
        ++fast;
        ASSERT_TRUE(event.ok()) << doc << "\n" << event.err.message();
        ASSERT_TRUE(folio::value::DeepEqual(v, event.value))
            << doc << "\nfast:  " << folio::value::GoSyntax(v)
            << "\nevent: " << folio::value::GoSyntax(event.value);
      }
      // Both calls take o, not anyDoc, so the map requirement counts in the results and in their
      // messages.
      auto both = folio::decode::ParseJSON(doc, o, "d.json");
      auto slow = folio::decode::detail::EventJSON(doc, o, "d.json");
      ASSERT_EQ(both.ok(), slow.ok()) << doc;
      if (!both.ok()) {
        EXPECT_EQ(both.err.message(), slow.err.message()) << doc;
      }
    }
  }
  EXPECT_GT(fast, 1000);  // the generator reaches the fast reader, not only its refusals
}

// The on-demand reader stops where the first document ends; text after it must still be refused,
// and with the event reader's message.
TEST(JSONFast, RefusesTextAfterTheDocument) {
  // A brace inside a string must not count as a closer: where b holds one, two braces open and
  // three close outside the string, so the last is left over.
  for (const char* doc : {R"({"a":1} {"b":2})", R"({"a":1}})", "[1,2]]", "[1,2] 3", R"({"a":[]}])",
                          R"({"a":{"b":"}"}}})", "{}}", "[[]]]", "[1, 2,]", "{} x"}) {
    Value v;
    EXPECT_FALSE(folio::decode::detail::FastJSON(doc, Options::Data(), v)) << doc;
    auto got = folio::decode::ParseJSON(doc, Options::Data(), "d.json");
    auto event = folio::decode::detail::EventJSON(doc, Options::Data(), "d.json");
    ASSERT_FALSE(got.ok()) << doc;
    EXPECT_EQ(got.err.message(), event.err.message()) << doc;
  }
  // Blanks around the document are not text after it, so these must be accepted by the fast reader
  // itself.
  for (const char* doc : {"{}", " [ ] \n", R"({"a":[1,{}]})", R"({"a":{"b":"]"}})", "[[[]]]\t"}) {
    Value v;
    EXPECT_TRUE(folio::decode::detail::FastJSON(doc, Options::Data(), v)) << doc;
  }
}

TEST(JSONFast, DepthLimitIsTheEventReadersOwn) {
  Options o = Options::Data();
  // One below, at and one above the limit show a reader that counts levels off by one. The test
  // asks for agreement, not for which depths pass.
  for (size_t depth : {o.maxDepth - 1, o.maxDepth, o.maxDepth + 1}) {
    std::string doc = std::string(depth, '[') + std::string(depth, ']');
    auto event = folio::decode::detail::EventJSON(doc, o, "d.json");
    auto got = folio::decode::ParseJSON(doc, o, "d.json");
    ASSERT_EQ(got.ok(), event.ok()) << depth;
    if (!got.ok()) {
      EXPECT_EQ(got.err.message(), event.err.message());
    }
  }
}

TEST(JSONFast, ManyDistinctTextsStayExact) {
  // More distinct short texts than are shared: the ones past the bound are made one by one.
  std::string doc = "{";
  for (int i = 0; i < 20000; ++i) {
    if (i) doc += ',';
    // For i = 1 this adds "k1":["v1","same"]: two new texts and one that repeats in each entry.
    doc += "\"k" + std::to_string(i) + "\":[\"v" + std::to_string(i) + "\",\"same\"]";
  }
  doc += '}';
  auto r = folio::decode::ParseJSON(doc, Options::Data(), "d.json");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.len(), 20000u);
  // Looks at both ends and at the neighbours 8191 and 8192; a text mixed up with another entry's
  // would show the wrong number.
  for (int i : {0, 8191, 8192, 19999}) {
    Value list = r.value.mapIndex("k" + std::to_string(i)).dynamic();
    ASSERT_EQ(list.len(), 2u) << i;
    EXPECT_EQ(list.index(0).dynamic().asString(), "v" + std::to_string(i));
    EXPECT_EQ(list.index(1).dynamic().asString(), "same");
  }
}

TEST(JSONFast, PaddedTextIsReadInPlace) {
  // The bytes after the text are not part of it, whatever they hold.
  Gen gen(64);
  for (int k = 0; k < 200; ++k) {
    std::string doc = gen.doc();
    // Closing brackets would show if they were read: [1] with one more behind it is no longer a
    // valid document.
    std::string padded = doc + std::string(folio::decode::kTextPadding, ']');
    Options o = Options::Data();
    auto plain = folio::decode::ParseJSON(doc, o, "d.json");
    o.textPadded = true;
    // The view ends with the document while the padding lies behind it in the same buffer, so
    // padded must outlive the call.
    auto inPlace =
        folio::decode::ParseJSON(std::string_view(padded).substr(0, doc.size()), o, "d.json");
    ASSERT_EQ(plain.ok(), inPlace.ok()) << doc;
    if (plain.ok()) {
      EXPECT_TRUE(folio::value::DeepEqual(plain.value, inPlace.value)) << doc;
    } else {
      EXPECT_EQ(plain.err.message(), inPlace.err.message()) << doc;
    }
  }
}

}  // namespace
