// Decodes arbitrary YAML as data and writes it, whole and by its first entries, in every place an
// HTML template can put a value, and in a text template, under a small output budget. Data that
// shares lists through aliases can stand for far more text than memory holds: each run must end
// quickly, within the budget, with output or an error, and never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "decode/decode.h"
#include "engine/template.h"

using namespace folio;

namespace {

constexpr const char* kHtml =
    "<p>{{.}}</p><title>{{.}}</title><a title=\"{{.}}\" alt={{.}} href=\"{{.}}\">"
    "<a href=\"/s?q={{.}}#{{.}}\" style=\"color: {{.}}; content: '{{.}}'\" onclick=\"f({{.}}, "
    "'{{.}}')\">"
    "<script>var v = {{.}}, s = \"{{.}}\", h = \"{{html .}}\", j = \"{{js .}}\";</script>"
    "<a href=\"/s?q={{urlquery .}}\" title={{html .}}>"
    "{{range $k, $v := .}}<p>{{$k}}={{$v}}</p>{{end}}";
constexpr const char* kText = "{{.}}{{print . .}}{{range .}}{{.}}{{end}}";

constexpr uint64_t kMaxOutput = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = decode::ParseYAML(text, decode::Options::Data(), "in");
  if (!parsed.ok()) return 0;
  static engine::Set* html = [] {
    auto* s = new engine::Set(engine::Mode::HTML);
    if (s->Parse("t", kHtml)) std::abort();
    return s;
  }();
  static engine::Set* plain = [] {
    auto* s = new engine::Set(engine::Mode::Text);
    if (s->Parse("t", kText)) std::abort();
    return s;
  }();
  engine::Limits limits;
  limits.maxOutput = kMaxOutput;
  limits.maxSteps = 100000;
  for (const engine::Set* set : {html, plain}) {
    std::string out;
    (void)set->Execute(out, "t", parsed.value, limits);
    // The template's own text after the last value may pass the budget; nothing else may.
    if (out.size() > kMaxOutput + 256) std::abort();
  }
  return 0;
}
