// The environment and command-line flags as registry sources, and a site generator's set-up
// that reads its file, FOLIO_ variables and flags together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A site generator's start: site.toml found by name in the site's folder and read without ending
// the process, FOLIO_ variables, and the command's flags bound to their keys.
TEST(SiteSetUp, FileEnvironmentAndFlagsTogether) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "folio-site-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = fs::canonical(tmpl).string();
  std::ofstream(dir + "/site.toml") << "Title = \"From the file\"\nbaseURL = \"https://file/\"\n"
                                       "port = 1\ntheme = \"plain\"\n";
  Env env;
  env.set("FOLIO_TITLE", "From the environment");
  env.set("FOLIO_THEME", "");  // empty counts as unset

  flags::FlagSet cmd("folio", flags::ErrorReturn);
  std::ostringstream usage;
  cmd.SetOutput(&usage);
  cmd.IntP("port", "p", 1313, "port to serve on");
  cmd.String("baseURL", "", "the site's address");
  cmd.Bool("drafts", false, "render drafts");
  ASSERT_FALSE(cmd.Parse({"serve", "-p", "8080"}));

  auto r = New();
  r->SetConfigName("site");
  r->AddConfigPath(dir);
  r->SetEnvPrefix("FOLIO");
  r->AutomaticEnv();
  for (const char* name : {"port", "baseURL", "drafts"}) {
    ASSERT_FALSE(r->BindFlag(name, FromFlag(cmd.Lookup(name)))) << name;
  }
  ASSERT_FALSE(r->TryReadInConfig());
  EXPECT_EQ(r->ConfigFileUsed(), dir + "/site.toml");

  EXPECT_EQ(r->GetString("title"), "From the environment");
  EXPECT_EQ(r->GetInt("port"), 8080);                   // given on the command line
  EXPECT_EQ(r->GetString("BaseURL"), "https://file/");  // flag not given: the file wins
  EXPECT_FALSE(r->GetBool("drafts"));                   // the flag's default
  EXPECT_EQ(r->GetString("theme"), "plain");
  EXPECT_TRUE(r->InConfig("Title"));
  EXPECT_EQ(cmd.Args(), std::vector<std::string>{"serve"});

  // An edit that breaks the file is reported with its place, and the last good settings stay.
  std::ofstream(dir + "/site.toml") << "Title = \"ok\"\ntheme = [\n";
  value::Error err = r->TryReadInConfig();
  EXPECT_THAT(err.message(), ::testing::MatchesRegex("Error parsing config: " + dir +
                                                     "/site.toml:[23]:[0-9]+: .+"));
  EXPECT_EQ(r->GetString("theme"), "plain");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace folio::config
