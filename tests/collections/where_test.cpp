#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "convert/time.h"
#include "decode/decode.h"
#include "tests/collections/helpers.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using checks::TstX;
using testing::errText;
using value::Value;
namespace types = value::types;

class CollWhere : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::startLibrary(); }
  static Value tx(const char* a, const char* b) { return Rec(TstX{a, b, ""}); }
  static const value::Type* tstX() { return tx("", "").type(); }
  Value abcdef = List(tstX(), {tx("a", "b"), tx("c", "d"), tx("e", "f")});
};

TEST_F(CollWhere, RefusalTexts) {
  const Value seq = StrMap(types::Int(), {{"a", Int(1)}});
  const Value opBytes = List(types::Uint8(), {Uint8('=')});
  const char* const badArgs =
      "can't evaluate the array by no match argument or more than or equal to two arguments";
  struct Case {
    Result<Value> got;
    const char* want;
  };
  const Case cases[] = {
      {Where(NilRef(value::SliceOf(tstX())), Str("A"), {Str("a")}),
       "can't iterate over a nil value of type *[]tpl.TstX"},
      {Where(tx("a", "b"), Str("A"), {Str("a")}), "can't iterate over tpl.TstX"},
      {Where(Nil(), Str("A"), {Str("a")}), "can't iterate over a nil value"},
      {Where(abcdef, Str("B"), {Str("op"), Str("f")}), "no such an operator"},
      {Where(abcdef, Str("C"), {Str("f")}), "C isn't a field of struct type tpl.TstX"},
      // Arguments are checked before the sequence.
      {Where(seq, Str("a"), {opBytes, Int(1)}), "operator argument must be string type"},
      {Where(seq, Str("a"), {Html("="), Int(1)}), "operator argument must be string type"},
      {Where(seq, Str("a"), {opBytes, Int(1), Int(2)}), badArgs},
      {Where(seq, Str("a"), {}), badArgs},
      // a..b reads a, then the empty name, which a record does not have.
      {Where(List(value::MapOf(types::String(), tstX()), {StrMap(tstX(), {{"a", tx("x", "y")}})}),
             Str("a..B"), {Str("y")}),
       " isn't a field of struct type tpl.TstX"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errText(c.got), c.want);
    EXPECT_FALSE(c.got.value.valid());
  }
}

TEST_F(CollWhere, SelectedListsKeepTheSequenceType) {
  struct Case {
    Value seq, key;
    std::vector<Value> args;
    Value want;
    const char* what;
  };
  const Value arr = Array(tstX(), {tx("a", "b"), tx("c", "d"), tx("e", "f")});
  const Case cases[] = {
      {abcdef, Str("B"), {Str(" GT "), Str("d")}, List(tstX(), {tx("e", "f")}), "operator folded"},
      {abcdef, Str("B"), {Str("z")}, List(tstX(), {}), "nothing selected: empty, present"},
      {Ref(abcdef), Str("B"), {Str("f")}, List(tstX(), {tx("e", "f")}), "reference to a list"},
      {List(tstX(), {tx("a", "b"), tx("c", "d"), tx("e", "c")}),
       Str("TstRp"),
       {Str("rc")},
       List(tstX(), {tx("c", "d")}),
       "list elements are addressable"},
      {arr, Str("B"), {Str("f")}, List(tstX(), {tx("e", "f")}), "an array gives a list"},
      {List(value::MapOf(types::String(), types::Int()), {StrMap(types::Int(), {{"a", Int(1)}})}),
       Nil(),
       {Int(1)},
       List(value::MapOf(types::String(), types::Int()), {}),
       "no key: maps are skipped"},
      {abcdef,
       Str("B"),
       {Str("in"), Strings({"f", "b", "b"})},
       List(tstX(), {tx("a", "b"), tx("e", "f")}),
       "membership"},
  };
  for (const Case& c : cases) {
    Result<Value> r = Where(c.seq, c.key, c.args);
    ASSERT_TRUE(r.ok()) << c.what << ": " << errText(r);
    EXPECT_TRUE(value::DeepEqual(r.value, c.want)) << c.what << value::Sprintf(": %#v", r.value);
  }
}

TEST_F(CollWhere, ElementsOfMixedTypesEachGetTheirOwnLookup) {
  // The lookup of "A" is decided per element type; a decision kept for one type must not leak
  // into the next.
  const Value seq =
      Anys({tx("x", "1"), StrMap(types::String(), {{"A", Str("x")}}), tx("y", "2"),
            RecRef(TstX{"x", "4", ""}), StrMap(types::Int(), {{"A", Int(5)}}), tx("x", "5")});
  Result<Value> r = Where(seq, Str("A"), {Str("x")});
  ASSERT_TRUE(r.ok()) << errText(r);
  ASSERT_EQ(r.value.len(), 4u) << value::Sprintf("%v", r.value);
  EXPECT_EQ(r.value.type(), seq.type());
}

TEST_F(CollWhere, JsonLikeDataByKeyPath) {
  auto page = [](const char* title, const char* section) {
    return StrMap(types::Any(), {{"title", Str(title)},
                                 {"params", StrMap(types::Any(), {{"section", Str(section)}})}});
  };
  const Value pages = Anys({page("one", "blog"), page("two", "docs"), page("three", "blog")});
  Result<Value> r = Where(pages, Str("params.section"), {Str("blog")});
  ASSERT_TRUE(r.ok()) << errText(r);
  EXPECT_TRUE(value::DeepEqual(r.value, Anys({page("one", "blog"), page("three", "blog")})));
  // A match list read from data holds its elements in interface slots.
  r = Where(pages, Str("params.section"), {Str("in"), Anys({Str("docs"), Int(1)})});
  ASSERT_TRUE(r.ok()) << errText(r);
  EXPECT_TRUE(value::DeepEqual(r.value, Anys({page("two", "docs")})));
  r = Where(pages, Str("params.section"), {Str("not in"), Anys({Str("docs")})});
  ASSERT_TRUE(r.ok()) << errText(r);
  EXPECT_EQ(r.value.len(), 2u);
  // A missing entry is skipped, not an error; a missing entry in the middle of the path is an
  // absent value there, which member lookup refuses.
  EXPECT_TRUE(Where(pages, Str("params.nothing"), {Str("blog")}).ok());
  EXPECT_EQ(errText(Where(pages, Str("nothing.section"), {Str("blog")})),
            "can't evaluate an invalid value");
}

// Site data as data files give it: truth values, floats, integers against floats and points in
// time meet the match value under every operator.
TEST_F(CollWhere, TypicalSiteDataByEveryOperator) {
  auto day = [](int64_t d) {
    return value::ValueOf(convert::Time::FromCivil(2024, 5, d, 0, 0, 0, 0, "", 0));
  };
  auto post = [&](const char* title, bool draft, double rating, int64_t d) {
    return StrMap(types::Any(), {{"title", Str(title)},
                                 {"draft", Bool(draft)},
                                 {"rating", Float64(rating)},
                                 {"weight", Int(d)},
                                 {"date", day(d)}});
  };
  const Value a = post("a", false, 4.5, 1), b = post("b", true, 4.8, 2), c = post("c", false, 3, 3);
  const Value posts = Anys({a, b, c});
  struct Case {
    const char* key;
    const char* op;
    Value match;
    Value want;
  };
  const Case cases[] = {
      {"draft", "", Bool(false), Anys({a, c})},
      {"draft", "=", Bool(true), Anys({b})},
      {"draft", "!=", Bool(true), Anys({a, c})},
      {"draft", ">", Bool(false), Anys({})},  // truth values have no order
      {"draft", "<=", Bool(true), Anys({})},
      {"rating", ">", Float64(4.5), Anys({b})},
      {"rating", ">=", Float64(4.5), Anys({a, b})},
      {"rating", "<", Int(4), Anys({c})},  // an integer against floats
      {"rating", "==", Int(3), Anys({c})},
      {"rating", "ne", Float64(4.8), Anys({a, c})},
      {"weight", "<=", Float64(2.5), Anys({a, b})},  // floats against integers
      {"weight", "=", Float64(2), Anys({b})},
      {"date", ">", day(1), Anys({b, c})},
      {"date", ">=", day(2), Anys({b, c})},
      {"date", "<", day(3), Anys({a, b})},
      {"date", "le", day(1), Anys({a})},
      {"date", "eq", day(2), Anys({b})},
      {"date", "!=", day(2), Anys({a, c})},
      {"date", "in", Anys({day(2)}), Anys({})},  // membership only for integers and texts
  };
  for (const Case& c : cases) {
    Result<Value> r = *c.op ? Where(posts, Str(c.key), {Str(c.op), c.match})
                            : Where(posts, Str(c.key), {c.match});
    ASSERT_TRUE(r.ok()) << errText(r);
    EXPECT_TRUE(value::DeepEqual(r.value, c.want))
        << c.key << " " << c.op << value::Sprintf(" %v: %v", c.match, r.value);
  }
}

// A misspelt operator is reported whatever the members are, and for an empty sequence too.
TEST_F(CollWhere, UnknownOperatorWhateverTheOperands) {
  const Value tagged =
      Anys({StrMap(types::Any(), {{"tags", Strings({"a", "b"})}, {"t", Str("x")}})});
  for (const char* key : {"tags", "t", "missing"}) {
    for (const Value& match : {Str("a"), Strings({"a"}), Int(1)}) {
      EXPECT_EQ(errText(Where(tagged, Str(key), {Str("contains"), match})), "no such an operator")
          << key;
    }
  }
  EXPECT_EQ(errText(Where(Anys({}), Str("t"), {Str("=~"), Str("x")})), "no such an operator");
}

TEST_F(CollWhere, MapsOfDataAgreeWithTheRulesElementByElement) {
  // Lists of maps as data files give them, with the keys in changing orders, the entry missing or
  // of another type, maps of texts and empty slots among them: whatever `where` does for the
  // usual case, each element is kept exactly when its member meets the condition, and the first
  // refusal is the error.
  std::mt19937 rng(7);
  const std::string names[] = {"title", "section", "date", "weight"};
  const Value sections[] = {Str("blog"), Str("docs"),  Str("blo"), Str("blogs"),
                            Str(""),     Html("blog"), Int(1),     Strings({"blog"})};
  auto pick = [&](auto& xs) { return xs[rng() % std::size(xs)]; };
  auto page = [&](bool texts) {
    std::vector<std::string> keys(std::begin(names), std::end(names));
    std::shuffle(keys.begin(), keys.end(), rng);
    value::MapBuilder b(value::MapOf(types::String(), texts ? types::String() : types::Any()));
    bool drop = rng() % 8 == 0;
    for (const std::string& k : keys) {
      if (k == "section" && drop) continue;
      Value v = k == "section" ? pick(sections) : Str(k + "!");
      if (texts && v.type() != types::String()) v = Str("blog");
      b.set(Str(k), v);
    }
    return b.finish();
  };
  const char* const ops[] = {"", "=", "eq", "!=", "ne", "in", ">="};
  const Value matches[] = {Str("blog"), Html("blog"), Strings({"blog", "docs"})};
  for (int round = 0; round < 400; ++round) {
    // Mostly one layout per list, as one data file gives, and now and then a list of shuffles.
    bool oneOrder = round % 4 != 0;
    int n = static_cast<int>(rng() % 70);
    std::vector<Value> elems;
    Value first = page(false);
    for (int i = 0; i < n; ++i) {
      int what = static_cast<int>(rng() % 40);
      if (what == 0) {
        elems.push_back(page(true));
      } else if (what == 1 && round % 2) {
        elems.push_back(Nil());
      } else {
        elems.push_back(oneOrder && what % 3 ? first : page(false));
      }
    }
    const Value seq = value::MakeList(value::SliceOf(types::Any()), elems);
    const char* op = ops[round % std::size(ops)];
    const Value match = matches[(round / std::size(ops)) % std::size(matches)];

    std::string wantErr = "ok";
    value::ListBuilder want(seq.type());
    for (size_t i = 0; i < seq.len() && wantErr == "ok"; ++i) {
      Result<Value> m = evaluateSubElem(seq.index(i), "section");
      if (!m.ok()) {
        wantErr = m.err.message();
        break;
      }
      Result<bool> keep = checkCondition(m.value, match, op);
      if (!keep.ok()) wantErr = keep.err.message();
      if (keep.ok() && keep.value) want.push(seq.index(i));
    }
    Result<Value> got =
        *op ? Where(seq, Str("section"), {Str(op), match}) : Where(seq, Str("section"), {match});
    ASSERT_EQ(errText(got), wantErr) << "round " << round;
    if (got.ok()) {
      EXPECT_TRUE(value::DeepEqual(got.value, want.finish()))
          << "round " << round << " op " << op << value::Sprintf(": %v", got.value);
    }
  }
}

// Pages read from a data file share key sets, and `where` and `sort` reuse a key's position from
// one page to the next of the same set. Pages of other layouts, absent keys and entries of other
// kinds in between must not be misread: the answers equal those over the same pages built one by
// one, whose maps each have a key set of their own.
TEST_F(CollWhere, SharedKeySetsAnswerAsSeparateMaps) {
  const char* json = R"([
    {"title": "a", "section": "blog", "date": "2021"},
    {"title": "b", "section": "docs", "date": "2023"},
    {"section": "blog", "title": "c", "date": "2020"},
    {"title": "d", "date": "2024"},
    {"title": "e", "section": 5, "date": "2019"},
    {"title": "f", "section": null, "date": "2018"},
    {"title": "g", "section": "blog", "date": "2022"},
    {"title": "h", "section": "blog"},
    {"title": "i", "section": "blog", "date": "2017", "extra": 1},
    {"title": "j", "section": "blog", "date": "2025"}
  ])";
  auto doc = decode::ParseJSON(json, decode::Options::Data(), "pages.json");
  ASSERT_TRUE(doc.ok()) << doc.err.message();
  value::ListBuilder one(value::SliceOf(types::Any()));
  for (size_t i = 0; i < doc.value.len(); ++i) {
    const Value page = doc.value.index(i).dynamic();
    value::MapBuilder b(page.type());
    for (size_t k = 0; k < page.len(); ++k) b.set(page.mapKeyAt(k), page.mapElemAt(k));
    one.push(b.finish());
  }
  const Value separate = one.finish();
  auto titles = [](const Result<Value>& r) {
    EXPECT_TRUE(r.ok()) << r.err.message();
    std::string out;
    for (size_t i = 0; i < r.value.len(); ++i) {
      out += r.value.index(i).dynamic().mapIndex("title").dynamic().asString();
    }
    return out;
  };
  struct Case {
    const char* op;  // "" for the two-argument form
    const char* want;
  } cases[] = {{"", "acghij"}, {"eq", "acghij"}, {"ne", "b"}};
  for (const auto& c : cases) {
    auto where = [&](const Value& pages) {
      return *c.op ? Where(pages, Str("section"), {Str(c.op), Str("blog")})
                   : Where(pages, Str("section"), {Str("blog")});
    };
    EXPECT_EQ(titles(where(doc.value)), c.want) << c.op;
    EXPECT_EQ(titles(where(separate)), c.want) << c.op;
  }
  auto sorted = [&](const Value& pages) {
    return titles(Sort(pages, {Str("date"), Str("desc")})) + " " +
           titles(Sort(Where(pages, Str("section"), {Str("blog")}).value, {Str("date")}));
  };
  EXPECT_EQ(sorted(doc.value), sorted(separate));
  EXPECT_EQ(sorted(doc.value), "jdbgacefhi caghij");
}

}  // namespace
}  // namespace folio::tpl
