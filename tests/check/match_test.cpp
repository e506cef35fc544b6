#include "main/match.h"

#include <gtest/gtest.h>

namespace folio::checkmain {
namespace {

TEST(MatchString, UnanchoredSearchAndEmptyPatternMatchesAll) {
  struct Case {
    const char* pat;
    const char* name;
    bool want;
  };
  const Case cases[] = {
      {"", "TestGt", true},           {"Safe", "TestSafeHtmlAttr", true},
      {"Safe", "TestSort", false},    {"^Mod", "TestMod", false},
      {"Mod$", "TestModBool", false}, {"Html|Css", "TestSafeCss", true},
  };
  for (const Case& c : cases) {
    auto [matched, err] = matchString(c.pat, c.name);
    EXPECT_TRUE(err.ok()) << c.pat;
    EXPECT_EQ(matched, c.want) << c.pat << " " << c.name;
  }
}

TEST(MatchString, CompilesOncePerDistinctPattern) {
  matchString("warm-up", "x");  // a pattern no other call uses, so the next one must compile
  uint64_t before = matchCompiles();
  EXPECT_TRUE(matchString("Mod", "TestMod").first);
  EXPECT_TRUE(matchString("Mod", "TestModBool").first);
  EXPECT_FALSE(matchString("Mod", "TestGt").first);
  EXPECT_EQ(matchCompiles(), before + 1);
  // A new pattern replaces the compiled one; going back compiles again.
  EXPECT_TRUE(matchString("Gt", "TestGt").first);
  EXPECT_FALSE(matchString("Gt", "TestMod").first);
  EXPECT_EQ(matchCompiles(), before + 2);
  EXPECT_TRUE(matchString("Mod", "TestMod").first);
  EXPECT_EQ(matchCompiles(), before + 3);
}

TEST(MatchString, BadPatternFailsEveryTimeAndLeavesNothingCompiled) {
  uint64_t before = matchCompiles();
  auto [m1, e1] = matchString("(", "TestGt");
  EXPECT_FALSE(m1);
  ASSERT_FALSE(e1.ok());
  EXPECT_NE(e1.message().find("missing )"), std::string::npos) << e1.message();
  // Nothing is kept after a failed compile, so the same text compiles (and fails) again.
  auto [m2, e2] = matchString("(", "TestGt");
  EXPECT_FALSE(m2);
  EXPECT_FALSE(e2.ok());
  EXPECT_EQ(matchCompiles(), before + 2);
  EXPECT_TRUE(matchString("Gt", "TestGt").first);
}

}  // namespace
}  // namespace folio::checkmain
