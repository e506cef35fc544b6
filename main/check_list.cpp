#include "main/check_list.h"

#include <iterator>
#include <vector>

#include "tpl/template_test/checks.h"

namespace folio::checkmain {

namespace {

namespace tc = tpl::checks;

struct Slot {
  const char* name;
  void (*routine)(check::T&);  // null while the routine is not built: left out of the list
};

// The order is fixed and deliberately not alphabetical (TestDelimit runs before TestSort).
constexpr Slot kSlots[] = {
    {"TestGt", tc::TestGt},          {"TestDoArithmetic", tc::TestDoArithmetic},
    {"TestMod", tc::TestMod},        {"TestModBool", tc::TestModBool},
    {"TestFirst", nullptr},          {"TestIn", nullptr},
    {"TestIntersect", nullptr},      {"TestEvaluateSubElem", nullptr},
    {"TestCheckCondition", nullptr}, {"TestWhere", nullptr},
    {"TestDelimit", nullptr},        {"TestSort", nullptr},
    {"TestReturnWhenSet", nullptr},  {"TestMarkdownify", nullptr},
    {"TestApply", nullptr},          {"TestChomp", nullptr},
    {"TestReplace", nullptr},        {"TestTrim", nullptr},
    {"TestSafeHtml", nullptr},       {"TestSafeHtmlAttr", nullptr},
    {"TestSafeCss", nullptr},        {"TestSafeUrl", nullptr},
};
static_assert(std::size(kSlots) == 22);

}  // namespace

std::span<const check::Entry> Tests() {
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
