/*
 * Checks the assertion helpers Equal and NotNil through the T they record into. Each test builds
 * its own T, calls a helper, then compares the returned verdict with t.failed() or the recorded
 * t.lines(). A call that holds leaves T unfailed; one that does not adds a single line, which
 * starts with the caller's message where one is given.
 */
#include <gtest/gtest.h>

#include "check/check.h"
#include "value/lit.h"

namespace folio::check {
namespace {

using namespace value::lit;

TEST(Equal, HoldsForDeeplyEqualValues) {
  T t("TestEqual");
  EXPECT_TRUE(Equal(t, Strings({"a", "b"}), Strings({"a", "b"})));
  EXPECT_TRUE(Equal(t, Anys({}), Anys({})));
  EXPECT_TRUE(Equal(t, Nil(), Nil()));
  EXPECT_FALSE(t.failed());
}

TEST(Equal, MismatchRecordsOneLineShowingBoth) {
  T t("TestEqual");
  EXPECT_FALSE(Equal(t, Str("bbb"), Str("bb"), "replace"));
  ASSERT_EQ(t.lines().size(), 1u);
  const std::string& line = t.lines()[0];
  // Searching backwards from position 0 can only match at index 0, so this is a prefix test.
  EXPECT_EQ(line.rfind("replace: ", 0), 0u) << line;
  EXPECT_NE(line.find("\"bbb\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"bb\""), std::string::npos) << line;
}

// Without their types Int(1) and Int64(1) would both read as 1, so the recorded line has to name
// them.
TEST(Equal, ValuesThatPrintAlikeShowTheirTypes) {
  T t("TestEqual");
  EXPECT_FALSE(Equal(t, Int(1), Int64(1)));
  EXPECT_FALSE(Equal(t, NilList(value::types::String()), Strings({})));
  ASSERT_EQ(t.lines().size(), 2u);
  EXPECT_NE(t.lines()[0].find("int64"), std::string::npos) << t.lines()[0];
  EXPECT_NE(t.lines()[0].find("(int)"), std::string::npos) << t.lines()[0];
}

TEST(NotNil, ValueFailsWhenAbsentOrNil) {
  T t("TestNotNil");
  // Zero and an empty list count as present.
  EXPECT_TRUE(NotNil(t, Int(0)));
  EXPECT_TRUE(NotNil(t, Strings({})));
  EXPECT_FALSE(t.failed());
  EXPECT_FALSE(NotNil(t, Nil(), "absent"));
  EXPECT_FALSE(NotNil(t, NilList(value::types::Int()), "nil list"));
  EXPECT_FALSE(NotNil(t, NilRef(value::types::Int()), "nil ref"));
  ASSERT_EQ(t.lines().size(), 3u);
  EXPECT_EQ(t.lines()[0].rfind("absent: ", 0), 0u) << t.lines()[0];
  EXPECT_EQ(t.lines()[2].rfind("nil ref: ", 0), 0u) << t.lines()[2];
}

TEST(NotNil, ErrorFailsWhenThereIsNone) {
  T t("TestNotNil");
  EXPECT_TRUE(NotNil(t, value::Error("boom"), "must fail"));
  EXPECT_FALSE(t.failed());
  EXPECT_FALSE(NotNil(t, value::Error(), "tstNoStringer isn't trimmable"));
  ASSERT_EQ(t.lines().size(), 1u);
  EXPECT_EQ(t.lines()[0].rfind("tstNoStringer isn't trimmable", 0), 0u) << t.lines()[0];
}

}  // namespace
}  // namespace folio::check
