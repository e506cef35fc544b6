// Writing Markdown text as HTML: escaped, and with smart punctuation written as character
// references (quotes by context, dashes, ellipses, fractions). Internal to the renderer.
#pragma once

#include <string>
#include <string_view>

namespace folio::helpers::detail {

struct SmartOptions {
  bool smart = false;
  bool fractions = false;     // any n/d as <sup>n</sup>&frasl;<sub>d</sub>; 1/2, 1/4, 3/4 always
  bool latexDashes = false;   // "---" em dash, "--" en dash; otherwise "--" is an em dash
  bool angledQuotes = false;  // double quotes as &laquo; &raquo;
};

// One block's run of text. The last character written is remembered across calls, so a quote
// right after emphasis or code closes, and one after a blank opens.
class TextWriter {
 public:
  TextWriter(const SmartOptions& opt, std::string& out) : opt_(opt), out_(out) {}
  // A new block: the next character follows a boundary.
  void reset() { prev_ = ' '; }
  // Text from the document, escaped and with smart punctuation when enabled.
  void text(std::string_view s);
  // Text written elsewhere (code) that the next quote follows.
  void follow(std::string_view written) {
    if (!written.empty()) prev_ = written.back();
  }

 private:
  void smartText(std::string_view s);
  const SmartOptions& opt_;
  std::string& out_;
  char prev_ = ' ';
};

// & < > " as references.
void escapeHtml(std::string_view s, std::string& out);

}  // namespace folio::helpers::detail
