// The registry: keys, aliases, lookup order, typed reads, enumeration and decoding into records.
#include "config/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "logging/logging.h"
#include "tests/config/access.h"
#include "value/bind.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::config {
namespace {

using namespace value::lit;
namespace types = value::types;
using Access = RegistryTestAccess;

bool Same(const Value& a, const Value& b) { return value::DeepEqual(a, b); }

// Captures what a channel at or above `level` writes while alive.
class Capture {
 public:
  // The handle and the threshold are global, so two of these must not overlap: the first one
  // destroyed would end the capture for both.
  explicit Capture(logging::Level level) : sink_(std::make_shared<logging::BufferSink>()) {
    logging::SetOutHandle(sink_);
    logging::SetStdoutThreshold(level);
  }
  ~Capture() {
    // Puts back the error threshold and drops the handle, even when a failed ASSERT leaves the
    // test early.
    logging::SetStdoutThreshold(logging::LevelError);
    logging::SetOutHandle(nullptr);
  }
  std::string take() { return sink_->take(); }

 private:
  std::shared_ptr<logging::BufferSink> sink_;
};

// Environment variables set for one test, removed after.
class Env {
 public:
  // Replaces a value that is already there. A name set twice is listed twice, which does no harm
  // because unsetting an absent variable succeeds.
  void set(const char* name, const char* value) {
    setenv(name, value, 1);
    names_.push_back(name);
  }
  ~Env() {
    for (const auto& n : names_) unsetenv(n.c_str());
  }

 private:
  std::vector<std::string> names_;
};

// A flag with fixed answers. With changed false it stands for a flag that was bound but not given
// on the command line.
class FakeFlag : public FlagSource {
 public:
  FakeFlag(std::string type, std::string text, bool changed)
      : type_(std::move(type)), text_(std::move(text)), changed_(changed) {}
  bool Changed() const override { return changed_; }
  std::string ValueString() const override { return text_; }
  std::string ValueType() const override { return type_; }

 private:
  std::string type_, text_;
  bool changed_;
};

TEST(Registry, KeysFoldToLowerCase) {
  auto r = New();
  r->Set("Foo", Int(1));
  EXPECT_TRUE(Same(r->Get("FOO"), Int(1)));
  EXPECT_TRUE(r->IsSet("foo"));
  // Folding goes beyond ASCII, as the umlaut shows.
  r->SetDefault("ÄRGER", Str("x"));
  EXPECT_TRUE(Same(r->Get("ärger"), Str("x")));
  // A key found nowhere gives an invalid value, and the typed reads turn that into their zero: an
  // empty string, false, 0, a nil list, an empty map or the zero time.
  EXPECT_FALSE(r->Get("bar").valid());
  EXPECT_FALSE(r->IsSet("bar"));
  EXPECT_EQ(r->GetString("bar"), "");
  EXPECT_FALSE(r->GetBool("bar"));
  EXPECT_EQ(r->GetInt("bar"), 0);
  EXPECT_TRUE(r->GetStringSlice("bar").isNil());
  EXPECT_EQ(r->GetStringMap("bar").len(), 0u);
  EXPECT_TRUE(r->GetTime("bar").IsZero());
}

// Sources are added from the lowest to the highest while the lower ones keep their values, so each
// read shows which one wins: default, key/value store, file, bound variable, automatic variable,
// Set, changed flag.
TEST(Registry, HigherSourcesWin) {
  Env env;
  auto r = New();
  // These writes skip the folding in the setters, so the keys must already be in lower case to be
  // found.
  Access::defaults(*r)["k"] = Str("default");
  Access::kvstore(*r)["k"] = Str("kv");
  Access::kvstore(*r)["kvonly"] = Str("kv");
  Access::config(*r)["k"] = Str("file");
  r->SetDefault("defonly", Str("default"));
  EXPECT_EQ(r->GetString("k"), "file");
  EXPECT_EQ(r->GetString("kvonly"), "kv");
  EXPECT_EQ(r->GetString("defonly"), "default");

  // The first entry is the key, the second the variable it is bound to.
  ASSERT_TRUE(r->BindEnv({"K", "FOLIO_TEST_BOUND"}).ok());
  EXPECT_EQ(r->GetString("k"), "file");  // the variable is unset
  env.set("FOLIO_TEST_BOUND", "");
  EXPECT_EQ(r->GetString("k"), "file");  // empty counts as unset
  env.set("FOLIO_TEST_BOUND", "bound");
  EXPECT_EQ(r->GetString("k"), "bound");

  r->SetEnvPrefix("folio_test");
  r->AutomaticEnv();
  // The automatic name is the prefix and the key in upper case, joined by an underscore:
  // "folio_test" and "k" give FOLIO_TEST_K.
  env.set("FOLIO_TEST_K", "auto");
  EXPECT_EQ(r->GetString("k"), "auto");
  r->Set("k", Str("set"));
  EXPECT_EQ(r->GetString("k"), "set");

  // The flag wins only because it reports itself as changed; BoundFlags below covers one that does
  // not.
  ASSERT_TRUE(r->BindFlag("k", std::make_shared<FakeFlag>("string", "flag", true)).ok());
  EXPECT_TRUE(Same(r->Get("k"), Str("flag")));
}

TEST(Registry, EnvironmentValuesAreStrings) {
  Env env;
  auto r = New();
  r->AutomaticEnv();
  env.set("FOLIO_PORT", "8080");
  EXPECT_TRUE(Same(r->Get("folio_port"), Str("8080")));
  // The stored text is converted by the typed read, not when it is fetched.
  EXPECT_EQ(r->GetInt("folio_port"), 8080);
  // The prefix is applied when binding: a later prefix leaves the binding alone.
  ASSERT_TRUE(r->BindEnv({"Title"}).ok());
  r->SetEnvPrefix("site");
  // An empty prefix is ignored, so "site" stays in force, as the name built below shows.
  r->SetEnvPrefix("");
  env.set("TITLE", "bound");
  env.set("SITE_TITLE", "auto");
  EXPECT_EQ(Access::envName(*r, "a.b"), "SITE_A.B");
  EXPECT_EQ(r->GetString("title"), "auto");
  // With the automatic variable gone, the binding to TITLE shows through; it was made before there
  // was a prefix.
  unsetenv("SITE_TITLE");
  EXPECT_EQ(r->GetString("title"), "bound");
  EXPECT_EQ(r->BindEnv({}).message(), "BindEnv missing key to bind to");
}

// None of the flags was given, so the reads return their default values. The flag's type decides
// the kind: "int" and "bool" are converted, while "uint" stays the string "7".
TEST(Registry, BoundFlags) {
  auto r = New();
  ASSERT_TRUE(r->BindFlag("Port", std::make_shared<FakeFlag>("int", "42", false)).ok());
  ASSERT_TRUE(r->BindFlag("verbose", std::make_shared<FakeFlag>("bool", "false", false)).ok());
  ASSERT_TRUE(r->BindFlag("name", std::make_shared<FakeFlag>("string", "x", false)).ok());
  ASSERT_TRUE(r->BindFlag("count", std::make_shared<FakeFlag>("uint", "7", false)).ok());
  EXPECT_TRUE(Same(r->Get("port"), Int(42)));
  EXPECT_TRUE(Same(r->Get("verbose"), Bool(false)));
  EXPECT_TRUE(Same(r->Get("count"), Str("7")));
  r->Set("port", Int(1));
  EXPECT_TRUE(Same(r->Get("port"), Int(1)));  // a flag not given is skipped
  // A null flag is an error, which quotes the key as the caller spelled it.
  EXPECT_EQ(r->BindFlag("Missing", nullptr).message(), "flag for \"Missing\" is nil");
}

// Only certain types are widened: int8 and int64 become int, and float32 becomes float64. Others,
// such as uint8 and the CSS string type, come back as they were stored.
TEST(Registry, GetNormalisesByExactType) {
  auto r = New();
  Value strs = Strings({"a"});
  struct Case {
    Value stored, want;
  };
  const Case cases[] = {
      {Int8(7), Int(7)},    {Int64(-3), Int(-3)}, {Float32(1.5), Float64(1.5)},
      {Uint8(9), Uint8(9)}, {Str("s"), Str("s")}, {Bool(true), Bool(true)},
      {Css("a"), Css("a")}, {strs, strs},
  };
  for (const Case& c : cases) {
    r->Set("k", c.stored);
    Value got = r->Get("k");
    EXPECT_TRUE(Same(got, c.want)) << value::Sprintf("%T %v", c.stored, c.stored) << " gave "
                                   << value::Sprintf("%T %v", got, got);
  }
  r->Set("k", strs);
  // The same storage comes back, so reading a list does not copy its elements.
  EXPECT_EQ(r->Get("k").storageId(), strs.storageId());
  r->Set("k", Str("2015-03-01"));
  EXPECT_EQ(r->GetTime("k").Year(), 2015);
  // The typed reads convert element by element: the int 1 becomes "1" in the list, and likewise as
  // a map value below.
  r->Set("k", Anys({Str("a"), Int(1)}));
  EXPECT_TRUE(Same(r->GetStringSlice("k"), Strings({"a", "1"})));
  r->Set("k", Map(types::Any(), types::Any(), {{Str("a"), Int(1)}}));
  EXPECT_TRUE(Same(r->GetStringMapString("k"), StrMap(types::String(), {{"a", Str("1")}})));
}

TEST(Registry, TraceLinesNameTheSource) {
  Env env;
  auto r = New();
  r->Set("a", Int(1));
  r->SetDefault("b", Str("x"));
  ASSERT_TRUE(r->BindEnv({"c", "FOLIO_TEST_C"}).ok());
  // Starts after the setup, so that the output holds only the lines of the three reads.
  Capture capture(logging::LevelTrace);
  r->Get("a");
  r->Get("b");
  // The bound variable is not set, so this read logs both the binding it tried and the fact that
  // it had no value.
  r->Get("c");
  std::string out = capture.take();
  for (const char* want :
       {"TRACE: ", " a found in override: 1\n", " b found in defaults: x\n",
        " c registered as env var FOLIO_TEST_C\n", " FOLIO_TEST_C env value unset:\n"}) {
    EXPECT_NE(out.find(want), std::string::npos) << want << " in\n" << out;
  }
}

TEST(Registry, Aliases) {
  auto r = New();
  r->SetDefault("bar", Int(5));
  // Registering moves the value stored under "bar" to "foo", the real key. Both names then read 5,
  // and "bar" is gone from the defaults.
  r->RegisterAlias("Bar", "foo");
  EXPECT_TRUE(Same(r->Get("foo"), Int(5)));
  EXPECT_TRUE(Same(r->Get("bar"), Int(5)));
  EXPECT_EQ(Access::defaults(*r).count("bar"), 0u);
  r->Set("BAR", Int(6));  // stored under the real key
  EXPECT_TRUE(Same(r->Get("foo"), Int(6)));
  // A second registration of the same alias is ignored; chains resolve.
  r->RegisterAlias("bar", "other");
  EXPECT_TRUE(Same(r->Get("bar"), Int(6)));
  // The target is itself an alias, so "baz" resolves through "bar" to "foo".
  r->RegisterAlias("baz", "bar");
  EXPECT_TRUE(Same(r->Get("baz"), Int(6)));
  EXPECT_EQ(Access::realKey(*r, "baz"), "foo");

  Capture capture(logging::LevelWarn);
  r->RegisterAlias("self", "Self");
  r->RegisterAlias("a", "b");
  // "a" already leads to "b", so this alias would make "b" point to itself. It is refused with a
  // warning, and both names keep resolving to "b".
  r->RegisterAlias("b", "a");
  std::string out = capture.take();
  EXPECT_NE(out.find("Creating circular reference alias self self self\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Creating circular reference alias b a b\n"), std::string::npos) << out;
  EXPECT_EQ(Access::realKey(*r, "a"), "b");
  EXPECT_EQ(Access::realKey(*r, "b"), "b");
}

// The old key has a value in four maps, and each of them must move. Where the new key already has
// a value, as in the defaults, the moved one replaces it, so "old default" wins over "default".
TEST(Registry, AliasMovesValuesOutOfEveryMap) {
  auto r = New();
  Access::config(*r)["old"] = Str("file");
  Access::kvstore(*r)["old"] = Str("kv");
  r->Set("old", Str("set"));
  r->SetDefault("new", Str("default"));
  r->SetDefault("old", Str("old default"));
  r->RegisterAlias("old", "new");
  EXPECT_EQ(Access::config(*r).count("new"), 1u);
  EXPECT_EQ(Access::kvstore(*r).count("new"), 1u);
  EXPECT_EQ(r->GetString("new"), "set");
  EXPECT_TRUE(Same(Access::defaults(*r)["new"], Str("old default")));
  // The alias is not listed beside its real key, nor is the key repeated for each map that holds
  // it.
  EXPECT_EQ(r->AllKeys(), std::vector<std::string>{"new"});
}

// Only the config map counts: "onlyset" has a value through Set and still gives false. Keys must
// match in full, so "titles" does not find "title".
TEST(Registry, InConfigFoldsTheKeyAndFollowsAliases) {
  auto r = New();
  Access::config(*r)["title"] = Str("x");
  r->Set("onlyset", Int(1));
  r->RegisterAlias("Heading", "title");
  const struct {
    const char* key;
    bool in;
  } cases[] = {{"title", true},   {"Title", true},    {"TITLE", true}, {"heading", true},
               {"HEADING", true}, {"onlyset", false}, {"", false},     {"titles", false}};
  for (const auto& c : cases) EXPECT_EQ(r->InConfig(c.key), c.in) << c.key;
}

// "a" is in two maps but listed once, and the settings show its winning value, 1 from Set rather
// than the default 2. The int8 default prints as a plain 3.
TEST(Registry, AllKeysAndSettings) {
  auto r = New();
  r->Set("a", Int(1));
  r->SetDefault("a", Int(2));
  r->SetDefault("b", Int8(3));
  Access::kvstore(*r)["c"] = Str("kv");
  auto keys = r->AllKeys();
  // Sorted first so that the comparison does not depend on the order in which AllKeys returns
  // them.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(value::Sprintf("%v", r->AllSettings()), "map[a:1 b:3 c:kv]");
}

// Its type is fixed to "int", which is why the text "8080" appears as the number 8080 among the
// defaults printed below.
struct FixedFlag : FlagSource {
  bool changed;
  std::string text;
  FixedFlag(bool c, std::string t) : changed(c), text(std::move(t)) {}
  bool Changed() const override { return changed; }
  std::string ValueString() const override { return text; }
  std::string ValueType() const override { return "int"; }
};

// An empty registry still prints every heading, and the filled one gives each source something to
// show. The expected text is compared as a whole, so the order of the sections and the spacing
// count too.
TEST(Registry, DebugPrintsEverySourceInOrder) {
  auto empty = New();
  std::ostringstream none;
  empty->Debug(none);
  EXPECT_EQ(none.str(),
            "Config:\nmap[string]interface {}{}\n"
            "Key/Value Store:\nmap[string]interface {}{}\n"
            "Env Prefix:\n\"\"\n"
            "Automatic Env:\nfalse\n"
            "Env:\nmap[string]string{}\n"
            "Flags:\nmap[string]flag{}\n"
            "Defaults:\nmap[string]interface {}{}\n"
            "Override:\nmap[string]interface {}{}\n"
            "Aliases:\nmap[string]string{}\n");

  auto r = New();
  Access::config(*r)["title"] = Str("T");
  Access::kvstore(*r)["remote"] = Bool(true);
  r->SetEnvPrefix("folio");
  r->AutomaticEnv();
  ASSERT_TRUE(r->BindEnv({"home", "HOME"}).ok());
  ASSERT_TRUE(r->BindFlag("port", std::make_shared<FixedFlag>(true, "8080")).ok());
  r->SetDefault("b", Str("x"));
  r->Set("a", Int(1));
  r->RegisterAlias("z", "a");
  std::ostringstream out;
  r->Debug(out);
  EXPECT_EQ(out.str(),
            "Config:\nmap[string]interface {}{\n    \"title\": \"T\",\n}\n"
            "Key/Value Store:\nmap[string]interface {}{\n    \"remote\": true,\n}\n"
            "Env Prefix:\n\"folio\"\n"
            "Automatic Env:\ntrue\n"
            "Env:\nmap[string]string{\n    \"home\": \"HOME\",\n}\n"
            "Flags:\nmap[string]flag{\n"
            "    \"port\": {Type: \"int\", Value: \"8080\", Changed: true},\n}\n"
            // BindFlag records the flag's value as the key's default.
            "Defaults:\nmap[string]interface {}{\n    \"b\": \"x\",\n    \"port\": 8080,\n}\n"
            "Override:\nmap[string]interface {}{\n    \"a\": 1,\n}\n"
            "Aliases:\nmap[string]string{\n    \"z\": \"a\",\n}\n");

  // Without a stream, Debug writes to standard output; the text must equal that of the call above.
  testing::internal::CaptureStdout();
  r->Debug();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), out.str());
}

// The free functions work on one registry that lives as long as the process, so what is set here
// remains for tests that run later in it. The last check shows that Package returns the same
// object each time.
TEST(PackageRegistry, ReadsAndDefaults) {
  SetDefault("PygmentsStyle", Str("monokai"));
  SetDefault("PygmentsUseClasses", Bool(true));
  EXPECT_EQ(GetString("pygmentsstyle"), "monokai");
  EXPECT_TRUE(GetBool("PYGMENTSUSECLASSES"));
  Set("pygmentsStyle", Str("tango"));
  EXPECT_EQ(GetString("PygmentsStyle"), "tango");
  EXPECT_EQ(&Package(), &Package());
}

// Rendering threads read the filled registry at once.
TEST(concurrency, RegistryReadsFromManyThreads) {
  // The registry is filled completely before the first thread starts, and from then on it is only
  // read.
  auto r = New();
  for (int i = 0; i < 100; ++i) {
    r->SetDefault("key" + std::to_string(i), Str("value" + std::to_string(i)));
    r->Set("flag" + std::to_string(i), Bool(i % 2 == 0));
    r->RegisterAlias("alias" + std::to_string(i), "key" + std::to_string(i));
  }
  r->Set("port", Int8(80));
  std::vector<std::thread> threads;
  // One counter per thread, so the threads write to separate integers and need no lock.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        // 7 and 100 share no factor, so 100 rounds visit each key once and 200 visit each twice.
        // The offset t makes the threads start on different keys: thread 3 reads 3, 10, 17 and so
        // on.
        int i = (round * 7 + t) % 100;
        if (r->GetString("alias" + std::to_string(i)) != "value" + std::to_string(i))
          ++mismatches[t];
        if (r->GetBool("FLAG" + std::to_string(i)) != (i % 2 == 0)) ++mismatches[t];
        if (r->GetInt("port") != 80) ++mismatches[t];
        if (!r->IsSet("key" + std::to_string(i))) ++mismatches[t];
      }
    });
  }
  // The counters may be read only after the join, which makes the threads' last writes visible
  // here.
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace folio::config
