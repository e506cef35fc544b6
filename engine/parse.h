// Parsing template text into trees. One text yields the template it is named for plus one tree
// per {{define}} and {{block}} in it. Function names are checked here, so a tree that parsed
// refers only to functions that exist; nothing throws, errors come back in the result.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"
#include "value/value.h"

namespace folio::engine {

// Answers whether a function name is known to the template set being parsed into (its function
// map). The built-ins (IsBuiltinFunc) are always known and need not be listed.
class FuncNames {
 public:
  virtual ~FuncNames() = default;
  virtual bool Has(std::string_view name) const = 0;
  // What the error about an unknown function name adds to "function NAME not defined": a hint
  // such as "; did you mean ...?", or nothing. Read only when parsing fails.
  virtual std::string HintFor(std::string_view unknown) const;
};

// and or not len index slice print println printf html js urlquery call eq ne lt le gt ge
bool IsBuiltinFunc(std::string_view name);

// Knows the built-ins only.
class BuiltinFuncNames final : public FuncNames {
 public:
  bool Has(std::string_view) const override { return false; }
};

// A parse error as data: the template's name, the place (line, column and byte offset) and the
// description, beside the full text "template: NAME:LINE:COLUMN: description" that messages show.
// The default value is "no error". Converts to the error value that carries the full text.
class [[nodiscard]] ParseError {
 public:
  ParseError() = default;
  ParseError(std::string name, Pos pos, std::string description);
  // An error about a text as a whole, or about the set rather than a text: no place.
  static ParseError Unplaced(std::string name, std::string description);
  static ParseError OfSet(std::string text);

  bool ok() const { return text_.empty(); }
  explicit operator bool() const { return !ok(); }  // true when there is an error
  const std::string& message() const { return text_; }
  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }
  bool placed() const { return placed_; }
  Pos pos() const { return pos_; }  // line 1, column 0 when not placed
  operator value::Error() const { return ok() ? value::Error() : value::Error(text_); }

 private:
  std::string name_, description_, text_;
  Pos pos_;
  bool placed_ = false;
};

struct ParseResult {
  // On success: trees[0] is the template named as asked, then the {{define}}d and {{block}}
  // templates in order of first appearance. Empty on error.
  std::vector<std::unique_ptr<Tree>> trees;
  ParseError error;

  bool ok() const { return error.ok(); }
};

ParseResult Parse(std::string_view name, std::string_view text, const FuncNames& funcs);

}  // namespace folio::engine
