/*
 * Adds the source line and a caret to an error message that holds a file:line:column position.
 * Positions are tried from left to right, and the first one that can be read under the source
 * folder is shown. If none can, the message comes back unchanged.
 */
#include "serve/detail/caret.h"

#include <fstream>
#include <regex>

namespace folio::serve::detail {

namespace {

constexpr size_t kShown = 240;  // bytes of a long line shown around the column

}  // namespace

std::string WithSourceLine(const std::string& message, const std::string& source) {
  if (message.find("\n") != std::string::npos && message.find('^') != std::string::npos) {
    return message;
  }
  // Nine digits at most keep std::stol in range, even where long has 32 bits.
  static const std::regex kPosition(R"(([A-Za-z0-9_][^\s:]*):([0-9]{1,9}):([0-9]{1,9}))");
  for (std::sregex_iterator it(message.begin(), message.end(), kPosition), end; it != end; ++it) {
    std::string file = (*it)[1];
    // A name with ".." could climb out of the source folder.
    if (file.find("..") != std::string::npos) continue;
    long line = std::stol((*it)[2]), col = std::stol((*it)[3]);
    std::ifstream in(source + "/" + file, std::ios::binary);
    if (!in || line < 1 || col < 1) continue;
    std::string text;
    for (long i = 0; i < line && std::getline(in, text); ++i) {
    }
    if (!in && !in.eof()) continue;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Column 301 of a 400-byte line gives at = 300 and from = 180: the text starts at byte 180 and
    // the caret gets 120 characters of padding.
    size_t at = std::min(static_cast<size_t>(col - 1), text.size());
    size_t from = at > kShown / 2 ? at - kShown / 2 : 0;
    std::string shown = text.substr(from, kShown);
    std::string pad;
    // Tabs are copied into the padding so that the caret lines up at any tab width.
    for (size_t i = from; i < at; ++i) pad += text[i] == '\t' ? '\t' : ' ';
    return message + "\n    " + shown + "\n    " + pad + "^";
  }
  return message;
}

}  // namespace folio::serve::detail
