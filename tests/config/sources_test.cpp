// The environment and command-line flags as registry sources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "config/flag_source.h"
#include "config/registry.h"
#include "flags/flagset.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::config {
namespace {

using namespace value::lit;

// Sets environment variables for one test and restores them afterwards.
class Env {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name, value, 1);
  }
  ~Env() {
    for (auto& [name, old] : saved_) {
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

#define EXPECT_VALUE(got, want)            \
  EXPECT_TRUE(value::DeepEqual(got, want)) \
      << value::GoSyntax(got) << " != " << value::GoSyntax(want)

TEST(EnvSource, NamedBindingsAreUsedAsGiven) {
  Env env;
  env.set("SITE_PORT", "8080");
  env.set("SERVE_PORT", "9090");
  auto r = New();
  r->SetEnvPrefix("site");
  EXPECT_FALSE(r->BindEnv({"Port"}));
  EXPECT_VALUE(r->Get("port"), Str("8080"));
  // A named binding replaces the first, without prefix or change of case; further arguments
  // are ignored.
  EXPECT_FALSE(r->BindEnv({"Port", "SERVE_PORT", "IGNORED"}));
  EXPECT_VALUE(r->Get("PORT"), Str("9090"));
}

// A set with a flag of several kinds, parsed by each test as it needs.
struct Flags {
  flags::FlagSet fs{"site", flags::ErrorReturn};
  std::ostringstream out;
  Flags() {
    fs.SetOutput(&out);
    fs.IntP("port", "p", 42, "");
    fs.Int8("level", 7, "");
    fs.Bool("draft", false, "");
    fs.String("title", "My site", "");
    fs.Uint("workers", 3, "");
    fs.Duration("wait", flags::Duration(1500000000), "");
  }
  std::shared_ptr<const FlagSource> operator[](const char* name) const {
    return FromFlag(fs.Lookup(name));
  }
};

TEST(FlagSource, DefaultsTypedByTheFlagsTypeName) {
  Flags f;
  auto r = New();
  struct Case {
    const char* key;
    const char* flag;
    value::Value want;
  };
  const Case cases[] = {
      {"Port", "port", Int(42)},        {"level", "level", Int(7)},
      {"draft", "draft", Bool(false)},  {"title", "title", Str("My site")},
      {"workers", "workers", Str("3")}, {"wait", "wait", Str("1.5s")},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(r->BindFlag(c.key, f[c.flag]));
    EXPECT_VALUE(r->Get(c.key), c.want);
  }
  // A flag not given ranks as a default: every other source outranks it.
  r->Set("port", Int(1));
  EXPECT_VALUE(r->Get("port"), Int(1));
  EXPECT_EQ(r->BindFlag("Nope", FromFlag(f.fs.Lookup("nope"))).message(),
            "flag for \"Nope\" is nil");
}

TEST(FlagSource, GivenFlagOutranksEverything) {
  Env env;
  env.set("PORT", "1");
  Flags f;
  auto r = New();
  r->AutomaticEnv();
  r->Set("port", Int(2));
  r->SetDefault("port", Int(3));
  ASSERT_FALSE(r->BindFlag("port", f["port"]));
  EXPECT_VALUE(r->Get("port"), Int(2));  // a flag not given is passed over
  ASSERT_FALSE(f.fs.Parse({"-p", "0x10"}));
  EXPECT_VALUE(r->Get("port"), Str("16"));  // the flag's text, as a string
  EXPECT_EQ(r->GetInt("port"), 16);
  // An alias reaches the flag too.
  r->RegisterAlias("listen", "port");
  EXPECT_VALUE(r->Get("LISTEN"), Str("16"));
}

}  // namespace
}  // namespace folio::config
