#include "tools/render/diagnose.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace folio::render {

namespace {

// What stands before a place that messages cite: an error's own place, and the action that
// called a partial in the ERROR lines of a partial that failed or is missing.
constexpr std::string_view kTemplatePrefix = "template: ";
constexpr std::string_view kCallerPrefix = "(called from ";
// Longer lines are shown as a window of about this many bytes around the column.
constexpr size_t kWindow = 120;

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Reads a decimal number at s[i...]; false when there is none (or it is absurdly long).
bool readNumber(std::string_view s, size_t& i, uint32_t& out) {
  size_t start = i;
  uint64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 10) {
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
    ++i;
  }
  if (i == start || v > UINT32_MAX) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// The line `line` (from 1) of `text`, without its line end; nullopt when there is no such line.
std::optional<std::string_view> lineOf(std::string_view text, uint32_t line) {
  if (line == 0) return std::nullopt;
  size_t start = 0;
  for (uint32_t l = 1; l < line; ++l) {
    start = text.find('\n', start);
    if (start == std::string_view::npos) return std::nullopt;
    ++start;
  }
  size_t end = text.find('\n', start);
  std::string_view src = text.substr(start, end == std::string_view::npos ? end : end - start);
  if (!src.empty() && src.back() == '\r') src.remove_suffix(1);
  return src;
}

}  // namespace

void Sources::Add(std::string name, std::string path, std::string text) {
  sources_.push_back({std::move(name), std::move(path), std::move(text)});
}

std::optional<Sources::Cited> Sources::cite(std::string_view m) const {
  for (std::string_view prefix : {kTemplatePrefix, kCallerPrefix}) {
    for (size_t at = m.find(prefix); at != std::string_view::npos; at = m.find(prefix, at + 1)) {
      if (std::optional<Cited> c = citeAt(m, at, prefix.size())) return c;
    }
  }
  return std::nullopt;
}

// The place cited right after m[at, at + skip), when it is "NAME:LINE:COLUMN" of a known template.
std::optional<Sources::Cited> Sources::citeAt(std::string_view m, size_t at, size_t skip) const {
  std::string_view rest = m.substr(at + skip);
  // The longest known name that the message cites, so that "a" does not take "a:b"'s errors.
  const Source* src = nullptr;
  for (const Source& s : sources_) {
    if (rest.size() > s.name.size() && rest.substr(0, s.name.size()) == s.name &&
        rest[s.name.size()] == ':' && (!src || s.name.size() > src->name.size())) {
      src = &s;
    }
  }
  if (!src) return std::nullopt;
  size_t i = src->name.size() + 1;
  Cited c{src, 0, 0, at, 0};
  if (!readNumber(rest, i, c.line) || i >= rest.size() || rest[i] != ':') return std::nullopt;
  ++i;
  // Engine messages count columns from 1; a place without one is not cited.
  if (!readNumber(rest, i, c.col) || c.col == 0) return std::nullopt;
  if (i < rest.size() && rest[i] == ':') ++i;
  if (i < rest.size() && rest[i] == ' ') ++i;
  c.end = at + skip + i;
  return c;
}

std::string Sources::Report(const value::Error& err) const {
  std::string_view m = err.message();
  std::optional<Cited> c = cite(m);
  if (!c || c->begin != 0) return std::string(m) + "\n";
  std::string out = c->src->path + ":" + std::to_string(c->line) + ":" + std::to_string(c->col) +
                    ": " + std::string(m.substr(c->end)) + "\n";
  return out + ShowLine(c->src->text, c->line, c->col - 1);
}

std::string Sources::Excerpt(std::string_view line) const {
  std::optional<Cited> c = cite(line);
  return c ? ShowLine(c->src->text, c->line, c->col - 1) : std::string();
}

std::string ShowLine(std::string_view text, uint32_t line, uint32_t col) {
  std::optional<std::string_view> found = lineOf(text, line);
  if (!found) return {};
  std::string_view src = *found;
  size_t at = std::min<size_t>(col, src.size());

  // A window around the column, cut at character boundaries.
  size_t from = 0, to = src.size();
  if (src.size() > kWindow) {
    from = at > kWindow / 2 ? at - kWindow / 2 : 0;
    to = std::min(src.size(), from + kWindow);
    while (from > 0 && isContinuation(src[from])) --from;
    while (to < src.size() && isContinuation(src[to])) ++to;
  }
  std::string_view lead = from > 0 ? "..." : "";
  std::string number = std::to_string(line);
  std::string gutter(number.size(), ' ');

  std::string out =
      " " + number + " | " + std::string(lead) + std::string(src.substr(from, to - from));
  if (to < src.size()) out += "...";
  out += "\n " + gutter + " | " + std::string(lead.size(), ' ');
  // Tabs stay tabs, so that the caret lands under the column whatever the tab width.
  for (size_t k = from; k < at; ++k) {
    char c = src[k];
    if (c == '\t') {
      out += '\t';
    } else if (!isContinuation(c)) {
      out += ' ';
    }
  }
  out += "^\n";
  return out;
}

}  // namespace folio::render
