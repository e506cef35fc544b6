#include <array>

#include "engine/escape/detail/text.h"
#include "text/char_ref.h"

namespace folio::engine::escape::detail {

namespace {

struct Named {
  std::string_view name;
  char value;
};

// Named references for ASCII punctuation and blanks (the rest cannot change how a value is read).
constexpr std::array<Named, 45> kNamed{{
    {"Tab", '\t'},         {"NewLine", '\n'},
    {"excl", '!'},         {"quot", '"'},
    {"QUOT", '"'},         {"num", '#'},
    {"dollar", '$'},       {"percnt", '%'},
    {"amp", '&'},          {"AMP", '&'},
    {"apos", '\''},        {"lpar", '('},
    {"rpar", ')'},         {"ast", '*'},
    {"midast", '*'},       {"plus", '+'},
    {"comma", ','},        {"period", '.'},
    {"sol", '/'},          {"colon", ':'},
    {"semi", ';'},         {"lt", '<'},
    {"LT", '<'},           {"equals", '='},
    {"gt", '>'},           {"GT", '>'},
    {"quest", '?'},        {"commat", '@'},
    {"lsqb", '['},         {"lbrack", '['},
    {"bsol", '\\'},        {"rsqb", ']'},
    {"rbrack", ']'},       {"Hat", '^'},
    {"lowbar", '_'},       {"UnderBar", '_'},
    {"grave", '`'},        {"DiacriticalGrave", '`'},
    {"lcub", '{'},         {"lbrace", '{'},
    {"verbar", '|'},       {"vert", '|'},
    {"VerticalLine", '|'}, {"rcub", '}'},
    {"rbrace", '}'},
}};

// References the HTML tokenizer also honours without the ";".
bool isLegacy(std::string_view name) {
  return name == "amp" || name == "AMP" || name == "lt" || name == "LT" || name == "gt" ||
         name == "GT" || name == "quot" || name == "QUOT";
}

// Decodes the reference starting at s[i] == '&' into out; returns the bytes consumed, 0 if none.
std::size_t decodeOne(std::string_view s, std::size_t i, std::string& out) {
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == '#') {
    // The C1 controls stay as they are: none of them, nor what they stand for, is ASCII.
    text::NumericRef ref = text::ReadNumericRef(s, i, false);
    if (ref.len) AppendUtf8(out, ref.cp);
    return ref.len;
  }
  while (j < s.size() && isAsciiAlnum(s[j])) ++j;
  const std::string_view name = s.substr(i + 1, j - i - 1);
  if (name.empty()) return 0;
  const bool semi = j < s.size() && s[j] == ';';
  if (!semi) {
    // Without ";" only the legacy names count, and not before "=" or an alphanumeric.
    if (!isLegacy(name) || (j < s.size() && (s[j] == '=' || isAsciiAlnum(s[j])))) return 0;
  }
  for (const Named& n : kNamed) {
    if (n.name == name) {
      out += n.value;
      return j - i + (semi ? 1 : 0);
    }
  }
  return 0;
}

}  // namespace

std::string decodeEntities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    const std::size_t used = decodeOne(s, amp, out);
    if (used == 0) {
      out += '&';
      i = amp + 1;
    } else {
      i = amp + used;
    }
  }
  return out;
}

}  // namespace folio::engine::escape::detail
