/*
 * Turns JSON text into a value in two steps: the parser builds a complete document tree under a
 * depth limit, then a recursive walk copies that tree into values.
 */
#include "tools/render/data.h"

#include <nlohmann/json.hpp>

#include "value/lit.h"

namespace folio::render {

using value::Value;

namespace {

// Recurses once per nesting level, so it relies on ParseJSON having bounded the depth first.
Value fromJSON(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return {};
    case nlohmann::json::value_t::boolean:
      return value::lit::Bool(j.get<bool>());
    // Integers pass through double too, so those beyond 2^53 may be rounded: 9007199254740993
    // becomes 9007199254740992.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return value::lit::Float64(j.get<double>());
    case nlohmann::json::value_t::string:
      return value::lit::Str(j.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      value::ListBuilder b(value::SliceOf(value::types::Any()), j.size());
      for (const auto& e : j) b.push(fromJSON(e));
      return b.finish();
    }
    case nlohmann::json::value_t::object: {
      value::MapBuilder b(value::MapOf(value::types::String(), value::types::Any()));
      for (const auto& [k, v] : j.items()) b.set(value::lit::Str(k), fromJSON(v));
      return b.finish();
    }
    case nlohmann::json::value_t::binary:
      return {};
  }
  return {};
}

}  // namespace

value::Result<Value> ParseJSON(std::string_view text) {
  // Deeper data than any page needs would only exhaust the stack of the walks over it.
  constexpr int kMaxDepth = 512;
  bool tooDeep = false;
  // Returning false only discards a value and parsing goes on, so the flag records the reason and
  // rejects everything after it.
  auto limit = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > kMaxDepth) tooDeep = true;
    return !tooDeep;
  };
  nlohmann::json j = nlohmann::json::parse(text, limit, /*allow_exceptions=*/false);
  // Tested before is_discarded, since a rejected document would otherwise be reported as invalid
  // JSON.
  if (tooDeep) {
    return {Value(), value::Error("JSON data nested more than " + std::to_string(kMaxDepth) +
                                  " levels deep")};
  }
  if (j.is_discarded()) return {Value(), value::Error("invalid JSON data")};
  return {fromJSON(j), {}};
}

}  // namespace folio::render
