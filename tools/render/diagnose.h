// How folio-render reports an error: "FILE:LINE:COLUMN: message", and for an error in a template
// the source line with a caret under the column.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace folio::render {

// The template texts read so far, by the name each was parsed under.
class Sources {
 public:
  void Add(std::string name, std::string path, std::string text);

  // The report of an error, ending in a line feed. An error that cites a known template
  // ("template: NAME:LINE:COLUMN: ...") names the template's file instead and shows the line.
  // Any other error is reported as it is.
  std::string Report(const value::Error& err) const;
  // For a line that cites a known template somewhere (a log line of a failed partial): the
  // cited source line with its caret; else empty.
  std::string Excerpt(std::string_view line) const;

 private:
  struct Source {
    std::string name, path, text;
  };
  // A place a message cites: the message's bytes [begin, end) are "template: NAME:LINE:COL: "
  // (or "(called from NAME:LINE:COL").
  struct Cited {
    const Source* src;
    uint32_t line, col;
    size_t begin, end;
  };
  std::optional<Cited> cite(std::string_view message) const;
  std::optional<Cited> citeAt(std::string_view message, size_t at, size_t skip) const;
  std::vector<Source> sources_;
};

// The line `line` (from 1) of `text` and a caret under the byte `col` (from 0) of it, each line
// indented and ending in a line feed. Empty when the text has no such line.
std::string ShowLine(std::string_view text, uint32_t line, uint32_t col);

}  // namespace folio::render
