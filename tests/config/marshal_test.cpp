// Decoding settings into records registered with the value model.
#include <gtest/gtest.h>

#include "config/registry.h"
#include "tests/config/access.h"
#include "value/bind.h"
#include "value/lit.h"

namespace folio::config {
namespace {

using namespace value::lit;
namespace types = value::types;
using Access = RegistryTestAccess;

// Port is a long long, which the value model calls int; the error texts below use that name.
struct Server {
  std::string Host;
  long long Port = 0;
  bool Secure = false;
};
// Covers the shapes a decoder meets: a nested record, a list of records, a list of strings and
// numbers of different widths. Small is an int8 so that a value such as 300 can be out of range.
struct Site {
  std::string Title;
  Server Main;
  std::vector<Server> Mirrors;
  std::vector<std::string> Tags;
  double Ratio = 0;
  int8_t Small = 0;
  std::string hidden;
};

void registerRecords() {
  // The static's initializer runs once per process, so the types are registered a single time
  // although SetUp calls this before each test. Server is built ahead of Site, whose Main and
  // Mirrors use it.
  static bool done = [] {
    value::Record<Server>("cfg.Server")
        .field("Host", &Server::Host)
        .field("Port", &Server::Port)
        .field("Secure", &Server::Secure)
        .build();
    value::Record<Site>("cfg.Site")
        .field("Title", &Site::Title)
        .field("Main", &Site::Main)
        .field("Mirrors", &Site::Mirrors)
        .field("Tags", &Site::Tags)
        .field("Ratio", &Site::Ratio)
        .field("Small", &Site::Small)
        .field("hidden", &Site::hidden)
        .build();
    return true;
  }();
  (void)done;
}

// The keys are spelled in lower and in upper case, neither like the field names, so decoding has
// to match them without regard to case.
Value server(std::string_view host, Value port) {
  return StrMap(types::Any(), {{"host", Str(host)}, {"PORT", port}});
}

class Marshal : public ::testing::Test {
 protected:
  void SetUp() override { registerRecords(); }
};

// Whole float64 values fit integer fields, and an int fits a double. The key "unknown" has no
// field and is passed over without an error, while "hidden" is registered and given a value but
// stays empty.
TEST_F(Marshal, NestedRecordsAndListsOfRecords) {
  auto r = New();
  // As a JSON file delivers them: numbers are float64, nested maps string-keyed.
  r->Set("site", StrMap(types::Any(),
                        {{"TITLE", Str("Notes")},
                         {"main", server("a.example", Float64(80))},
                         {"mirrors", Anys({server("b", Float64(81)), server("c", Int64(82))})},
                         {"tags", Anys({Str("x"), Str("y")})},
                         {"ratio", Int(2)},
                         {"small", Float64(-7)},
                         {"hidden", Str("not reachable")},
                         {"unknown", Str("ignored")}}));
  Site s;
  ASSERT_TRUE(r->MarshalKey("site", s).ok());
  EXPECT_EQ(s.Title, "Notes");
  EXPECT_EQ(s.Main.Host, "a.example");
  EXPECT_EQ(s.Main.Port, 80);
  ASSERT_EQ(s.Mirrors.size(), 2u);
  EXPECT_EQ(s.Mirrors[1].Host, "c");
  EXPECT_EQ(s.Mirrors[1].Port, 82);
  EXPECT_EQ(s.Tags, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.Ratio, 2.0);
  EXPECT_EQ(s.Small, -7);
  EXPECT_EQ(s.hidden, "");
}

// YAML maps have keys of type any; here they hold strings and are matched to the fields like those
// of a string-keyed map.
TEST_F(Marshal, YAMLMapsWithValueKeys) {
  auto r = New();
  r->Set("main", Map(types::Any(), types::Any(), {{Str("Host"), Str("h")}, {Str("port"), Int(1)}}));
  Server s;
  ASSERT_TRUE(r->MarshalKey("main", s).ok());
  EXPECT_EQ(s.Host, "h");
  EXPECT_EQ(s.Port, 1);
}

// The message gives the path to the value that failed, with list positions counted from 0:
// Mirrors[1].Port is the second server's port. A float64 is refused only when it does not fit, so
// 1.5 fails where 81 passed above. A wrong kind at the top has no field to name and gets the other
// wording.
TEST_F(Marshal, WrongKindsAreErrorsNamingTheField) {
  auto r = New();
  struct Case {
    Value site;
    const char* want;
  };
  const Case cases[] = {
      {StrMap(types::Any(), {{"main", server("a", Str("80"))}}),
       "cannot decode field Main.Port: expected int, got string"},
      {StrMap(types::Any(), {{"mirrors", Anys({server("a", Int(1)), server("b", Float64(1.5))})}}),
       "cannot decode field Mirrors[1].Port: float64 1.5 does not fit int"},
      {StrMap(types::Any(), {{"small", Int(300)}}),
       "cannot decode field Small: int 300 does not fit int8"},
      {StrMap(types::Any(), {{"title", Int(3)}}),
       "cannot decode field Title: expected string, got int"},
      {StrMap(types::Any(), {{"mirrors", Str("x")}}),
       "cannot decode field Mirrors: expected []cfg.Server, got string"},
      {StrMap(types::Any(), {{"main", Strings({"x"})}}),
       "cannot decode field Main: expected cfg.Server, got []string"},
      {Str("x"), "cannot decode into cfg.Site: expected cfg.Site, got string"},
  };
  for (const Case& c : cases) {
    r->Set("site", c.site);
    Site s;
    value::Error err = r->MarshalKey("site", s);
    EXPECT_EQ(err ? err.message() : "no error", c.want);
  }
  // The target must refer to a record; a plain string value cannot receive fields.
  EXPECT_EQ(Decode(StrMap(types::Any(), {}), Str("x")).message(),
            "cannot decode into string: a reference to a record is needed");
}

// Marshal lays the maps over each other, and the key/value store comes after the values given to
// Set. The title is therefore "kv", although a single read would prefer the one that was set.
// Ratio and Small each come from the one map that holds them.
TEST_F(Marshal, LaterMapsWin) {
  auto r = New();
  r->SetDefault("title", Str("default"));
  r->SetDefault("ratio", Float64(1));
  Access::config(*r)["small"] = Float64(2);
  r->Set("title", Str("set"));
  // Written past the setters, so the capital letter stays until Marshal folds it.
  Access::kvstore(*r)["Title"] = Str("kv");
  Site s;
  ASSERT_TRUE(r->Marshal(s).ok());
  EXPECT_EQ(s.Title, "kv");
  EXPECT_EQ(s.Ratio, 1.0);
  EXPECT_EQ(s.Small, 2);
  // Afterwards the maps' keys are folded.
  EXPECT_EQ(Access::kvstore(*r).count("title"), 1u);
}

}  // namespace
}  // namespace folio::config
