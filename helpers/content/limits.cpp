#include "helpers/content/limits.h"

#include <atomic>

#include "helpers/content/content.h"
#include "helpers/content/detail/limits.h"
#include "logging/logging.h"

namespace folio::helpers {

namespace {

constexpr MarkdownLimits kDefaults;
constinit std::atomic<std::size_t> maxBytes{kDefaults.maxBytes};
constinit std::atomic<std::size_t> maxLines{kDefaults.maxLines};
constinit std::atomic<std::size_t> maxTableCells{kDefaults.maxTableCells};
constinit std::atomic<std::size_t> maxTableHeaderBytes{kDefaults.maxTableHeaderBytes};

}  // namespace

MarkdownLimits GetMarkdownLimits() {
  constexpr auto r = std::memory_order_relaxed;
  return {maxBytes.load(r), maxLines.load(r), maxTableCells.load(r), maxTableHeaderBytes.load(r)};
}

void SetMarkdownLimits(const MarkdownLimits& limits) {
  constexpr auto r = std::memory_order_relaxed;
  maxBytes.store(limits.maxBytes, r);
  maxLines.store(limits.maxLines, r);
  maxTableCells.store(limits.maxTableCells, r);
  maxTableHeaderBytes.store(limits.maxTableHeaderBytes, r);
}

namespace detail {

namespace {

bool over(std::size_t n, std::size_t bound) { return bound != 0 && n > bound; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The line without the block quote markers and list item markers it starts with, so that a table
// row is seen wherever it is nested. Taking a marker that the parser reads otherwise only makes
// the check stricter.
std::string_view withoutContainers(std::string_view line) {
  for (;;) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    line.remove_prefix(i);
    if (line.empty()) return line;
    if (line[0] == '>') {
      line.remove_prefix(1);
      continue;
    }
    std::size_t marker = 0;
    if (line[0] == '-' || line[0] == '+' || line[0] == '*') {
      marker = 1;
    } else {
      while (marker < line.size() && marker < 9 && line[marker] >= '0' && line[marker] <= '9') {
        ++marker;
      }
      if (marker == 0 || marker == line.size() || (line[marker] != '.' && line[marker] != ')')) {
        return line;
      }
      ++marker;
    }
    if (marker < line.size() && !isBlank(line[marker])) return line;
    line.remove_prefix(marker);
  }
}

// "|---|:-:|": only pipes, dashes, colons and blanks, with at least one pipe and one dash.
bool delimiterRow(std::string_view line) {
  bool pipe = false, dash = false;
  for (char c : line) {
    if (c == '|') {
      pipe = true;
    } else if (c == '-') {
      dash = true;
    } else if (c != ':' && !isBlank(c)) {
      return false;
    }
  }
  return pipe && dash;
}

// The cells of a row as the parser splits it: at every pipe not escaped with a backslash (pipes
// in code spans split it too), a pipe at either end opening or closing the row.
std::size_t cells(std::string_view line) {
  line = trimmed(line);
  if (line.empty()) return 0;
  std::size_t pipes = 0;
  bool closing = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|') {
      ++pipes;
      closing = i + 1 == line.size();
    }
  }
  std::size_t n = pipes + 1;
  if (line.front() == '|') --n;
  if (closing && line.size() > 1) --n;
  return n;
}

// Lines ended by "\n", "\r\n" or "\r", as the parser counts them.
std::size_t lineCount(std::string_view md) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < md.size(); ++i) {
    if (md[i] == '\n' || (md[i] == '\r' && (i + 1 == md.size() || md[i + 1] != '\n'))) ++n;
  }
  if (!md.empty() && md.back() != '\n' && md.back() != '\r') ++n;
  return n;
}

std::string refusal(const std::string& why) {
  logging::ERROR->Printf("Markdown not rendered: %s", why);
  return "<p><strong>Markdown not rendered: " + why + ".</strong></p>\n";
}

std::string atLine(std::size_t line) { return " (line " + std::to_string(line) + ")"; }

}  // namespace

std::string refuseShape(std::string_view md, int extensions, const MarkdownLimits& limits) {
  if (over(md.size(), limits.maxBytes)) {
    return refusal("a text of more than " + std::to_string(limits.maxBytes) + " bytes");
  }
  if (limits.maxLines != 0 && md.size() > limits.maxLines && over(lineCount(md), limits.maxLines)) {
    return refusal("a text of more than " + std::to_string(limits.maxLines) + " lines");
  }
  if (!(extensions & EXTENSION_TABLES)) return {};

  auto tooWide = [&](std::size_t line) {
    return refusal("a table row of more than " + std::to_string(limits.maxTableCells) + " cells" +
                   atLine(line));
  };
  // A table runs from its delimiter row to the next blank line (rows are checked until then, even
  // where another block ends the table earlier). The parser takes the paragraph above a
  // delimiter row as the header: the paragraph is read again, and kept when the cells of its
  // last line and of the delimiter row differ, so that the next such row reads it once more.
  bool inTable = false;
  std::size_t previousCells = 0, paragraphCells = 0, paragraphBytes = 0, reread = 0;
  std::size_t number = 0, widestLine = 0;
  for (std::size_t start = 0; start < md.size();) {
    std::size_t end = md.find_first_of("\r\n", start);
    if (end == md.npos) end = md.size();
    std::string_view raw = md.substr(start, end - start);
    start = end + (md.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    ++number;
    std::string_view line = withoutContainers(raw);
    if (trimmed(line).empty()) {
      inTable = false;
      previousCells = paragraphCells = paragraphBytes = 0;
      continue;
    }
    const std::size_t n = cells(line);
    if (delimiterRow(line)) {
      reread += paragraphBytes;
      if (over(reread, limits.maxTableHeaderBytes)) {
        return refusal("table delimiter rows that make the parser re-read more than " +
                       std::to_string(limits.maxTableHeaderBytes) + " bytes of paragraphs" +
                       atLine(number));
      }
      if (over(n, limits.maxTableCells)) return tooWide(number);
      if (!inTable && over(paragraphCells, limits.maxTableCells)) return tooWide(widestLine);
      if (previousCells == n) {
        inTable = true;
        paragraphBytes = paragraphCells = 0;
        previousCells = n;
        continue;
      }
    } else if (inTable && over(n, limits.maxTableCells)) {
      return tooWide(number);
    }
    paragraphBytes += raw.size() + 1;
    if (n > paragraphCells) {
      paragraphCells = n;
      widestLine = number;
    }
    previousCells = n;
  }
  return {};
}

}  // namespace detail

}  // namespace folio::helpers
