#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "convert/time.h"
#include "tests/collections/helpers.h"
#include "tpl/template/compare.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using checks::ts;
using checks::TstX;
using testing::errText;
using value::Value;
namespace types = value::types;

class CollSort : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::startLibrary(); }
  static Value page(const char* title, Value weight) {
    return StrMap(types::Any(), {{"title", Str(title)}, {"weight", weight}});
  }
};

TEST_F(CollSort, KeysAndDirections) {
  const Value one = Rec(ts{1, 1.5, "one"}), two = Rec(ts{2, 2.5, "two"}),
              three = Rec(ts{3, 3.5, "three"});
  const Value a = page("a", Int(2)), b = page("b", Int(10)), c = page("c", Int(1));
  struct Case {
    Value seq;
    std::vector<Value> args;
    Value want;
    const char* what;
  };
  const Case cases[] = {
      {Ints({3, 1, 2}),
       {Str("value"), Str("DESC")},
       Anys({Int(1), Int(2), Int(3)}),
       "only \"desc\" reverses"},
      {Ints({3, 1, 2}), {Str("")}, Anys({Int(1), Int(2), Int(3)}), "empty key on a list: by value"},
      {Ints({3, 1, 2}), {Int64(1)}, Anys({Int(1), Int(2), Int(3)}), "unconvertible key: by value"},
      {Map(types::Int(), types::String(), {{Int(2), Str("x")}, {Int(1), Str("y")}}),
       {Str("")},
       Anys({Str("y"), Str("x")}),
       "empty key on a map: by key"},
      {Ref(Strings({"b", "a"})), {}, Anys({Str("a"), Str("b")}), "reference to a list"},
      {Array(types::Int(), {Int(2), Int(1)}), {}, Anys({Int(1), Int(2)}), "array"},
      {Strings({"10", "9", "2"}),
       {},
       Anys({Str("2"), Str("9"), Str("10")}),
       "numeric texts by value"},
      {List(one.type(), {three, one, two}),
       {Str("MyString")},
       Anys({one, three, two}),
       "field of records"},
      {List(one.type(), {three, one, two}),
       {Str("MyInt"), Str("desc")},
       Anys({three, two, one}),
       "field of records, descending"},
      // The fields named by the key of maps and of references to records.
      {Anys({a, b, c}), {Str("weight")}, Anys({c, a, b}), "entry of maps"},
      {Anys({a, b, c}), {Str("weight"), Str("desc")}, Anys({b, a, c}), "entry of maps, desc"},
      {List(value::PtrTo(one.type()), {Ref(three), Ref(one), Ref(two)}),
       {Str("MyInt")},
       Anys({Ref(one), Ref(two), Ref(three)}),
       "field through references"},
      {StrMap(value::PtrTo(one.type()), {{"x", Ref(two)}, {"y", Ref(one)}}),
       {Str("MyFloat")},
       Anys({Ref(one), Ref(two)}),
       "map of references"},
      // Elements without the member count as equal to everything: the order stays.
      {List(one.type(), {three, one, two}),
       {Str("Missing")},
       Anys({three, one, two}),
       "missing field"},
      {Anys({Rec(TstX{"b", "", "z"}), Rec(TstX{"a", "", "y"})}),
       {Str("unexported")},
       Anys({Rec(TstX{"b", "", "z"}), Rec(TstX{"a", "", "y"})}),
       "unexported field"},
      {Ints({}), {}, Anys({}), "empty list"},
      {StrMap(types::Int(), {}), {}, Anys({}), "empty map"},
  };
  for (const Case& c : cases) {
    Result<Value> r = Sort(c.seq, c.args);
    ASSERT_TRUE(r.ok()) << c.what << ": " << errText(r);
    EXPECT_TRUE(value::DeepEqual(r.value, c.want)) << c.what << value::Sprintf(": %v", r.value);
  }
}

// Keys all of one family order by value; mixtures keep the order of Lt.
TEST_F(CollSort, TimesTruthValuesAndNumbersByValue) {
  auto at = [](int64_t day, int64_t hour, int64_t offset) {
    return value::ValueOf(convert::Time::FromCivil(2024, 3, day, hour, 0, 0, 0, "", offset));
  };
  // t2 reads day 2, 01:00, but at +02:00 it is 23:00 UTC on day 1: between t1 and t3.
  const Value t1 = at(1, 12, 0), t2 = at(2, 1, 7200), t3 = at(2, 0, 0);
  const Value big = Int(int64_t{1} << 62), big1 = Int((int64_t{1} << 62) + 1);
  struct Case {
    Value seq;
    Value asc;  // the expected order ascending; descending is its reverse
    const char* what;
  };
  const Case cases[] = {
      {Anys({t3, t1, t2}), Anys({t1, t2, t3}), "points in time"},
      {Anys({Bool(true), Bool(false), Bool(true)}), Anys({Bool(false), Bool(true), Bool(true)}),
       "truth values"},
      {Anys({Float64(2.5), Int(2), Uint(3), Int8(-1), Float32(0.5)}),
       Anys({Int8(-1), Float32(0.5), Int(2), Float64(2.5), Uint(3)}), "numbers of any kinds"},
      {Anys({big1, big}), Anys({big, big1}), "integers a float cannot tell apart"},
      {Anys({Uint(uint64_t{1} << 63), Int(-1), Uint(1)}),
       Anys({Int(-1), Uint(1), Uint(uint64_t{1} << 63)}), "unsigned beyond the signed range"},
  };
  for (const Case& c : cases) {
    Result<Value> up = Sort(c.seq);
    ASSERT_TRUE(up.ok()) << c.what << ": " << errText(up);
    EXPECT_TRUE(value::DeepEqual(up.value, c.asc)) << c.what << value::Sprintf(": %v", up.value);
    Result<Value> down = Sort(c.seq, {Str("value"), Str("desc")});
    std::vector<Value> rev;
    for (size_t i = c.asc.len(); i-- > 0;) rev.push_back(c.asc.index(i).dynamic());
    EXPECT_TRUE(value::DeepEqual(down.value, value::MakeList(value::SliceOf(types::Any()), rev)))
        << c.what << value::Sprintf(" desc: %v", down.value);
  }

  // Pages by a date entry, some without one; and records of a time field.
  const Value a = page("a", t2), b = page("b", t1), c = page("c", t3);
  const Value pages = Anys({a, b, c});
  EXPECT_TRUE(value::DeepEqual(Sort(pages, {Str("weight")}).value, Anys({b, a, c})));
  EXPECT_TRUE(value::DeepEqual(Sort(pages, {Str("weight"), Str("desc")}).value, Anys({c, a, b})));

  // Mixed kinds: unsigned and truth values count as 0 beside other kinds, as Lt has it.
  EXPECT_TRUE(value::DeepEqual(Sort(Anys({Int(1), Bool(true), Int(-1)})).value,
                               Anys({Int(-1), Bool(true), Int(1)})));
  EXPECT_TRUE(value::DeepEqual(Sort(Anys({Str("5"), Uint(9), Str("1")})).value,
                               Anys({Uint(9), Str("1"), Str("5")})));
}

TEST_F(CollSort, Refusals) {
  EXPECT_EQ(errText(Sort(NilRef(value::SliceOf(types::Int())))), "can't iterate over a nil value");
  EXPECT_EQ(errText(Sort(Nil())), "can't iterate over a nil value");
  EXPECT_EQ(errText(Sort(Str("ba"))), "can't sort string");
  EXPECT_EQ(errText(Sort(Int(3))), "can't sort int");
  EXPECT_EQ(errText(Sort(Rec(TstX{}))), "can't sort tpl.TstX");
  EXPECT_EQ(errText(Sort(RecRef(TstX{}))), "can't sort *tpl.TstX");
}

// What a lenient sort leaves as it was, a strict one refuses; a key some elements lack is fine.
TEST_F(CollSort, StrictRefusesKeysAndDirectionsThatMeanNothing) {
  const Value pages = Anys({page("b", Int(2)), StrMap(types::Any(), {}), page("a", Int(1))});
  auto strict = [](const Value& seq, std::initializer_list<Value> args) {
    return SortStrict(seq, std::span<const Value>(args.begin(), args.size()));
  };
  EXPECT_EQ(errText(strict(pages, {Str("titel")})), "sort key \"titel\" matches no element");
  EXPECT_EQ(errText(strict(pages, {Str("title"), Str("dsc")})),
            "sort direction \"dsc\" is neither \"asc\" nor \"desc\"");
  EXPECT_EQ(errText(strict(pages, {Str("title"), Int(1)})),
            "sort direction \"1\" is neither \"asc\" nor \"desc\"");
  EXPECT_EQ(errText(strict(pages, {Str("title"), Str("asc")})), "ok");
  EXPECT_EQ(errText(strict(Anys({}), {Str("titel")})), "ok");
  Result<Value> r = strict(pages, {Str("weight"), Str("desc")});
  ASSERT_TRUE(r.ok()) << errText(r);
  EXPECT_EQ(r.value.len(), 3u);
  // The lenient sort keeps its order for all of these.
  EXPECT_TRUE(value::DeepEqual(Sort(pages, {Str("titel")}).value, pages));
  EXPECT_EQ(errText(Sort(pages, {Str("title"), Str("dsc")})), "ok");
}

TEST_F(CollSort, ComparisonsThatDisagreeStayInBounds) {
  // Numbers and texts mixed: Lt is not a consistent order over them; the sort must still return
  // every element once.
  std::vector<Value> xs;
  for (int i = 0; i < 200; ++i) {
    xs.push_back(i % 3 == 0   ? Str(std::string(1, static_cast<char>('a' + i % 26)))
                 : i % 3 == 1 ? Int(200 - i)
                              : Str(std::to_string(i)));
  }
  Value seq = value::MakeList(value::SliceOf(types::Any()), xs);
  Result<Value> r = Sort(seq, {Str("value"), Str("desc")});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.len(), xs.size());
}

TEST_F(CollSort, OrderAgreesWithLtOverManyLists) {
  // Whatever shortcut sorts the keys, the order is the stable order Lt defines: texts that share
  // long prefixes, differ past 16 bytes, hold NUL or high bytes; numbers; numeric texts; mixtures.
  std::mt19937 rng(2);
  const std::string pieces[] = {"2024-01-0",
                                "2024-01-01",
                                "a",
                                "b",
                                "",
                                std::string("a\0", 2),
                                "\xff",
                                "0123456789abcdef",
                                "0123456789abcdefX",
                                "10",
                                "9",
                                "1e3",
                                "-2",
                                "z"};
  for (int round = 0; round < 300; ++round) {
    int kind = round % 3;  // 0: texts, 1: numbers, 2: mixed
    value::ListBuilder b(value::SliceOf(types::Any()));
    std::vector<Value> elems;
    int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      Value v;
      if (kind == 1 || (kind == 2 && rng() % 2)) {
        v = rng() % 2 ? Int(static_cast<int64_t>(rng() % 7)) : Float64((rng() % 9) / 2.0);
      } else {
        v = Str(pieces[rng() % std::size(pieces)] + pieces[rng() % std::size(pieces)]);
      }
      elems.push_back(v);
      b.push(v);
    }
    Value list = b.finish();
    for (bool asc : {true, false}) {
      std::vector<size_t> want(elems.size());
      for (size_t i = 0; i < want.size(); ++i) want[i] = i;
      std::stable_sort(want.begin(), want.end(), [&](size_t i, size_t j) {
        return asc ? tpl::Lt(elems[i], elems[j]) : tpl::Lt(elems[j], elems[i]);
      });
      value::ListBuilder w(value::SliceOf(types::Any()));
      for (size_t i : want) w.push(elems[i]);
      auto got = Sort(list, std::vector<Value>{Str("value"), Str(asc ? "asc" : "desc")});
      ASSERT_TRUE(got.ok());
      ASSERT_TRUE(value::DeepEqual(got.value, w.finish()))
          << "round " << round << (asc ? " asc: " : " desc: ") << value::ToText(got.value);
    }
  }
}

TEST_F(CollSort, ByAMemberOfMapsAgreesWithLt) {
  // Maps of data sorted by one of their entries: keys in changing orders, many equal texts, texts
  // of up to 16 bytes only (told apart by their length, a NUL or a high byte), longer ones among
  // them, and now and then the entry missing or a number. The order is the stable order Lt
  // defines, an element without the entry going before nothing.
  std::mt19937 rng(5);
  const Value dates[] = {Str("2024-01-02"), Str("2024-01-10"), Str("2023-12-31"), Str(""), Str("a"),
                         Str(std::string("a\0", 2)), Str("\xff"), Str("0123456789abcdef"),
                         // longer than 16 bytes
                         Str("0123456789abcdefZ"), Str("0123456789abcdefA"),
                         // numbers
                         Int(3), Float64(2.5)};
  const std::string names[] = {"title", "date", "url"};
  for (int round = 0; round < 300; ++round) {
    const size_t pool = round % 3 == 0 ? 8 : round % 3 == 1 ? 10 : std::size(dates);
    std::vector<Value> elems, keys;
    int n = static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i) {
      std::vector<std::string> order(std::begin(names), std::end(names));
      if (round % 4 == 0) std::shuffle(order.begin(), order.end(), rng);
      bool missing = pool == std::size(dates) && rng() % 10 == 0;
      Value date = dates[rng() % pool];
      value::MapBuilder b(value::MapOf(types::String(), types::Any()));
      for (const std::string& k : order) {
        if (k == "date" && missing) continue;
        b.set(Str(k), k == "date" ? date : Str(k + std::to_string(i)));
      }
      elems.push_back(b.finish());
      keys.push_back(missing ? Value() : date);
    }
    Value list = value::MakeList(value::SliceOf(types::Any()), elems);
    for (bool asc : {true, false}) {
      std::vector<size_t> want(elems.size());
      for (size_t i = 0; i < want.size(); ++i) want[i] = i;
      auto less = [&](size_t i, size_t j) { return keys[i].valid() && tpl::Lt(keys[i], keys[j]); };
      std::stable_sort(want.begin(), want.end(),
                       [&](size_t i, size_t j) { return asc ? less(i, j) : less(j, i); });
      value::ListBuilder w(value::SliceOf(types::Any()));
      for (size_t i : want) w.push(elems[i]);
      auto got = Sort(list, std::vector<Value>{Str("date"), Str(asc ? "asc" : "desc")});
      ASSERT_TRUE(got.ok());
      ASSERT_TRUE(value::DeepEqual(got.value, w.finish()))
          << "round " << round << (asc ? " asc: " : " desc: ") << value::ToText(got.value);
    }
  }
}

}  // namespace
}  // namespace folio::tpl
