// Shared by the readers of the decode module; not part of its interface.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "decode/decode.h"
#include "value/value.h"

namespace folio::decode::detail {

// "name:line:column: what".
value::Error located(std::string_view name, size_t line, size_t column, std::string_view what);
// Line and column (both from 1) of a byte offset into text; the column counts bytes.
std::pair<size_t, size_t> lineColumn(std::string_view text, size_t offset);
std::string tooDeep(size_t maxDepth);

// Values of a document under construction: containers still open keep their elements (and, for
// maps, keys before elements) on one stack, and become lists or maps when they close.
// Texts of a document that come back again and again, map keys and short values (a section, a
// tag, a language): each distinct one is made into a value once and shared, up to a bound, for
// documents whose texts are all different. Sharing is invisible: strings never change.
class TextCache {
 public:
  static constexpr size_t kShort = 16;  // longer values are rarely repeated
  value::Value key(std::string_view text) { return get(text); }
  value::Value text(std::string_view text) {
    return text.size() <= kShort ? get(text) : value::Value::MakeString(text);
  }

 private:
  value::Value get(std::string_view text);
  static constexpr size_t kMaxTexts = 8192;
  std::unordered_map<std::string_view, value::Value> texts_;  // views into the values' own text
};

// The JSON document read by the vectorised parser, for what it accepts as it is; false (and
// nothing built) for anything else, which the event reader then reads and reports on.
bool FastJSON(std::string_view text, const Options& options, value::Value& out);
// The JSON document read by the event reader, with errors at their line and column.
value::Result<value::Value> EventJSON(std::string_view text, const Options& options,
                                      std::string_view name);

class Builder {
 public:
  void push(value::Value v) { stack_.push_back(std::move(v)); }
  void open() { starts_.push_back(stack_.size()); }
  size_t depth() const { return starts_.size(); }
  // Items pushed into the innermost open container so far.
  size_t itemsInOpen() const { return stack_.size() - starts_.back(); }
  const value::Value& top() const { return stack_.back(); }
  void closeList();
  void closeMap(const value::Type* mapType);
  // Drops the innermost open container and what it holds, leaving an absent value in its place.
  void closeDiscarding();
  // The finished document (absent when nothing was pushed).
  value::Value finish();

 private:
  std::vector<value::Value> stack_;
  std::vector<size_t> starts_;
};

}  // namespace folio::decode::detail
