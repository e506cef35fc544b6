// Shared by the feed function tests: templates executed with the library's registry.
#pragma once

#include <string>
#include <string_view>

#include "engine/template.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"
#include "value/value.h"

namespace folio::tpl::testing {

// Executes `text` over `data`; the output, or "error: " and the message.
inline std::string run(std::string_view text, const value::Value& data = {},
                       engine::Mode mode = engine::Mode::HTML) {
  Init();
  engine::Set set(mode, &FuncMap);
  if (value::Error err = set.Parse("t", text)) return "error: " + err.message();
  std::string out;
  if (value::Error err = set.Execute(out, "t", data)) return "error: " + err.message();
  return out;
}

template <class T> std::string errText(const value::Result<T>& r) {
  return r.ok() ? std::string("ok") : r.err.message();
}

}  // namespace folio::tpl::testing
