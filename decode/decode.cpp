/*
 * Routes a document to the reader for its format and supplies what the readers share: error
 * positions and the assembly of nested containers. A format can be found from a name or a path's
 * extension before Parse is called. While reading, Builder keeps finished values on one stack and
 * the start of each open container on another. Closing a container replaces its items by a single
 * value, which then counts as an item of its parent.
 */
#include "decode/decode.h"

#include <new>
#include <string>

#include "decode/detail/decode.h"

namespace folio::decode {

using value::Value;

std::optional<Format> FormatNamed(std::string_view name) {
  if (name == "json") return Format::JSON;
  if (name == "yaml" || name == "yml") return Format::YAML;
  if (name == "toml") return Format::TOML;
  return std::nullopt;
}

std::optional<Format> FormatOfPath(std::string_view path) {
  // A dot before the last slash belongs to a directory, so "conf.d/site" has no format.
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::nullopt;
  }
  return FormatNamed(path.substr(dot + 1));
}

value::Result<Value> Parse(std::string_view text, Format format, const Options& options,
                           std::string_view name) {
  try {
    switch (format) {
      case Format::JSON: return ParseJSON(text, options, name);
      case Format::YAML: return ParseYAML(text, options, name);
      case Format::TOML: return ParseTOML(text, options, name);
    }
  } catch (const std::bad_alloc&) {
    // The position reached is unknown at this point, so the error is placed at 1:1.
    return {Value(), detail::located(name, 1, 1,
                                     "out of memory reading the document (" +
                                         std::to_string(text.size()) + " bytes)")};
  }
  return {};
}

namespace detail {

value::Error located(std::string_view name, size_t line, size_t column, std::string_view what) {
  return value::Error(std::string(name) + ":" + std::to_string(line) + ":" +
                      std::to_string(column) + ": " + std::string(what));
}

std::pair<size_t, size_t> lineColumn(std::string_view text, size_t offset) {
  // Clamping lets callers pass npos, which then means the end of the text.
  offset = std::min(offset, text.size());
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') ++line, lineStart = i + 1;
  }
  return {line, offset - lineStart + 1};
}

std::string tooDeep(size_t maxDepth) {
  return "nested more than " + std::to_string(maxDepth) + " levels deep";
}

void Builder::closeList() {
  size_t start = starts_.back();
  starts_.pop_back();
  // The span points into stack_, so the list must be built before the stack shrinks.
  std::span<const Value> elems(stack_.data() + start, stack_.size() - start);
  Value list = doc_.List(value::SliceOf(value::types::Any()), elems);
  stack_.resize(start);
  stack_.push_back(std::move(list));
}

void Builder::closeMap(const value::Type* mapType) {
  size_t start = starts_.back();
  starts_.pop_back();
  // The items alternate key and value, as they were pushed.
  Value map =
      doc_.Map(mapType, std::span<const Value>(stack_.data() + start, stack_.size() - start));
  stack_.resize(start);
  stack_.push_back(std::move(map));
}

void Builder::closeDiscarding() {
  stack_.resize(starts_.back());
  starts_.pop_back();
  stack_.emplace_back();
}

Value Builder::finish() {
  if (stack_.empty()) return {};
  Value v = std::move(stack_.back());
  stack_.clear();
  starts_.clear();
  return v;
}

}  // namespace detail

}  // namespace folio::decode
