/*
 * Turns a constant table of named check routines into the list the runner receives. The first call
 * of Tests() copies the rows whose routine is set into a vector, and later calls return a view of
 * that same vector. Table order therefore becomes list order.
 */
#include "main/check_list.h"

#include <iterator>
#include <vector>

#include "tpl/template_test/checks.h"
#include "tpl/template_test/collection_checks.h"
#include "tpl/template_test/safe_checks.h"

namespace folio::checkmain {

namespace {

namespace tc = tpl::checks;

struct Slot {
  const char* name;
  void (*routine)(check::T&);  // null while the routine is not built: left out of the list
};

// The order is fixed and deliberately not alphabetical (TestDelimit runs before TestSort).
constexpr Slot kSlots[] = {
    {"TestGt", tc::TestGt},
    {"TestDoArithmetic", tc::TestDoArithmetic},
    {"TestMod", tc::TestMod},
    {"TestModBool", tc::TestModBool},
    {"TestFirst", tc::TestFirst},
    {"TestIn", tc::TestIn},
    {"TestIntersect", tc::TestIntersect},
    {"TestEvaluateSubElem", tc::TestEvaluateSubElem},
    {"TestCheckCondition", tc::TestCheckCondition},
    {"TestWhere", tc::TestWhere},
    {"TestDelimit", tc::TestDelimit},
    {"TestSort", tc::TestSort},
    {"TestReturnWhenSet", tc::TestReturnWhenSet},
    {"TestMarkdownify", tc::TestMarkdownify},
    {"TestApply", tc::TestApply},
    {"TestChomp", tc::TestChomp},
    {"TestReplace", tc::TestReplace},
    {"TestTrim", tc::TestTrim},
    {"TestSafeHtml", tc::TestSafeHtml},
    {"TestSafeHtmlAttr", tc::TestSafeHtmlAttr},
    {"TestSafeCss", tc::TestSafeCss},
    {"TestSafeUrl", tc::TestSafeUrl},
};
// Adding or removing a row stops the build until this number is changed too, so a row cannot
// vanish unnoticed.
static_assert(std::size(kSlots) == 22);

}  // namespace

std::span<const check::Entry> Tests() {
  // Being static, the vector is filled once, even if several threads make the first call together,
  // and it outlives the spans handed out.
  static const std::vector<check::Entry> tests = [] {
    std::vector<check::Entry> out;
    out.reserve(std::size(kSlots));
    for (const Slot& s : kSlots) {
      if (s.routine) out.push_back({s.name, s.routine});
    }
    return out;
  }();
  return tests;
}

}  // namespace folio::checkmain
