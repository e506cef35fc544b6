/*
 * Checks Chomp, Replace and Trim on text, the last two also on integers, and that all three refuse
 * a record that has no string form. Each check registers the fixtures itself before it builds that
 * record, so none depends on another having run.
 */
#include <string>

#include "tpl/template/collections.h"
#include "tpl/template_test/collection_checks.h"
#include "tpl/template_test/fixtures.h"
#include "value/lit.h"

namespace folio::tpl::checks {

using namespace value::lit;
using value::Value;

void TestChomp(check::T& t) {
  RegisterFixtures();
  const std::string base = "\n This is\na story ";
  // The whole run of line endings has to go, not just one. The base text keeps its leading and
  // inner newlines and its final space.
  const char* const endings[] = {"\n", "\n\n", "\r", "\r\r", "\r\n", "\r\n\r\n"};
  int i = 0;
  for (const char* ending : endings) {
    Result<std::string> got = Chomp(Str(base + ending));
    if (got.value != base) t.Errorf("[%d] Chomp failed, got '%v'", i, got.value);
    if (Chomp(Rec(tstNoStringer{})).ok()) t.Errorf("Chomp should fail");
    ++i;
  }
}

void TestReplace(check::T& t) {
  RegisterFixtures();
  const Value noStringer = Rec(tstNoStringer{});
  check::Equal(t, Str("bbb"), Str(Replace(Str("aab"), Str("a"), Str("b")).value));
  // Integers take part as their decimal text, so replacing 1 by 2 turns "11a11" into "22a22".
  check::Equal(t, Str("22a22"), Str(Replace(Str("11a11"), Int(1), Int(2)).value));
  check::Equal(t, Str("22345"), Str(Replace(Int(12345), Int(1), Int(2)).value));
  check::NotNil(t, Replace(noStringer, Str("a"), Str("b")).err, "tstNoStringer isn't trimmable");
  check::NotNil(t, Replace(Str("a"), noStringer, Str("b")).err,
                "tstNoStringer cannot be converted to string");
  check::NotNil(t, Replace(Str("a"), Str("b"), noStringer).err,
                "tstNoStringer cannot be converted to string");
}

void TestTrim(check::T& t) {
  RegisterFixtures();
  // The second argument is a set of characters, not a prefix: "1234 my way 13" loses 1, 2, 3 at
  // the front and 1, 3 at the end, which leaves "4 my way ".
  check::Equal(t, Str("4 my way "), Str(Trim(Str("1234 my way 13"), "123").value));
  check::Equal(t, Str("23"), Str(Trim(Int(1234), "14").value));
  check::NotNil(t, Trim(Rec(tstNoStringer{}), " ").err, "tstNoStringer isn't trimmable");
}

}  // namespace folio::tpl::checks
