// Parses arbitrary template text, as a text and as an HTML set, and executes what parses with an
// arbitrary string and a small record of data. Nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/template.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"
#include "value/lit.h"

using namespace folio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (tpl::Init(), true);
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
  for (engine::Mode mode : {engine::Mode::Text, engine::Mode::HTML}) {
    engine::Set set(mode, &tpl::FuncMap);
    if (set.Parse("t", text)) continue;
    std::string out;
    (void)set.Execute(out, "t", dot);
  }
  return 0;
}
