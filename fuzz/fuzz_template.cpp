// Parses arbitrary template text, as a text and as an HTML set, into a set that already holds a
// few named templates and partials (some calling back into whatever the input defines), and
// executes what parses with an arbitrary string and a small record of data, under small budgets.
// Nothing may crash, hang, read out of bounds or grow without bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/template.h"
#include "logging/logging.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"
#include "value/lit.h"

using namespace folio;

namespace {

// Templates the input can reach by {{template}} and {{partial}}, and that reach it back.
constexpr std::pair<const char*, const char*> kInstalled[] = {
    {"partials/item.html", R"(<li title="{{.}}">{{.}}</li>)"},
    {"partials/self.html", R"({{if .}}{{partial "self.html" .}}{{end}})"},
    {"partials/back.html", R"({{template "t" .}})"},
    {"layout", R"(<main>{{block "body" .}}default {{.s}}{{end}}</main>)"},
    {"twice", R"({{template "twice-inner" .}}{{template "twice-inner" .}})"},
    {"twice-inner", R"({{partial "item.html" .}})"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    tpl::Init();
    logging::SetOutHandle(std::make_shared<logging::DiscardingSink>());  // partials log failures
    return true;
  }();
  (void)ready;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The first line is the data string; the rest is the template.
  size_t nl = in.find('\n');
  std::string_view str = nl == std::string_view::npos ? std::string_view() : in.substr(0, nl);
  std::string_view text = nl == std::string_view::npos ? in : in.substr(nl + 1);
  value::Value dot = value::lit::StrMap(
      value::types::Any(),
      {{"s", value::lit::Str(str)},
       {"n", value::lit::Int(static_cast<int64_t>(size))},
       {"l", value::lit::Anys({value::lit::Str(str), value::lit::Float64(1.5)})}});
  // Budgets per input: enough for anything small, so that blow-ups end quickly.
  engine::Limits limits;
  limits.maxOutput = 1 << 20;
  limits.maxSteps = 100000;
  limits.maxDepth = 64;
  for (engine::Mode mode : {engine::Mode::Text, engine::Mode::HTML}) {
    engine::Set set(mode, &tpl::FuncMap);
    for (const auto& [name, body] : kInstalled) (void)set.Parse(name, body);
    if (set.Parse("t", text)) continue;
    for (const char* entry : {"t", "layout", "partials/back.html"}) {
      std::string out;
      (void)set.Execute(out, entry, dot, limits);
    }
  }
  return 0;
}
