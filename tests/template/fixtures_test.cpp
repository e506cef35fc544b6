/*
 * Checks the record types that RegisterFixtures makes known to the value layer: their names,
 * fields and methods, and what calling those methods returns. The suite registers them once,
 * before its first test, and the tests then wrap a TstX as a value with Rec or as a reference with
 * RecRef. Methods are looked up by name and called through the returned BoundMethod, as callText
 * does.
 */
#include "tpl/template_test/fixtures.h"

#include <gtest/gtest.h>

#include <string>

#include "value/format.h"
#include "value/lit.h"

namespace folio::tpl::checks {
namespace {

using namespace value::lit;
using value::Value;

class Fixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterFixtures();
    RegisterFixtures();  // a second call changes nothing
  }
  TstX x{"foo", "bar", ""};
};

// A missing method yields a marker text instead of a failure, so a test can expect the absence.
std::string callText(const Value& recv, const char* name) {
  value::BoundMethod m = recv.methodByName(name);
  if (!m.found()) return "<not found>";
  value::CallResult r = m.call({});
  return std::string(r.first.asString());
}

TEST_F(Fixtures, MethodsOfRecordAndReference) {
  Value rec = Rec(x), ref = RecRef(x);
  EXPECT_EQ(rec.type()->name(), "tpl.TstX");
  EXPECT_EQ(ref.type()->name(), "*tpl.TstX");
  // The reference has one method more than the value: TstRp is reachable through a reference only,
  // while TstRv works through both.
  EXPECT_EQ(rec.type()->numMethods(), 8u);
  EXPECT_EQ(ref.type()->numMethods(), 9u);
  EXPECT_EQ(callText(ref, "TstRp"), "rfoo");
  EXPECT_EQ(callText(rec, "TstRp"), "<not found>");
  EXPECT_EQ(callText(rec, "TstRv"), "rbar");
  EXPECT_EQ(callText(ref, "TstRv"), "rbar");
  EXPECT_EQ(callText(rec, "String"), "A: foo, B: bar");
  EXPECT_EQ(value::Sprintf("%v", rec), "A: foo, B: bar");
  EXPECT_TRUE(rec.type()->isStringer());
  // Lookup finds unexported methods too, so a caller has to check the flag itself.
  EXPECT_FALSE(rec.type()->methodByName("unexportedMethod")->exported);
  EXPECT_TRUE(rec.type()->methodByName("TstRv")->exported);
}

TEST_F(Fixtures, FieldsInOrderWithExportedness) {
  auto fields = Rec(x).type()->fields();
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "A");
  EXPECT_EQ(fields[1].name, "B");
  EXPECT_EQ(fields[2].name, "unexported");
  EXPECT_TRUE(fields[0].exported);
  EXPECT_FALSE(fields[2].exported);
}

TEST_F(Fixtures, ErrorMethodsReportTheirText) {
  Value rec = Rec(x);
  // The second round shows that a call leaves nothing behind that changes the next one.
  for (int call = 0; call < 2; ++call) {
    value::CallResult only = rec.methodByName("MethodReturnErrorOnly").call({});
    ASSERT_EQ(only.count, 1);
    EXPECT_EQ(value::Error::FromValue(only.first).message(), "something error occured");
    value::CallResult two = rec.methodByName("MethodReturnValueWithError").call({});
    // With two results the error comes second and the value beside it is empty; a lone error comes
    // first.
    ASSERT_EQ(two.count, 2);
    EXPECT_EQ(two.first.asString(), "");
    EXPECT_EQ(value::Error::FromValue(two.second).message(), "something error occured");
  }
}

TEST_F(Fixtures, DeepEqualityAndNoStringer) {
  EXPECT_TRUE(value::DeepEqual(Rec(x), Rec(TstX{"foo", "bar", ""})));
  EXPECT_FALSE(value::DeepEqual(Rec(x), Rec(TstX{"foo", "baz", ""})));
  Value none = Rec(tstNoStringer{});
  EXPECT_EQ(none.type()->name(), "tpl.tstNoStringer");
  EXPECT_EQ(none.type()->fields().size(), 0u);
  EXPECT_EQ(none.type()->numMethods(), 0u);
  EXPECT_FALSE(none.type()->isStringer());
}

}  // namespace
}  // namespace folio::tpl::checks
