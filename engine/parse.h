// Parsing template text into trees. One text yields the template it is named for plus one tree
// per {{define}} and {{block}} in it. Function names are checked here, so a tree that parsed
// refers only to functions that exist; nothing throws, errors come back in the result.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"

namespace folio::engine {

// Answers whether a function name is known to the template set being parsed into (its function
// map). The built-ins (IsBuiltinFunc) are always known and need not be listed.
class FuncNames {
 public:
  virtual ~FuncNames() = default;
  virtual bool Has(std::string_view name) const = 0;
};

// and or not len index slice print println printf html js urlquery call eq ne lt le gt ge
bool IsBuiltinFunc(std::string_view name);

// Knows the built-ins only.
class BuiltinFuncNames final : public FuncNames {
 public:
  bool Has(std::string_view) const override { return false; }
};

struct ParseResult {
  // On success: trees[0] is the template named as asked, then the {{define}}d and {{block}}
  // templates in order of first appearance. Empty on error.
  std::vector<std::unique_ptr<Tree>> trees;
  std::string error;  // "template: NAME:LINE:COLUMN: message"; empty on success
  Pos error_pos;

  bool ok() const { return error.empty(); }
};

ParseResult Parse(std::string_view name, std::string_view text, const FuncNames& funcs);

}  // namespace folio::engine
