// Internal to the decode module: what its readers share.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decode.h"
#include "value/document.h"
#include "value/value.h"

namespace folio::decode::detail {

// "name:line:column: what".
value::Error located(std::string_view name, size_t line, size_t column, std::string_view what);
// Line and column (both from 1) of a byte offset into text; the column counts bytes.
std::pair<size_t, size_t> lineColumn(std::string_view text, size_t offset);
std::string tooDeep(size_t maxDepth);

// The JSON document read by the vectorised parser, for what it accepts as it is; false (and
// nothing built) for anything else, which the event reader then reads and reports on.
bool FastJSON(std::string_view text, const Options& options, value::Value& out);
// The JSON document read by the event reader, with errors at their line and column.
value::Result<value::Value> EventJSON(std::string_view text, const Options& options,
                                      std::string_view name);

// Values of a document under construction, all in one arena (see value::DocumentBuilder):
// containers still open keep their elements (and, for maps, keys before elements) on one stack,
// and become lists or maps when they close.
class Builder {
 public:
  void push(value::Value v) { stack_.push_back(std::move(v)); }
  void pushString(std::string_view s) { stack_.push_back(doc_.String(s)); }
  value::Value string(std::string_view s) { return doc_.String(s); }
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
  value::DocumentBuilder doc_;
  std::vector<value::Value> stack_;
  std::vector<size_t> starts_;
};

}  // namespace folio::decode::detail
