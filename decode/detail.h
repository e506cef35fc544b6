// Shared by the readers of the decode module; not part of its interface.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace folio::decode::detail {

// "name:line:column: what".
value::Error located(std::string_view name, size_t line, size_t column, std::string_view what);
// Line and column (both from 1) of a byte offset into text; the column counts bytes.
std::pair<size_t, size_t> lineColumn(std::string_view text, size_t offset);
std::string tooDeep(size_t maxDepth);

// Values of a document under construction: containers still open keep their elements (and, for
// maps, keys before elements) on one stack, and become lists or maps when they close.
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
