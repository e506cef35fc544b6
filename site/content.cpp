/*
 * Turns a page's body into rendered content, then derives a word count, table of contents and
 * summary from it. RenderContent drives the steps: it renders the body first, reduces the result
 * to plain text for counting and for the fallback summary, and scans the rendered HTML for
 * headings. The body is emptied only after the summary is chosen, because a summary cut at a
 * divider is rendered from the body again. PlainText also supplies the heading labels, so text it
 * returns is unescaped and has to be escaped before going back into HTML.
 */
#include "helpers/content/content.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/builtins.h"
#include "site/detail/content.h"
#include "site/detail/paths.h"

namespace folio::site::detail {

namespace {

std::string RenderMarkup(std::string_view text, const std::string& format) {
  // HTML input is copied through unchanged; every other format goes to the renderer.
  if (format == "html") return std::string(text);
  helpers::RenderingContext ctx;
  ctx.Content = std::string(text);
  ctx.PageFmt = format;
  ctx.ConfigFlags = std::map<std::string, bool>{{"plainIdAnchors", true}};
  return helpers::RenderBytes(ctx);
}

bool IsBlockTag(std::string_view name) {
  static constexpr std::string_view kBlocks[] = {
      "p",      "div",        "br",  "hr",     "li",    "ul",         "ol",      "dl",
      "dt",     "dd",         "h1",  "h2",     "h3",    "h4",         "h5",      "h6",
      "pre",    "table",      "tr",  "td",     "th",    "blockquote", "section", "article",
      "figure", "figcaption", "nav", "header", "footer"};
  for (std::string_view b : kBlocks) {
    // The size test comes first because std::equal reads as many characters of name as the entry
    // has. Only name is lowercased, so entries in the table must be lowercase.
    if (name.size() == b.size() && std::equal(b.begin(), b.end(), name.begin(), [](char x, char y) {
          return x == std::tolower(static_cast<unsigned char>(y));
        })) {
      return true;
    }
  }
  return false;
}

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f'; }

// The first `n` words of `text` and whether there were more.
std::pair<std::string, bool> FirstWords(std::string_view text, int n) {
  std::string out;
  size_t i = 0;
  int words = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i == text.size()) break;
    // Tested only once another word is known to start, so trailing blanks do not count as more:
    // with n = 2, "a b " gives false and "a b c" gives true.
    if (words == n) return {out, true};
    size_t start = i;
    while (i < text.size() && !IsSpace(text[i])) ++i;
    if (!out.empty()) out += ' ';
    out.append(text.substr(start, i - start));
    ++words;
  }
  return {out, false};
}

int64_t CountWords(std::string_view text) {
  int64_t n = 0;
  bool in = false;
  for (char c : text) {
    bool space = IsSpace(c);
    // A word is counted at its first character, where a blank or the start of the text precedes
    // it.
    if (!space && !in) ++n;
    in = !space;
  }
  return n;
}

// Headings with an id: <hN id="ID">TEXT</hN>, nested by level into lists.
std::string TableOfContents(std::string_view html) {
  struct Heading {
    int level;
    std::string id, text;
  };
  std::vector<Heading> hs;
  size_t pos = 0;
  while ((pos = html.find("<h", pos)) != std::string_view::npos) {
    // "<h" also begins tags such as <hr> and <header>; only a digit from 1 to 6 after it makes a
    // heading.
    if (pos + 3 >= html.size() || html[pos + 2] < '1' || html[pos + 2] > '6') {
      pos += 2;
      continue;
    }
    int level = html[pos + 2] - '0';
    size_t tagEnd = html.find('>', pos);
    if (tagEnd == std::string_view::npos) break;
    std::string_view tag = html.substr(pos, tagEnd - pos);
    std::string close = "</h" + std::to_string(level) + ">";
    size_t end = html.find(close, tagEnd);
    if (end == std::string_view::npos) break;
    size_t idAt = tag.find(" id=\"");
    if (idAt != std::string_view::npos) {
      size_t idEnd = tag.find('"', idAt + 5);
      if (idEnd != std::string_view::npos) {
        // The 5 is the length of ' id="'. In '<h2 id="a"' idAt is 3 and idEnd is 9, so the id is
        // the one character at 8. Headings without an id are left out of the list.
        hs.push_back({level, std::string(tag.substr(idAt + 5, idEnd - idAt - 5)),
                      PlainText(html.substr(tagEnd + 1, end - tagEnd - 1))});
      }
    }
    pos = end + close.size();
  }
  if (hs.empty()) return "";
  // The shallowest level found becomes the outer list, so a page that starts at h2 gets no empty
  // level above it.
  int top = 6;
  for (const Heading& h : hs) top = std::min(top, h.level);
  std::string out = "<nav id=\"TableOfContents\">\n<ul>\n";
  int depth = 0;  // lists open below the top one
  // True while the last <li> written still lacks its </li>, so that a deeper list can be nested
  // inside it.
  bool openItem = false;
  for (const Heading& h : hs) {
    int want = h.level - top;
    while (depth < want) {
      // A skipped level needs an item of its own to hold the inner list. For h2 then h4, the first
      // step nests in the h2 item and the second writes a bare <li>.
      out += openItem ? "\n<ul>\n" : "<li>\n<ul>\n";
      ++depth;
      openItem = false;
    }
    while (depth > want) {
      out += openItem ? "</li>\n</ul>\n" : "</ul>\n";
      --depth;
      // Closing an inner list leaves the item that contained it open.
      openItem = true;
    }
    if (openItem) out += "</li>\n";
    // The id is the renderer's own, already escaped for an attribute.
    out += "<li><a href=\"#" + h.id + "\">" + engine::HTMLEscapeString(h.text) + "</a>";
    openItem = true;
  }
  while (depth > 0) {
    out += openItem ? "</li>\n</ul>\n" : "</ul>\n";
    --depth;
    openItem = true;
  }
  out += "</li>\n</ul>\n</nav>";
  return out;
}

}  // namespace

std::string PlainText(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  size_t i = 0;
  while (i < html.size()) {
    char c = html[i];
    if (c == '<') {
      // Moves i past the next occurrence of end, or to the end of the input when there is none, so
      // an unterminated construct drops the rest.
      auto skipTo = [&](std::string_view end) {
        size_t e = html.find(end, i);
        i = e == std::string_view::npos ? html.size() : e + end.size();
      };
      std::string_view rest = html.substr(i);
      if (rest.starts_with("<!--")) {
        skipTo("-->");
      } else if (rest.starts_with("<sup class=\"footnote-ref\"")) {
        skipTo("</sup>");  // the note's number is no word of the text
      } else if (rest.starts_with("<div class=\"footnotes\">")) {
        // The notes, last in the content, are not part of its running text.
        i = html.size();
      } else if (rest.starts_with("<script") || rest.starts_with("<style")) {
        skipTo(rest.starts_with("<script") ? "</script>" : "</style>");
      } else {
        // Steps over the slash of a closing tag, so </p> separates words just as <p> does.
        size_t nameAt = i + 1 + (i + 1 < html.size() && html[i + 1] == '/');
        size_t nameEnd = nameAt;
        while (nameEnd < html.size() && std::isalnum(static_cast<unsigned char>(html[nameEnd]))) {
          ++nameEnd;
        }
        bool block = IsBlockTag(html.substr(nameAt, nameEnd - nameAt));
        skipTo(">");
        // Block boundaries separate words; inline tags do not ("<em>a</em>." is one word).
        if (block && !out.empty() && !IsSpace(out.back())) out += '\n';
      }
      continue;
    }
    if (c == '&') {
      static constexpr std::pair<std::string_view, std::string_view> kRefs[] = {
          {"&amp;", "&"},        {"&lt;", "<"},         {"&gt;", ">"},
          {"&quot;", "\""},      {"&#34;", "\""},       {"&#39;", "'"},
          {"&nbsp;", " "},       {"&rsquo;", "\u2019"}, {"&lsquo;", "\u2018"},
          {"&rdquo;", "\u201d"}, {"&ldquo;", "\u201c"}, {"&ndash;", "\u2013"},
          {"&mdash;", "\u2014"}, {"&hellip;", "\u2026"}};
      bool done = false;
      for (auto [ref, text] : kRefs) {
        if (html.substr(i).starts_with(ref)) {
          out += text;
          // Skipping the whole reference decodes it once: "&amp;lt;" becomes "&lt;", not "<".
          i += ref.size();
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    out += c;
    ++i;
  }
  // Trim and fold runs of blanks left by removed tags.
  std::string folded;
  folded.reserve(out.size());
  for (char ch : out) {
    if (IsSpace(ch)) {
      if (!folded.empty() && folded.back() != ' ' && folded.back() != '\n') {
        folded += ch == '\n' ? '\n' : ' ';
      } else if (ch == '\n' && !folded.empty() && folded.back() == ' ') {
        // A line break wins over a space in the same run, so "a \n b" folds to "a", a newline and
        // "b".
        folded.back() = '\n';
      }
    } else {
      folded += ch;
    }
  }
  while (!folded.empty() && IsSpace(folded.back())) folded.pop_back();
  return folded;
}

// Consumes page.body, so it can run only once per page. A summary from the front matter takes
// precedence over a divider, and a divider over the first words of the text.
void RenderContent(Page& page) {
  page.content = RenderMarkup(page.body, page.format);
  // Not kept: few templates read it, and at 100,000 pages it would be a tenth of the memory.
  std::string plain = PlainText(page.content);
  page.wordCount = CountWords(plain);
  page.toc = TableOfContents(page.content);
  size_t divider = page.body.find(helpers::SummaryDivider);
  if (!page.frontSummary.empty()) {
    page.summary = "<p>" + engine::HTMLEscapeString(page.frontSummary) + "</p>";
    page.truncated = true;
  } else if (divider != std::string::npos) {
    page.summary = RenderMarkup(std::string_view(page.body).substr(0, divider), page.format);
    page.truncated = true;
  } else {
    auto [words, more] = FirstWords(plain, kSummaryWords);
    // A paragraph, as the text before a divider renders: templates treat both alike.
    page.summary = words.empty() ? "" : "<p>" + engine::HTMLEscapeString(words) + "</p>";
    // Exactly kSummaryWords words leave this false; one more makes it true.
    page.truncated = more;
  }
  page.body.clear();
  // clear() alone keeps the string's capacity; this asks for the memory back.
  page.body.shrink_to_fit();
  // Kept to the end of the build: the room left over from growing them while rendering would
  // be a third of their memory.
  page.content.shrink_to_fit();
  page.summary.shrink_to_fit();
  page.toc.shrink_to_fit();
}

}  // namespace folio::site::detail
