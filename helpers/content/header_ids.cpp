/*
 * Gives the headings of a parsed Markdown tree their ids, and holds the letter-or-digit tests for
 * the two ends of a text. assignHeaderIds gathers the headings in document order, takes explicit
 * ids off their text in one pass, then generates ids for the rest from their visible text. Results
 * are matched to headings by position alone, so a caller must meet the headings in the same order.
 */
#include "helpers/content/detail/header_ids.h"

#include <utf8proc.h>

#include <unordered_map>
#include <unordered_set>

#include "helpers/content/content.h"
#include "text/case.h"
#include "text/utf8.h"

namespace folio::helpers::detail {

namespace {

// The range tests lean on the order of utf8proc's categories: the letter kinds stand together,
// then the marks, then the number kinds. A combining accent is therefore no word character.
bool isWordChar(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  }
  utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return (c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO) ||
         (c >= UTF8PROC_CATEGORY_ND && c <= UTF8PROC_CATEGORY_NO);
}

std::string_view literalOf(cmark_node* n) {
  const char* s = cmark_node_get_literal(n);
  return s ? std::string_view(s) : std::string_view();
}

// Headings anywhere in the block structure, without recursion: nesting may be deep.
std::vector<cmark_node*> headings(cmark_node* document) {
  std::vector<cmark_node*> out, stack{document};
  while (!stack.empty()) {
    cmark_node* n = stack.back();
    stack.pop_back();
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_HEADING: out.push_back(n); break;
      case CMARK_NODE_DOCUMENT:
      case CMARK_NODE_BLOCK_QUOTE:
      case CMARK_NODE_LIST:
      case CMARK_NODE_ITEM:
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        // Children pushed last first, so they come off in document order.
        for (cmark_node* c = cmark_node_last_child(n); c; c = cmark_node_previous(c)) {
          stack.push_back(c);
        }
        break;
      default: break;
    }
  }
  return out;
}

// "Title {#id}": the id, taken off the heading's last text.
std::string takeExplicitId(cmark_node* heading) {
  cmark_node* last = cmark_node_last_child(heading);
  if (!last || cmark_node_get_type(last) != CMARK_NODE_TEXT) return {};
  std::string_view text = literalOf(last);
  std::size_t end = text.find_last_not_of(" \t");
  if (end == std::string_view::npos || text[end] != '}') return {};
  // Traced on "Title {#top}": open is 6 and end is 11, so the id is the 3 bytes from 8, "top", and
  // the text kept is "Title".
  std::size_t open = text.rfind("{#", end);
  if (open == std::string_view::npos) return {};
  std::string_view id = text.substr(open + 2, end - open - 2);
  if (id.empty() || id.find_first_of(" \t{}") != std::string_view::npos) return {};
  // The id is copied before cmark_node_set_literal, since text only views the node's own string,
  // which that call replaces.
  std::string result(id);
  std::size_t keep = text.find_last_not_of(" \t", open == 0 ? 0 : open - 1);
  std::string rest(open == 0 || keep == std::string_view::npos ? std::string_view()
                                                               : text.substr(0, keep + 1));
  cmark_node_set_literal(last, rest.c_str());
  return result;
}

std::string headingText(cmark_node* heading) {
  std::string text;
  cmark_iter* it = cmark_iter_new(heading);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    // Emphasis and links add only the text inside them, which arrives as enter events of its own;
    // raw HTML adds nothing.
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* n = cmark_iter_get_node(it);
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE: text += literalOf(n); break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK: text += ' '; break;
      default: break;
    }
  }
  cmark_iter_free(it);
  return text;
}

}  // namespace

bool endsWithWordChar(std::string_view s) {
  if (s.empty()) return false;
  std::size_t start = s.size() - 1;
  // Steps back over at most three continuation bytes, as a UTF-8 character has no more than four
  // bytes.
  while (start > 0 && s.size() - start < 4 &&
         (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  auto d = text::DecodeUtf8(s, start);
  return d.ok && start + d.len == s.size() && isWordChar(d.cp);
}

bool startsWithWordChar(std::string_view s) {
  if (s.empty()) return false;
  auto d = text::DecodeUtf8(s, 0);
  return d.ok && isWordChar(d.cp);
}

std::string anchorName(std::string_view text) {
  std::string out;
  bool dash = false;
  for (std::size_t i = 0; i < text.size();) {
    auto d = text::DecodeUtf8(text, i);
    i += d.len;
    if (d.ok && isWordChar(d.cp)) {
      // The dash is written only once another word follows, so separators at either end leave
      // none: "Go & C 11!" gives "go-c-11".
      if (dash && !out.empty()) out += '-';
      dash = false;
      text::AppendUtf8(out, text::ToLower(d.cp));
    } else {
      dash = true;
    }
  }
  if (out.empty()) out = "section";
  return out;
}

std::vector<std::string> assignHeaderIds(cmark_node* document, int extensions,
                                         std::string_view prefix, std::string_view suffix) {
  const bool explicitIds = extensions & EXTENSION_HEADER_IDS;
  const bool autoIds = extensions & EXTENSION_AUTO_HEADER_IDS;
  if (!explicitIds && !autoIds) return {};
  std::vector<cmark_node*> hs = headings(document);
  std::vector<std::string> ids(hs.size());
  std::unordered_set<std::string> used;
  // Explicit ids are collected for the whole document first, so a generated id also avoids one
  // written further down. Two equal explicit ids both stay as written.
  if (explicitIds) {
    for (std::size_t i = 0; i < hs.size(); ++i) {
      ids[i] = takeExplicitId(hs[i]);
      if (!ids[i].empty()) used.insert(ids[i]);
    }
  }
  std::vector<bool> given(hs.size());
  for (std::size_t i = 0; i < hs.size(); ++i) given[i] = !ids[i].empty();
  if (autoIds) {
    // Remembers the last suffix tried for a base, so repeated titles do not count from 1 again.
    // Three headings "Setup" get "setup", "setup-1" and "setup-2".
    std::unordered_map<std::string, int> nextSuffix;
    for (std::size_t i = 0; i < hs.size(); ++i) {
      if (given[i]) continue;
      std::string base = anchorName(headingText(hs[i]));
      std::string id = base;
      if (used.count(id)) {
        int& k = nextSuffix[base];
        do {
          id = base + "-" + std::to_string(++k);
        } while (used.count(id));
      }
      used.insert(id);
      ids[i] = std::move(id);
    }
  }
  // Framing comes last because the set of used ids holds them bare.
  for (std::string& id : ids) {
    if (!id.empty()) id = std::string(prefix) + id + std::string(suffix);
  }
  return ids;
}

}  // namespace folio::helpers::detail
