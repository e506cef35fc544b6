// Reads arbitrary text as a date. Nothing may crash or hang; a failure is the one message, and a
// success is a time whose fields are in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/convert.h"
#include "convert/time.h"
#include "value/value.h"

using namespace folio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto r = convert::StringToDate(in);
  if (!r.ok()) {
    if (r.err.message() != "Unable to parse date: " + std::string(in)) std::abort();
    return 0;
  }
  const convert::Time& t = r.value;
  if (t.Month() < 1 || t.Month() > 12 || t.Day() < 1 || t.Day() > 31 || t.Hour() > 23 ||
      t.Nanosecond() < 0 || t.Nanosecond() > 999'999'999) {
    std::abort();
  }
  (void)t.String();
  auto viaValue = convert::ToTimeE(value::Value::MakeString(in));
  if (!viaValue.ok() || !(viaValue.value == t)) std::abort();
  return 0;
}
