// Float kinds: float text (text/number_text.h) rounded once to the kind's width; out of range
// stores an infinity of the text's sign.
#include <string>

#include "flags/value.h"
#include "text/number_text.h"
#include "value/format.h"

namespace folio::flags::detail {

template <class F> Error SetFloat(std::string_view text, F& var) {
  const text::FloatRead<F> r = [&] {
    if constexpr (sizeof(F) == 4) {
      return text::ReadFloat32(text);
    } else {
      return text::ReadFloat64(text);
    }
  }();
  var = r.value;
  if (r.status != text::TextRead::Ok) return ReadError(text, r.status == text::TextRead::Range);
  return {};
}

template <class F> std::string FloatText(const F& var) {
  std::string out;
  value::AppendFloat(out, var, sizeof(F) == 4 ? 32 : 64);
  return out;
}

template Error SetFloat<float>(std::string_view, float&);
template Error SetFloat<double>(std::string_view, double&);
template std::string FloatText<float>(const float&);
template std::string FloatText<double>(const double&);

}  // namespace folio::flags::detail
