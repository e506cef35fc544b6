#include "helpers/content/detail/limits.h"

#include "helpers/content/content.h"
#include "logging/logging.h"

namespace folio::helpers::detail {

namespace {

// cmark-gfm 0.29.0.gfm.6 takes time growing with the square of a table row's cells (a row of
// 8,000 cells per 1 MB: 8 s). Rows of up to this many cells stay near the parser's linear cost.
constexpr std::size_t kMaxTableCells = 256;

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == line.npos; }

// "|---|:-:|": only pipes, dashes, colons and blanks, with at least one pipe and one dash.
bool delimiterRow(std::string_view line) {
  bool pipe = false, dash = false;
  for (char c : line) {
    if (c == '|') {
      pipe = true;
    } else if (c == '-') {
      dash = true;
    } else if (c != ':' && c != ' ' && c != '\t' && c != '\r') {
      return false;
    }
  }
  return pipe && dash;
}

std::size_t cells(std::string_view line) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|') {
      ++n;
    }
  }
  return n;
}

std::string refusal() {
  const std::string why = "a table row of more than " + std::to_string(kMaxTableCells) + " cells";
  logging::ERROR->Printf("Markdown not rendered: %s", why);
  return "<p><strong>Markdown not rendered: " + why + ".</strong></p>\n";
}

}  // namespace

std::string refuseShape(std::string_view md, int extensions) {
  if (!(extensions & EXTENSION_TABLES)) return {};
  // A table runs from its delimiter row to the next blank line; the row before it is its header.
  bool inTable = false;
  std::size_t previousCells = 0;
  for (std::size_t start = 0; start < md.size();) {
    std::size_t nl = md.find('\n', start);
    std::string_view line = md.substr(start, nl == md.npos ? md.npos : nl - start);
    start = nl == md.npos ? md.size() : nl + 1;
    if (blank(line)) {
      inTable = false;
      previousCells = 0;
      continue;
    }
    const std::size_t n = line.find('|') == line.npos ? 0 : cells(line);
    if (!inTable && delimiterRow(line)) {
      inTable = true;
      if (previousCells > kMaxTableCells) return refusal();
    }
    if (inTable && n > kMaxTableCells) return refusal();
    previousCells = n;
  }
  return {};
}

}  // namespace folio::helpers::detail
