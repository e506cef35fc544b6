#include "value/document.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "value/format.h"
#include "value/lit.h"

namespace folio::value {
namespace {

const Type* strMap() { return MapOf(types::String(), types::Any()); }
const Type* anyList() { return SliceOf(types::Any()); }

// A page as decoders make them; `keys` many entries, so that both the small and the indexed map
// layouts are exercised.
// "k3": appended rather than "k" + ..., which g++ 12 at -O3 warns about wrongly (-Wrestrict).
std::string numbered(const char* prefix, int i) {
  std::string s = prefix;
  s += std::to_string(i);
  return s;
}

Value page(DocumentBuilder& doc, const std::string& title, int keys) {
  std::vector<Value> kv;
  kv.push_back(doc.String("title"));
  kv.push_back(doc.String(title));
  for (int i = 1; i < keys; ++i) {
    kv.push_back(doc.String(numbered("k", i)));
    kv.push_back(Value::MakeInt(types::Int(), i));
  }
  return doc.Map(strMap(), kv);
}

TEST(Document, ValuesOutliveTheBuilderAndReadAsAnyOther) {
  Value list;
  {
    DocumentBuilder doc;
    std::array pages{page(doc, "small", 3), page(doc, "large", 40), doc.String("")};
    list = doc.List(anyList(), pages);
  }
  ASSERT_EQ(list.len(), 3u);
  Value small = list.index(0).dynamic(), large = list.index(1).dynamic();
  EXPECT_EQ(small.mapIndex("title").dynamic().asString(), "small");
  EXPECT_EQ(large.mapIndex("title").dynamic().asString(), "large");
  EXPECT_EQ(large.mapIndex("k39").dynamic().asInt(), 39);
  EXPECT_FALSE(large.mapIndex("k40").valid());
  EXPECT_EQ(list.index(2).dynamic().asString(), "");
  // The same tree made the usual way is equal to it.
  Value usual = lit::StrMap(
      types::Any(), {{"title", lit::Str("small")}, {"k1", lit::Int(1)}, {"k2", lit::Int(2)}});
  EXPECT_TRUE(DeepEqual(small, usual));
  EXPECT_EQ(Sprint(small), Sprint(usual));
}

TEST(Document, LaterKeyReplacesEarlierInItsPlace) {
  DocumentBuilder doc;
  for (int extra : {0, 20}) {  // small and indexed maps
    std::vector<Value> kv{doc.String("a"), lit::Int(1),     doc.String("b"),
                          lit::Int(2),     doc.String("a"), lit::Int(3)};
    for (int i = 0; i < extra; ++i) {
      kv.push_back(doc.String(numbered("x", i)));
      kv.push_back(lit::Int(i));
    }
    Value m = doc.Map(strMap(), kv);
    EXPECT_EQ(m.len(), 2u + extra);
    EXPECT_EQ(m.mapKeyAt(0).asString(), "a");
    EXPECT_EQ(m.mapElemAt(0).dynamic().asInt(), 3);
    EXPECT_EQ(m.mapIndex("a").dynamic().asInt(), 3);
  }
}

TEST(Document, KeysRememberedAcrossMapsOfOtherLayouts) {
  // One key looked up in maps whose entries come in different orders: the remembered position
  // is only a guess.
  DocumentBuilder doc;
  Value ab =
      doc.Map(strMap(), std::array{doc.String("a"), lit::Int(1), doc.String("b"), lit::Int(2)});
  Value ba =
      doc.Map(strMap(), std::array{doc.String("b"), lit::Int(3), doc.String("a"), lit::Int(4)});
  Value none = doc.Map(strMap(), std::array{doc.String("c"), lit::Int(5)});
  StringKey a("a");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(ab.mapIndex(a).dynamic().asInt(), 1);
    EXPECT_EQ(ba.mapIndex(a).dynamic().asInt(), 4);
    EXPECT_FALSE(none.mapIndex(a).valid());
  }
}

TEST(Document, MapsOfOneLayoutShareKeysButNotElements) {
  DocumentBuilder doc;
  auto str = [&](const char* s) { return doc.String(s); };
  std::vector<Value> maps;
  for (int i = 0; i < 3; ++i) {
    maps.push_back(doc.Map(strMap(), std::array{str("a"), lit::Int(i), str("b"), lit::Int(-i)}));
  }
  // The same keys in another order, a prefix of them, the same keys after a duplicate, and more
  // keys than the linear search covers, twice.
  Value ba = doc.Map(strMap(), std::array{str("b"), lit::Int(7), str("a"), lit::Int(8)});
  Value a = doc.Map(strMap(), std::array{str("a"), lit::Int(9)});
  Value dup = doc.Map(
      strMap(), std::array{str("a"), lit::Int(1), str("b"), lit::Int(2), str("a"), lit::Int(3)});
  Value big1 = page(doc, "one", 20), big2 = page(doc, "two", 20);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Sprint(maps[i]), "map[a:" + std::to_string(i) + " b:" + std::to_string(-i) + "]");
    EXPECT_EQ(maps[i].mapIndex(StringKey("b")).dynamic().asInt(), -i);
  }
  EXPECT_EQ(ba.mapKeyAt(0).asString(), "b");
  EXPECT_EQ(ba.mapIndex("a").dynamic().asInt(), 8);
  EXPECT_EQ(a.len(), 1u);
  EXPECT_FALSE(a.mapIndex("b").valid());
  EXPECT_EQ(Sprint(dup), "map[a:3 b:2]");
  EXPECT_EQ(big2.mapIndex("title").dynamic().asString(), "two");
  EXPECT_EQ(big1.mapIndex(StringKey("k19")).dynamic().asInt(), 19);
  EXPECT_FALSE(DeepEqual(big1, big2));
  // Keys that compare equal but print apart (0 and -0) are never shared.
  const Type* anyMap = MapOf(types::Any(), types::Any());
  Value zero = doc.Map(anyMap, std::array{lit::Float64(0.0), lit::Int(1)});
  Value negZero = doc.Map(anyMap, std::array{lit::Float64(-0.0), lit::Int(2)});
  EXPECT_EQ(Sprint(zero), "map[0:1]");
  EXPECT_EQ(Sprint(negZero), "map[-0:2]");
  // An empty map is present and holds nothing.
  Value empty = doc.Map(strMap(), std::span<const Value>());
  EXPECT_FALSE(empty.isNil());
  EXPECT_EQ(empty.len(), 0u);
  EXPECT_FALSE(empty.mapIndex(StringKey("a")).valid());
}

TEST(Document, EntriesAndElementsReadInPlace) {
  DocumentBuilder doc;
  Value inner = doc.List(anyList(), std::array{doc.String("x"), lit::Int(7)});
  Value m = doc.Map(strMap(), std::array{doc.String("list"), inner, doc.String("none"), Value()});
  StringKey list("list"), none("none"), missing("missing");
  // What mapIndex(...).dynamic() gives, without a value made: present, present but null, absent.
  ASSERT_NE(m.mapFind(list), nullptr);
  EXPECT_TRUE(DeepEqual(*m.mapFind(list), m.mapIndex(list).dynamic()));
  ASSERT_NE(m.mapFind(none), nullptr);
  EXPECT_FALSE(m.mapFind(none)->valid());
  EXPECT_EQ(m.mapFind(missing), nullptr);
  // Maps of a concrete element type and of text keys of another type.
  Value ints = lit::StrMap(types::Int(), {{"a", lit::Int(1)}});
  ASSERT_NE(ints.mapFind(StringKey("a")), nullptr);
  EXPECT_EQ(ints.mapFind(StringKey("a"))->asInt(), 1);
  Value byInt = lit::Map(types::Int(), types::Int(), {{lit::Int(1), lit::Int(2)}});
  EXPECT_EQ(byInt.mapFind(StringKey("1")), nullptr);

  std::span<const Value> held = inner.heldElems();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].asString(), "x");
  EXPECT_EQ(held[1].asInt(), 7);
  EXPECT_TRUE(lit::Strings({"a"}).heldElems().empty());  // not a list of the empty interface
}

TEST(Document, AMemoFindsWhatAPlainLookupFinds) {
  // Maps sharing a key set one after another, a key set of another size or order, maps built one
  // by one, an interface-keyed map and one of another element type: the memo gives what the
  // plain lookup gives, for keys present and absent, and counts each change of key set.
  DocumentBuilder doc;
  const Type* anyMap = MapOf(types::Any(), types::Any());
  std::vector<Value> maps = {page(doc, "a", 3), page(doc, "b", 3), page(doc, "c", 12),
                             page(doc, "d", 12), page(doc, "e", 3)};
  maps.push_back(doc.Map(strMap(), std::array{doc.String("k2"), doc.String("first"),
                                              doc.String("title"), doc.String("f")}));
  maps.push_back(lit::StrMap(types::Any(), {{"title", lit::Str("g")}, {"k2", lit::Int(2)}}));
  maps.push_back(lit::StrMap(types::Any(), {{"title", lit::Str("h")}, {"k2", lit::Int(2)}}));
  maps.push_back(doc.Map(anyMap, std::array{doc.String("title"), doc.String("i")}));
  maps.push_back(lit::StrMap(types::Int(), {{"title", lit::Int(9)}}));
  maps.push_back(page(doc, "j", 3));
  for (const char* name : {"title", "k2", "k11", "none"}) {
    StringKey key(name);
    Value::KeySetMemo memo;
    for (size_t i = 0; i < maps.size(); ++i) {
      const Value* plain = maps[i].mapFind(key);
      const Value* memoized = maps[i].mapFind(key, memo);
      EXPECT_EQ(memoized, plain) << name << " in map " << i;
    }
    // Each map but the second and the fourth follows one of another key set.
    EXPECT_EQ(memo.misses, maps.size() - 2) << name;
  }
}

TEST(Document, IsReadOnlyAndKeepsValuesOfOtherStorage) {
  Value list;
  {
    DocumentBuilder doc;
    Value outside = lit::List(types::Any(), {lit::Str("kept")});  // storage of its own
    list = doc.List(anyList(), std::array{outside, doc.String("inner")});
  }
  EXPECT_FALSE(list.index(1).set(lit::Str("changed")));
  EXPECT_EQ(list.index(1).dynamic().asString(), "inner");
  Value kept = list.index(0).dynamic();
  EXPECT_EQ(kept.index(0).dynamic().asString(), "kept");
}

TEST(Document, FrozenDocumentsAreReadFromManyThreads) {
  Frozen site;
  {
    DocumentBuilder doc;
    std::vector<Value> pages;
    for (int i = 0; i < 200; ++i) pages.push_back(page(doc, numbered("p", i), 1 + i % 12));
    Value outside = lit::List(types::Any(), {lit::Str("kept")});
    pages.push_back(outside);
    site = Freeze(doc.List(anyList(), pages));
  }
  std::vector<std::thread> threads;
  std::vector<std::string> seen(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      StringKey title("title");
      const Value& list = site.value();
      for (size_t i = 0; i + 1 < list.len(); ++i)
        seen[t] += list.index(i).dynamic().mapIndex(title).dynamic().asString();
      seen[t] += list.index(list.len() - 1).dynamic().index(0).dynamic().asString();
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t], seen[0]);
  EXPECT_TRUE(seen[0].starts_with("p0p1p2"));
  EXPECT_TRUE(seen[0].ends_with("p199kept"));
}

}  // namespace
}  // namespace folio::value
