/*
 * Holds the table of template functions and the gate that controls when it can be filled. Init
 * opens the gate with BeginRegistration, runs the registration steps, which add entries through
 * Register, and closes it with EndRegistration; outside that span Register throws. The flag is a
 * plain bool without a lock, so these calls rely on Init's call_once, and readers should start
 * after Init returns.
 */
#include "tpl/template/funcmap.h"

#include <stdexcept>

#include "tpl/template/arith.h"
#include "tpl/template/compare.h"
#include "tpl/template/safe.h"
#include "tpl/template/site.h"
#include "tpl/template/text.h"

namespace folio::tpl {

using engine::MakeFunction;
using value::Value;

namespace {
engine::FuncMap registry("the function registry is empty: call folio::tpl::Init() before parsing");
bool building = false;  // true only while Init() fills the registry, under its once-flag
}  // namespace

// Exposes the registry read-only; its address stays the same while Init fills it.
const engine::FuncMap& FuncMap = registry;
const value::Type* errorType = nullptr;

void BeginRegistration() { building = true; }
void EndRegistration() { building = false; }

void Register(engine::Function f) {
  if (!building) {
    throw std::logic_error("template function " + f.name + " registered outside tpl::Init");
  }
  registry.Add(std::move(f));
}

// The entries of this library's own families; later families register theirs beside these.
void RegisterCoreFuncs() {
  Register(MakeFunction("eq", &Eq));
  Register(MakeFunction("ne", &Ne));
  // Attaches a comparison of two int64_t to the general function. The two must agree: Gt belongs
  // with GtSigned, or integers could order differently from other values.
  auto ordering = [](engine::Function f, bool (*signedOrder)(int64_t, int64_t)) {
    f.signedOrder = signedOrder;
    return f;
  };
  Register(ordering(MakeFunction("gt", &Gt), &GtSigned));
  Register(ordering(MakeFunction("ge", &Ge), &GeSigned));
  Register(ordering(MakeFunction("lt", &Lt), &LtSigned));
  Register(ordering(MakeFunction("le", &Le), &LeSigned));
  Register(MakeFunction("safeHtml", &SafeHtml));
  Register(MakeFunction("safeCss", &SafeCss));
  Register(MakeFunction("safeUrl", &SafeUrl));
  // One function serves four operators, chosen by the character; mod has its own.
  Register(MakeFunction("add", [](Value a, Value b) { return doArithmetic(a, b, '+'); }));
  Register(MakeFunction("sub", [](Value a, Value b) { return doArithmetic(a, b, '-'); }));
  Register(MakeFunction("div", [](Value a, Value b) { return doArithmetic(a, b, '/'); }));
  Register(MakeFunction("mod", &Mod));
  Register(MakeFunction("mul", [](Value a, Value b) { return doArithmetic(a, b, '*'); }));
  Register(MakeFunction("modBool", &ModBool));
  Register(MakeFunction("lower", [](std::string s) { return Lower(s); }));
  Register(MakeFunction("upper", [](std::string s) { return Upper(s); }));
  Register(MakeFunction("title", [](std::string s) { return Title(s); }));
  Register(MakeFunction("partial", &Partial));  // runs within the calling execution
  Register(MakeFunction("ref", &Ref));
  Register(MakeFunction("relref", &RelRef));
}

}  // namespace folio::tpl
