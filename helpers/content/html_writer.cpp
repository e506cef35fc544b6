/*
 * Turns a cmark-gfm tree into HTML in one flat walk over its enter and exit events, appending to
 * the caller's string. Header ids are settled first; then node() receives the events one by one
 * and passes tables, images, paragraphs and footnotes to their own methods. What must survive
 * between events lives in the writer's fields: the next heading, the current note, the open
 * images, the table's columns, and the last character seen by the text writer for choosing quotes.
 * These counters are not reset, so a writer serves one document.
 */
#include "helpers/content/detail/html_writer.h"

#include <cmark-gfm-core-extensions.h>

#include <charconv>
#include <vector>

#include "engine/escape/escapers.h"
#include "helpers/content/detail/header_ids.h"
#include "helpers/content/detail/smart.h"

// Node types of the table and strikethrough extensions: exported, but declared by no header.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace folio::helpers::detail {

namespace {

constexpr std::string_view kDefaultReturnLink = "<sup>[return]</sup>";

std::string_view literalOf(cmark_node* n) {
  const char* s = cmark_node_get_literal(n);
  return s ? std::string_view(s) : std::string_view();
}

// Keeps references to the parameters and the output string, so both must outlive it. The text
// writer in turn refers to smartOptions_ of this same object, so a copied writer would still read
// the options of the one it was copied from.
class HtmlWriter {
 public:
  HtmlWriter(int flags, int extensions, const HtmlRendererParameters& params, std::string& out)
      : flags_(flags),
        extensions_(extensions),
        params_(params),
        out_(out),
        smartOptions_{(flags & HTML_USE_SMARTYPANTS) != 0,
                      (flags & HTML_SMARTYPANTS_FRACTIONS) != 0,
                      (flags & HTML_SMARTYPANTS_LATEX_DASHES) != 0,
                      (flags & HTML_SMARTYPANTS_ANGLED_QUOTES) != 0},
        text_(smartOptions_, out),
        voidEnd_((flags & HTML_USE_XHTML) ? " />" : ">") {}

  void write(cmark_node* doc) {
    // Must come before the walk: it takes "{#id}" off the heading texts, which would otherwise be
    // written out as part of the title.
    headingIds_ = assignHeaderIds(doc, extensions_, params_.HeaderIDPrefix, params_.HeaderIDSuffix);
    cmark_iter* it = cmark_iter_new(doc);
    cmark_event_type ev;
    while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
      node(cmark_iter_get_node(it), ev == CMARK_EVENT_ENTER);
    }
    cmark_iter_free(it);
  }

 private:
  // A line break before a block unless the output is at the start of a line.
  void cr() {
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
  }
  void attr(std::string_view s) { engine::escape::htmlEscape(s, out_); }
  void url(std::string_view u) {
    // Declared outside the branch because u may end up viewing it. With the prefix "/docs",
    // "/a.png" becomes "/docs/a.png", while "a.png" and "#top" stay as they are.
    std::string full;
    if (!params_.AbsolutePrefix.empty() && u.starts_with('/')) {
      full = params_.AbsolutePrefix;
      full += u;
      u = full;
    }
    attr(engine::escape::urlNormalize(u));
  }
  // Both the id attributes and the links to them are built here, so the two sides agree. Kind
  // "fnref:", prefix "p-" and number 3 give "fnref:p-3".
  std::string footnoteId(std::string_view kind, int number) const {
    std::string id(kind);
    id += params_.FootnoteAnchorPrefix;
    id += std::to_string(number);
    return id;
  }

  static bool tightParagraph(cmark_node* n) {
    // A paragraph directly in an item of a tight list is written without its p element; the list
    // is the paragraph's grandparent, the item its parent.
    cmark_node* parent = cmark_node_parent(n);
    cmark_node* grand = parent ? cmark_node_parent(parent) : nullptr;
    return grand && cmark_node_get_type(grand) == CMARK_NODE_LIST &&
           cmark_node_get_list_tight(grand);
  }

  void node(cmark_node* n, bool entering) {
    const cmark_node_type type = cmark_node_get_type(n);
    // Inside an image the alt attribute is still open, so no element may be written. Image nodes
    // go on to the switch even then, because image() has to count their nesting.
    if (altDepth_ > 0 && type != CMARK_NODE_IMAGE) {
      altText(n, type, entering);
      return;
    }
    // The extension node types are variables, not constants, so they cannot be case labels and are
    // compared before the switch.
    if (type == CMARK_NODE_TABLE || type == CMARK_NODE_TABLE_ROW || type == CMARK_NODE_TABLE_CELL) {
      table(n, type, entering);
      return;
    }
    if (type == CMARK_NODE_STRIKETHROUGH) {
      out_ += entering ? "<del>" : "</del>";
      return;
    }
    switch (type) {
      case CMARK_NODE_DOCUMENT: break;
      case CMARK_NODE_BLOCK_QUOTE:
        cr();
        out_ += entering ? "<blockquote>\n" : "</blockquote>\n";
        break;
      case CMARK_NODE_LIST: {
        const bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
        cr();
        if (!entering) {
          out_ += ordered ? "</ol>\n" : "</ul>\n";
        } else if (!ordered) {
          out_ += "<ul>\n";
        } else if (int start = cmark_node_get_list_start(n); start != 1) {
          out_ += "<ol start=\"" + std::to_string(start) + "\">\n";
        } else {
          out_ += "<ol>\n";
        }
        break;
      }
      case CMARK_NODE_ITEM:
        // No line break follows the opening tag, so a tight item's text stands right after it; a
        // loose paragraph adds its own break through cr().
        if (entering) {
          cr();
          out_ += "<li>";
        } else {
          out_ += "</li>\n";
        }
        break;
      case CMARK_NODE_HEADING: {
        const std::string level = std::to_string(cmark_node_get_heading_level(n));
        if (entering) {
          cr();
          out_ += "<h" + level;
          // The bounds test also covers an empty id list, which is what comes back when neither
          // header id extension is on. The index moves on even for a heading without an id, or
          // later headings would get the wrong one.
          if (nextHeading_ < headingIds_.size() && !headingIds_[nextHeading_].empty()) {
            out_ += " id=\"";
            attr(headingIds_[nextHeading_]);
            out_ += '"';
          }
          ++nextHeading_;
          out_ += '>';
          text_.reset();
        } else {
          out_ += "</h" + level + ">\n";
        }
        break;
      }
      case CMARK_NODE_CODE_BLOCK: {
        cr();
        std::string_view info = cmark_node_get_fence_info(n) ? cmark_node_get_fence_info(n) : "";
        // Only the first word of the info string names the language: "go linenos" gives the class
        // "language-go". Without a blank the search returns npos and the whole string is kept.
        info = info.substr(0, info.find_first_of(" \t"));
        out_ += "<pre><code";
        if (!info.empty()) {
          out_ += " class=\"language-";
          attr(info);
          out_ += '"';
        }
        out_ += '>';
        // Code bypasses the text writer, so its quotes and dashes are not turned into smart
        // punctuation.
        escapeHtml(literalOf(n), out_);
        out_ += "</code></pre>\n";
        break;
      }
      case CMARK_NODE_HTML_BLOCK:
        cr();
        out_ += literalOf(n);
        cr();
        break;
      case CMARK_NODE_THEMATIC_BREAK:
        cr();
        out_ += "<hr";
        out_ += voidEnd_;
        out_ += '\n';
        break;
      case CMARK_NODE_PARAGRAPH: paragraph(n, entering); break;
      case CMARK_NODE_FOOTNOTE_DEFINITION: footnoteDefinition(n, entering); break;
      case CMARK_NODE_TEXT: text_.text(literalOf(n)); break;
      case CMARK_NODE_SOFTBREAK:
        out_ += '\n';
        // A break counts as a blank, so a quote at the start of the next line opens.
        text_.reset();
        break;
      case CMARK_NODE_LINEBREAK:
        out_ += "<br";
        out_ += voidEnd_;
        out_ += '\n';
        text_.reset();
        break;
      case CMARK_NODE_CODE: {
        std::string_view code = literalOf(n);
        out_ += "<code>";
        escapeHtml(code, out_);
        out_ += "</code>";
        text_.follow(code);
        break;
      }
      case CMARK_NODE_HTML_INLINE: out_ += literalOf(n); break;
      case CMARK_NODE_EMPH:
      case CMARK_NODE_STRONG: {
        const bool strong = type == CMARK_NODE_STRONG;
        // Asked once on entering and again on leaving. Both answers must agree or an element would
        // be left unbalanced; they do, as the neighbouring texts do not change during the walk.
        // "a*b*c" comes out as it was typed.
        if ((extensions_ & EXTENSION_NO_INTRA_EMPHASIS) && insideWord(n)) {
          // Only "*" can open or close inside a word; it is written back as it stood.
          out_ += strong ? "**" : "*";
          // The next quote is judged as coming after the star, not after the last letter of the
          // text.
          text_.follow("*");
        } else if (entering) {
          out_ += strong ? "<strong>" : "<em>";
        } else {
          out_ += strong ? "</strong>" : "</em>";
        }
        break;
      }
      case CMARK_NODE_LINK:
        if (entering) {
          out_ += "<a href=\"";
          url(cmark_node_get_url(n) ? cmark_node_get_url(n) : "");
          out_ += '"';
          if (const char* title = cmark_node_get_title(n); title && *title) {
            out_ += " title=\"";
            attr(title);
            out_ += '"';
          }
          out_ += '>';
        } else {
          out_ += "</a>";
        }
        break;
      case CMARK_NODE_IMAGE: image(n, entering); break;
      case CMARK_NODE_FOOTNOTE_REFERENCE:
        // Delivered as both enter and exit; written once.
        if (entering) footnoteReference(n);
        break;
      case CMARK_NODE_CUSTOM_BLOCK:
      case CMARK_NODE_CUSTOM_INLINE: {
        const char* s = entering ? cmark_node_get_on_enter(n) : cmark_node_get_on_exit(n);
        if (s) out_ += s;
        break;
      }
      default: break;
    }
  }

  // Whether emphasis touches a letter or digit of the text beside it.
  static bool insideWord(cmark_node* n) {
    // One side is enough: in "un*real* thing" the stars stay. A neighbour that is code or a link
    // does not count, even if letters are what it shows.
    cmark_node* prev = cmark_node_previous(n);
    if (prev && cmark_node_get_type(prev) == CMARK_NODE_TEXT && endsWithWordChar(literalOf(prev))) {
      return true;
    }
    cmark_node* next = cmark_node_next(n);
    return next && cmark_node_get_type(next) == CMARK_NODE_TEXT &&
           startsWithWordChar(literalOf(next));
  }

  void paragraph(cmark_node* n, bool entering) {
    const bool tight = tightParagraph(n);
    if (entering) {
      if (!tight) {
        cr();
        out_ += "<p>";
      }
      text_.reset();
      return;
    }
    cmark_node* parent = cmark_node_parent(n);
    // The return link belongs inside the note's last paragraph, so it is written before the
    // closing tag. footnoteNumber_ still names this note, having been raised when its definition
    // was entered.
    if (parent && cmark_node_get_type(parent) == CMARK_NODE_FOOTNOTE_DEFINITION &&
        !cmark_node_next(n)) {
      returnLink(" ", "");
    }
    if (!tight) out_ += "</p>\n";
  }

  // The link back to the note's first reference, between `before` and `after`.
  void returnLink(std::string_view before, std::string_view after) {
    if (!(flags_ & HTML_FOOTNOTE_RETURN_LINKS)) return;
    out_ += before;
    out_ += "<a class=\"footnote-return\" href=\"#";
    // "fnref:" without a count is the id of the note's first reference, so later references are
    // not linked back to.
    attr(footnoteId("fnref:", footnoteNumber_));
    out_ += "\">";
    // The contents are written as markup, without escaping, just as the default is.
    out_ += params_.FootnoteReturnLinkContents.empty() ? kDefaultReturnLink
                                                       : params_.FootnoteReturnLinkContents;
    out_ += "</a>";
    out_ += after;
  }

  void footnoteDefinition(cmark_node* n, bool entering) {
    if (entering) {
      // The first definition opens the shared container, and the one with no definition after it
      // closes it, so the notes must be consecutive siblings. Their numbers come from counting
      // here, which matches the references only while the parser delivers notes in number order.
      if (footnoteNumber_ == 0) {
        cr();
        out_ += "<div class=\"footnotes\">\n<hr";
        out_ += voidEnd_;
        out_ += "\n<ol>\n";
      }
      ++footnoteNumber_;
      out_ += "<li id=\"";
      attr(footnoteId("fn:", footnoteNumber_));
      out_ += "\">\n";
      return;
    }
    cmark_node* last = cmark_node_last_child(n);
    // A note ending in a list or a code block has no closing paragraph to carry the return link,
    // so it gets a line of its own. In the other case paragraph() has already written it.
    if (!last || cmark_node_get_type(last) != CMARK_NODE_PARAGRAPH) {
      cr();
      returnLink("", "\n");
    }
    cr();
    out_ += "</li>\n";
    cmark_node* next = cmark_node_next(n);
    if (!next || cmark_node_get_type(next) != CMARK_NODE_FOOTNOTE_DEFINITION) {
      out_ += "</ol>\n</div>\n";
    }
  }

  void footnoteReference(cmark_node* n) {
    // The parser numbers references by their note, from 1 up to the number of notes.
    std::string_view literal = literalOf(n);
    int number = 0;
    // If no number can be read, number stays 0. A negative one is also brought to 0, since the
    // value serves as an index next.
    std::from_chars(literal.data(), literal.data() + literal.size(), number);
    if (number < 0) number = 0;
    if (static_cast<std::size_t>(number) >= referenceCounts_.size()) {
      referenceCounts_.resize(static_cast<std::size_t>(number) + 1);
    }
    // The count makes repeated references distinct: with an empty prefix, the first reference to
    // note 2 has the id "fnref:2" and the third "fnref3:2", while both link to "#fn:2".
    const int k = ++referenceCounts_[static_cast<std::size_t>(number)];
    out_ += "<sup class=\"footnote-ref\" id=\"";
    attr(footnoteId(k == 1 ? std::string("fnref:") : "fnref" + std::to_string(k) + ":", number));
    out_ += "\"><a href=\"#";
    attr(footnoteId("fn:", number));
    out_ += "\">";
    out_ += std::to_string(number);
    out_ += "</a></sup>";
    // The next quote is judged as following a closing bracket, not the text before the reference.
    text_.follow("]");
  }

  void image(cmark_node* n, bool entering) {
    if (entering) {
      // Only the outermost image writes a tag; one nested in its description just raises the
      // depth, and its text joins the same alt attribute. The attribute stays open until the
      // matching exit.
      if (altDepth_++ == 0) {
        out_ += "<img src=\"";
        url(cmark_node_get_url(n) ? cmark_node_get_url(n) : "");
        out_ += "\" alt=\"";
      }
      return;
    }
    if (--altDepth_ > 0) return;
    out_ += '"';
    if (const char* title = cmark_node_get_title(n); title && *title) {
      out_ += " title=\"";
      attr(title);
      out_ += '"';
    }
    out_ += voidEnd_;
  }

  // Inside an image only the text is written, as its alt attribute.
  void altText(cmark_node* n, cmark_node_type type, bool entering) {
    // Emphasis and links leave no trace themselves, but the text inside them arrives as events of
    // its own. Raw HTML is dropped, and a line break becomes a space so that words stay apart.
    if (!entering) return;
    if (type == CMARK_NODE_TEXT) {
      text_.text(literalOf(n));
    } else if (type == CMARK_NODE_CODE) {
      escapeHtml(literalOf(n), out_);
    } else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
      out_ += ' ';
    }
  }

  void table(cmark_node* n, cmark_node_type type, bool entering) {
    if (type == CMARK_NODE_TABLE) {
      if (entering) {
        cr();
        out_ += "<table>\n";
        // The pointer belongs to the table node and is read again for the cells, so the tree must
        // stay alive during the walk.
        alignments_ = cmark_gfm_extensions_get_table_alignments(n);
        columns_ = cmark_gfm_extensions_get_table_columns(n);
        tableHasBody_ = false;
      } else {
        if (tableHasBody_) out_ += "</tbody>\n";
        out_ += "</table>\n";
      }
    } else if (type == CMARK_NODE_TABLE_ROW) {
      const bool header = cmark_gfm_extensions_get_table_row_is_header(n);
      if (entering) {
        if (header) {
          out_ += "<thead>\n";
        } else if (!tableHasBody_) {
          // The body opens at the first row that is not a header, so a table with only a header
          // gets no body element at all. The flag tells the table's exit whether there is one to
          // close.
          out_ += "<tbody>\n";
          tableHasBody_ = true;
        }
        out_ += "<tr>\n";
        column_ = 0;
        // Chosen once per row and kept, so a cell's opening and closing tags agree.
        cellTag_ = header ? "th" : "td";
      } else {
        out_ += "</tr>\n";
        if (header) out_ += "</thead>\n";
      }
    } else if (entering) {
      out_ += '<';
      out_ += cellTag_;
      // A cell beyond the known columns, or a table without alignments, yields 0 and so gets no
      // align attribute.
      const char align =
          alignments_ && column_ < columns_ ? static_cast<char>(alignments_[column_]) : 0;
      if (align == 'l') out_ += " align=\"left\"";
      if (align == 'c') out_ += " align=\"center\"";
      if (align == 'r') out_ += " align=\"right\"";
      out_ += '>';
      ++column_;
      text_.reset();
    } else {
      out_ += "</";
      out_ += cellTag_;
      out_ += ">\n";
    }
  }

  const int flags_;
  const int extensions_;
  const HtmlRendererParameters& params_;
  std::string& out_;
  SmartOptions smartOptions_;
  TextWriter text_;
  const char* voidEnd_;

  std::vector<std::string> headingIds_;  // in document order
  std::size_t nextHeading_ = 0;
  int footnoteNumber_ = 0;            // of the note being written
  // Grown on demand to the highest number met; index 0 takes references whose number could not be
  // read.
  std::vector<int> referenceCounts_;  // by note number
  int altDepth_ = 0;                  // images open
  const uint8_t* alignments_ = nullptr;
  uint16_t columns_ = 0, column_ = 0;
  bool tableHasBody_ = false;
  const char* cellTag_ = "td";
};

}  // namespace

// Text already in out is kept, and its last character decides whether the first block starts with
// a line break.
void writeHtml(cmark_node* document, int flags, int extensions,
               const HtmlRendererParameters& params, std::string& out) {
  HtmlWriter(flags, extensions, params, out).write(document);
}

}  // namespace folio::helpers::detail
