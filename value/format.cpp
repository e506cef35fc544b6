/*
 * Turns values into text, either by a printf-like format string or in the default form, always
 * appending to a string. The format function splits the format string into literal text and verbs,
 * builds a Spec for each verb and hands it with one operand to Printer, which walks the value
 * recursively and sends the leaf text through pad. Unfit verbs, absent operands and leftovers
 * become markers inside the text, so formatting carries on after them. Entry points without a
 * format string use Printer with a fixed Spec, and AppendDefaultWithin skips it for plain scalars.
 * Size limits apply to the whole output string, including what it held before the call.
 */
#include "value/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "text/utf8.h"

namespace folio::value {

namespace {

// One parsed verb with its flags. A width or precision of -1 means none was given, which differs
// from 0: "%.f" has precision 0 and prints no decimals. The default verb makes a plain Spec{} mean
// %v.
struct Spec {
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  int width = -1;
  int prec = -1;
  char verb = 'v';
};

// Appends text filled up to the width. Left alignment is tested first, so it beats zero fill.
// Zeros go between a sign and the digits: width 6 with "-42" gives a fill of 3 and "-00042", where
// filling in front would give "000-42".
void pad(std::string& out, const Spec& sp, std::string_view text) {
  int n = static_cast<int>(text.size());
  if (sp.width <= n) {
    out.append(text);
    return;
  }
  size_t fill = static_cast<size_t>(sp.width - n);
  if (sp.minus) {
    out.append(text);
    out.append(fill, ' ');
  } else if (sp.zero && !text.empty() && (text[0] == '-' || text[0] == '+')) {
    out.push_back(text[0]);
    out.append(fill, '0');
    out.append(text.substr(1));
  } else {
    out.append(fill, sp.zero ? '0' : ' ');
    out.append(text);
  }
}

using text::AppendUtf8;

// The code point at s[i], or -1 for a byte that does not start a well-formed sequence.
int32_t codePointAt(std::string_view s, size_t i, size_t& size) {
  // The length is stored even when decoding fails, so callers must look at the result before
  // relying on size.
  text::CodePoint c = text::DecodeUtf8(s, i);
  size = c.len;
  return c.ok ? static_cast<int32_t>(c.cp) : -1;
}

// Writes s between two q characters, escaping what would break the literal or not show up in it.
// The quote is a parameter because strings use the double quote and %q of an integer the single
// one; only the quote in use gets a backslash.
void appendQuoted(std::string& out, std::string_view s, char q) {
  static const char* hex = "0123456789abcdef";
  out.push_back(q);
  for (size_t i = 0; i < s.size();) {
    size_t size;
    int32_t cp = codePointAt(s, i, size);
    // A malformed byte is escaped alone and the scan moves on by exactly one byte, so a good
    // sequence right after it is still decoded. A lone 0xFF becomes \xff.
    if (cp < 0) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
      i += 1;
      continue;
    }
    switch (cp) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (cp == q) {
          out.push_back('\\');
          out.push_back(q);
        } else if (cp < 0x20 || cp == 0x7F) {
          out += "\\x";
          out.push_back(hex[cp >> 4]);
          out.push_back(hex[cp & 15]);
        } else if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || (cp >= 0x80 && cp < 0xA0)) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out.append(s.substr(i, size));
        }
    }
    i += size;
  }
  out.push_back(q);
}

// Writes the fewest digits that read back as the same number. The narrowing for 32 bits matters:
// 0.1 held as a float would otherwise print the long tail that its widened double value has. The
// buffer covers the fixed form of extreme doubles, which needs more than 300 characters.
void appendShortest(std::string& out, double f, int bits, std::chars_format fmt) {
  char buf[400];
  std::to_chars_result r = bits == 32
                               ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(f), fmt)
                               : std::to_chars(buf, buf + sizeof buf, f, fmt);
  out.append(buf, r.ptr);
}

// Expects a NaN or an infinity. NaN has to be tested first, since every comparison with it is
// false and it would end up as "-Inf".
void appendSpecial(std::string& out, double f, bool plusForInf) {
  if (std::isnan(f)) {
    out += "NaN";
  } else if (f > 0) {
    out += plusForInf ? "+Inf" : "Inf";
  } else {
    out += "-Inf";
  }
}

// Walks one value at a time and appends its text to a string owned by the caller. The limit, the
// overflow flag and the set of references being expanded are shared by all levels of the
// recursion.
class Printer {
 public:
  static constexpr int kMaxDepth = 100;

  explicit Printer(std::string& out, size_t limit = SIZE_MAX) : out_(out), limit_(limit) {}

  // Whether the text passed the limit, after which nothing more was printed.
  bool over() const { return over_; }

  void arg(const Value& raw, Spec sp) {
    Value v = raw.dynamic();
    // %T comes before the validity check because it also has an answer for an empty value.
    if (sp.verb == 'T') {
      pad(out_, sp, v.valid() ? std::string_view(v.type()->name()) : "<nil>");
      return;
    }
    if (!v.valid()) {
      if (sp.verb == 'v') {
        pad(out_, sp, "<nil>");
      } else {
        badVerb(v, sp);
      }
      return;
    }
    printValue(v, sp, 0);
  }

  // Writes the marker for a verb that does not fit, such as "%!d(string=abc)". The value inside is
  // printed with a plain %v, which every scalar kind accepts, so this cannot lead back here
  // without end.
  void badVerb(const Value& v, const Spec& sp) {
    out_ += "%!";
    out_.push_back(sp.verb);
    out_.push_back('(');
    if (!v.valid()) {
      out_ += "<nil>";
    } else {
      out_ += v.type()->name();
      out_.push_back('=');
      Spec plain;
      printValue(v, plain, 0);
    }
    out_.push_back(')');
  }

  // Calls Error or String for the verbs that print text. Returns true when it printed.
  bool handleMethods(const Value& v, const Spec& sp) {
    // %#v shows the value's structure, so a type's own text must not replace it.
    if (sp.sharp && sp.verb == 'v') return false;
    if (sp.verb != 'v' && sp.verb != 's' && sp.verb != 'q' && sp.verb != 'x' && sp.verb != 'X')
      return false;
    const Type* t = v.type();
    // When a type has both methods, Error wins over String.
    const char* name = t->isError() ? "Error" : t->isStringer() ? "String" : nullptr;
    if (!name) return false;
    BoundMethod m = v.methodByName(name);
    if (!m.found()) return false;
    // A value method reached through a nil reference has no record to read.
    if (v.kind() == Kind::Ptr && v.isNil() && !m.info->pointerOnly) {
      pad(out_, sp, "<nil>");
      return true;
    }
    CallResult r = m.call({});
    // The method's result is treated as an ordinary string, so %q quotes it, %x gives its bytes in
    // hex, and width and precision apply to it.
    fmtString(r.first.asString(), sp);
    return true;
  }

  // Prints a value and everything below it, with depth counting the levels from 0. Once methods is
  // false it stays false for the whole subtree. Both stop conditions are checked on entry, so the
  // text can pass the limit by the piece written last.
  void printValue(const Value& v, const Spec& sp, int depth, bool methods = true) {
    // Shared data (a list holding the same list many times) can stand for far more text than
    // memory holds: stop at the limit rather than after building it all.
    if (out_.size() > limit_) over_ = true;
    if (over_) return;
    // Data that contains itself through maps or lists would print forever.
    if (depth > kMaxDepth) {
      out_ += "...";
      return;
    }
    if (!v.valid()) {
      out_ += depth == 0 ? "<nil>" : (sp.sharp ? "interface {}(nil)" : "<nil>");
      return;
    }
    if (v.kind() == Kind::Interface) {
      if (v.isNil()) {
        if (sp.sharp && sp.verb == 'v') {
          out_ += v.type()->name() + "(nil)";
        } else {
          out_ += "<nil>";
        }
        return;
      }
      // The wrapped value is printed in place of the interface but counts as a level, so nesting
      // through interfaces also reaches the depth bound.
      printValue(v.elem(), sp, depth + 1, methods);
      return;
    }
    // Methods are tried before the switch on kind, so a number type with a String method prints
    // its text under %s instead of ending in badVerb.
    if (methods && handleMethods(v, sp)) return;
    switch (v.kind()) {
      case Kind::Bool:
        if (sp.verb == 'v' || sp.verb == 't') {
          pad(out_, sp, v.asBool() ? "true" : "false");
        } else {
          badVerb(v, sp);
        }
        return;
      case Kind::Int:
      case Kind::Int8:
      case Kind::Int16:
      case Kind::Int32:
      case Kind::Int64:
        // The sign travels separately from the bits, and fmtInteger turns the bits of a negative
        // number back into its magnitude.
        fmtInteger(static_cast<uint64_t>(v.asInt()), v.asInt() < 0, v, sp, false);
        return;
      case Kind::Uint:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64: fmtInteger(v.asUint(), false, v, sp, true); return;
      case Kind::Float32:
      case Kind::Float64: fmtFloat(v.asFloat(), v.kind() == Kind::Float32 ? 32 : 64, v, sp); return;
      case Kind::String:
        if (sp.sharp && sp.verb == 'v') {
          std::string q;
          appendQuoted(q, v.asString(), '"');
          pad(out_, sp, q);
        } else if (sp.verb == 'v' || sp.verb == 's' || sp.verb == 'q' || sp.verb == 'x' ||
                   sp.verb == 'X') {
          fmtString(v.asString(), sp);
        } else {
          badVerb(v, sp);
        }
        return;
      case Kind::Slice:
      case Kind::Array: {
        bool bytes = v.type()->elem()->kind() == Kind::Uint8;
        // A list of bytes under a text verb is gathered into one string, so %x gives a single run
        // of hex digits. Under %v it still prints as a list of numbers.
        if (bytes && (sp.verb == 's' || sp.verb == 'q' || sp.verb == 'x' || sp.verb == 'X')) {
          std::string s;
          for (size_t i = 0; i < v.len(); ++i) s.push_back(static_cast<char>(v.index(i).asUint()));
          fmtString(s, sp);
          return;
        }
        if (sp.sharp && sp.verb == 'v') {
          out_ += v.type()->name();
          if (v.kind() == Kind::Slice && v.isNil()) {
            out_ += "(nil)";
            return;
          }
          out_.push_back('{');
          // Testing over_ in the loop ends the walk early; without it a huge list would still be
          // stepped through element by element after the limit was passed.
          for (size_t i = 0; i < v.len() && !over_; ++i) {
            if (i) out_ += ", ";
            printValue(v.index(i), sp, depth + 1, methods);
          }
          out_.push_back('}');
          return;
        }
        out_.push_back('[');
        for (size_t i = 0; i < v.len() && !over_; ++i) {
          if (i) out_.push_back(' ');
          printValue(v.index(i), sp, depth + 1, methods);
        }
        out_.push_back(']');
        return;
      }
      case Kind::Map: {
        bool sharpV = sp.sharp && sp.verb == 'v';
        if (sharpV) {
          out_ += v.type()->name();
          if (v.isNil()) {
            out_ += "(nil)";
            return;
          }
          out_.push_back('{');
        } else {
          out_ += "map[";
        }
        std::vector<size_t> order = SortedKeyOrder(v);
        for (size_t n = 0; n < order.size() && !over_; ++n) {
          if (n) out_ += sharpV ? ", " : " ";
          // The same position selects the key and its element, so the pair stays together whatever
          // order the keys are printed in.
          printValue(v.mapKeyAt(order[n]), sp, depth + 1, methods);
          out_.push_back(':');
          printValue(v.mapElemAt(order[n]), sp, depth + 1, methods);
        }
        out_.push_back(sharpV ? '}' : ']');
        return;
      }
      case Kind::Struct: {
        bool sharpV = sp.sharp && sp.verb == 'v';
        if (sharpV) out_ += v.type()->name();
        out_.push_back('{');
        const auto& fields = v.type()->fields();
        for (size_t i = 0; i < fields.size() && !over_; ++i) {
          if (i) out_ += sharpV ? ", " : " ";
          // Field names appear for %+v and %#v; plain %v prints only the values, as in {1 2}
          // against {a:1 b:2}.
          if (sharpV || sp.plus) {
            out_ += fields[i].name;
            out_.push_back(':');
          }
          // Unexported fields never reach their String or Error methods.
          printValue(v.field(i), sp, depth + 1, methods && fields[i].exported);
        }
        out_.push_back('}');
        return;
      }
      case Kind::Ptr: {
        if (v.isNil()) {
          if (sp.sharp && sp.verb == 'v') {
            out_ += "(" + v.type()->name() + ")(nil)";
          } else {
            pad(out_, sp, "<nil>");
          }
          return;
        }
        Kind tk = v.type()->elem()->kind();
        bool composite =
            tk == Kind::Struct || tk == Kind::Slice || tk == Kind::Array || tk == Kind::Map;
        // The set holds just the references on the current path. A record that refers back to
        // itself is found there and prints as an address, while the same record met twice side by
        // side is expanded both times, because its entry is erased after each visit.
        if (composite && !visiting_.count(v.storageId())) {
          visiting_.insert(v.storageId());
          out_.push_back('&');
          printValue(v.elem(), sp, depth + 1, methods);
          visiting_.erase(v.storageId());
          return;
        }
        fmtPointer(v, sp);
        return;
      }
      case Kind::Func:
        if (v.isNil()) {
          out_ += sp.sharp && sp.verb == 'v' ? "(" + v.type()->name() + ")(nil)" : "<nil>";
        } else {
          fmtPointer(v, sp);
        }
        return;
      default: out_ += "?"; return;
    }
  }

 private:
  void fmtString(std::string_view s, const Spec& sp) {
    switch (sp.verb) {
      case 'q': {
        std::string q;
        appendQuoted(q, s, '"');
        pad(out_, sp, q);
        return;
      }
      case 'x':
      case 'X': {
        const char* hex = sp.verb == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        std::string h;
        for (unsigned char c : s) {
          h.push_back(hex[c >> 4]);
          h.push_back(hex[c & 15]);
        }
        pad(out_, sp, h);
        return;
      }
      default:
        // A string has at least as many bytes as characters, so a precision not below the byte
        // count cannot cut anything and the scan is skipped. With precision 2, "héllo" is cut
        // after 3 bytes, giving "hé".
        if (sp.prec >= 0 && static_cast<size_t>(sp.prec) < s.size()) {
          // Precision counts characters, not bytes.
          size_t i = 0;
          for (int n = 0; n < sp.prec && i < s.size(); ++n) {
            size_t size;
            codePointAt(s, i, size);
            i += size;
          }
          s = s.substr(0, i);
        }
        if (sp.width < 0) {
          out_.append(s);
        } else {
          pad(out_, sp, s);
        }
    }
  }

  void fmtInteger(uint64_t mag, bool neg, const Value& v, const Spec& sp, bool isUnsigned) {
    // Two's complement negation on the unsigned type: -5 arrives as 2^64-5 and becomes 5. The
    // lowest 64-bit integer becomes 2^63, which a signed negation could not hold.
    if (neg) mag = ~mag + 1;
    // Base 2 is the longest case, with 64 digits.
    char buf[80];
    int base = 10;
    bool upper = false;
    switch (sp.verb) {
      case 'v':
        // Under %#v unsigned numbers are written in hex, with the prefix added further down, so
        // 255 prints as 0xff; signed ones stay decimal.
        if (sp.sharp && isUnsigned) {
          base = 16;
        }
        break;
      case 'd': break;
      case 'x': base = 16; break;
      case 'X':
        base = 16;
        upper = true;
        break;
      case 'o': base = 8; break;
      case 'b': base = 2; break;
      case 'c': {
        std::string s;
        // Clamping to one past the last code point comes before the narrowing to 32 bits.
        // Otherwise 0x100000041 would lose its high bits and print as "A". Negative numbers use
        // the replacement character U+FFFD.
        AppendUtf8(s, neg ? 0xFFFD : static_cast<uint32_t>(std::min<uint64_t>(mag, 0x110000)));
        pad(out_, sp, s);
        return;
      }
      case 'q': {
        std::string s;
        AppendUtf8(s, neg ? 0xFFFD : static_cast<uint32_t>(std::min<uint64_t>(mag, 0x110000)));
        std::string q;
        appendQuoted(q, s, '\'');
        pad(out_, sp, q);
        return;
      }
      case 'f':
      case 'e':
      case 'g':
      case 'E':
      case 'G':
      case 's':
      case 't':
      default: badVerb(v, sp); return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, mag, base);
    std::string digits(buf, r.ptr);
    if (upper) std::transform(digits.begin(), digits.end(), digits.begin(), ::toupper);
    // For integers the precision is the least number of digits. It is applied before the sign and
    // the prefix are added, so neither counts: %+.5d of 42 gives +00042.
    if (sp.prec >= 0 && static_cast<int>(digits.size()) < sp.prec) {
      digits.insert(0, static_cast<size_t>(sp.prec) - digits.size(), '0');
    }
    std::string text;
    if (neg) {
      text.push_back('-');
    } else if (sp.plus) {
      text.push_back('+');
    } else if (sp.space) {
      text.push_back(' ');
    }
    if (sp.sharp && base == 16) text += upper ? "0X" : "0x";
    text += digits;
    pad(out_, sp, text);
  }

  void fmtFloat(double f, int bits, const Value& v, const Spec& sp) {
    std::string text;
    char verb = sp.verb;
    // %v takes the shortest form whatever the precision, while %g and %G take it only when none
    // was given.
    if (verb == 'v' || ((verb == 'g' || verb == 'G') && sp.prec < 0)) {
      AppendFloat(text, f, bits);
      if (verb == 'G') std::transform(text.begin(), text.end(), text.begin(), ::toupper);
    } else if (verb == 'f' || verb == 'F' || verb == 'e' || verb == 'E' || verb == 'g' ||
               verb == 'G') {
      if (std::isnan(f) || std::isinf(f)) {
        appendSpecial(text, f, sp.plus);
      } else {
        char fmt[8] = {'%', '.', '*', verb == 'F' ? 'f' : verb, 0};
        int prec = sp.prec < 0 ? 6 : sp.prec;
        // The first call only measures. The string is made one longer for the terminating zero
        // that snprintf writes, then cut back to the n characters of text.
        int n = std::snprintf(nullptr, 0, fmt, prec, f);
        text.resize(static_cast<size_t>(n) + 1);
        std::snprintf(text.data(), text.size(), fmt, prec, f);
        text.resize(static_cast<size_t>(n));
      }
    } else {
      badVerb(v, sp);
      return;
    }
    // Text that already carries a sign is left alone; the default form writes "+Inf" by itself and
    // would otherwise get a second plus.
    if (sp.plus && !text.empty() && text[0] != '-' && text[0] != '+') {
      // Built anew: g++ 12 misreads insert(0, "+") on a string of computed size as overlapping.
      std::string withSign(1, '+');
      withSign += text;
      text.swap(withSign);
    }
    pad(out_, sp, text);
  }

  // Shows the storage address in hex whatever the verb, and under %#v puts the type name in
  // parentheses before it.
  void fmtPointer(const Value& v, const Spec& sp) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v.storageId())));
    if (sp.sharp && sp.verb == 'v') {
      out_ += "(" + v.type()->name() + ")(" + buf + ")";
    } else {
      pad(out_, sp, buf);
    }
  }

  // Held by reference, so the string must outlive the printer.
  std::string& out_;
  size_t limit_;
  // Never reset: once set, each later printValue call on this printer returns at once.
  bool over_ = false;
  std::set<const void*> visiting_;
};

}  // namespace

void AppendFloat(std::string& out, double f, int bits) {
  if (std::isnan(f) || std::isinf(f)) {
    appendSpecial(out, f, true);
    return;
  }
  if (f == 0) {
    // Negative zero needs its own branch, because the integer conversion below would drop its
    // sign.
    out += std::signbit(f) ? "-0" : "0";
    return;
  }
  // A whole number below a million is its own shortest form, in positional notation.
  if (std::fabs(f) < 1e6 && f == std::trunc(f)) {
    char buf[16];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(f)).ptr);
    return;
  }
  // The decimal exponent of the shortest digits decides the notation.
  std::string sci;
  appendShortest(sci, f, bits, std::chars_format::scientific);
  // The exponent is read from the text after 'e', sign included. 1234567.5 gives 1.2345675e+06, so
  // the exponent is 6 and that form is kept; 0.0001 has exponent -4 and is written again in fixed
  // notation.
  int exp = std::atoi(sci.c_str() + sci.find('e') + 1);
  if (exp < -4 || exp >= 6) {
    out += sci;
  } else {
    appendShortest(out, f, bits, std::chars_format::fixed);
  }
}

std::string FormatFloatPositional(double f) {
  std::string out;
  if (std::isnan(f) || std::isinf(f)) {
    appendSpecial(out, f, true);
    return out;
  }
  // No switch to exponents here: 0.00001 stays 0.00001, where AppendFloat writes 1e-05.
  appendShortest(out, f, 64, std::chars_format::fixed);
  return out;
}

namespace {

// Formats into `out`; the first width or precision out of bounds is described in `bad`.
void format(std::string& out, std::string_view format, std::span<const Value> args,
            std::string& bad) {
  Printer p(out);
  // Index of the next unused operand, shared by verbs and by '*' widths and precisions, so "%*d"
  // takes its width first and then the number.
  size_t argi = 0;
  size_t i = 0;
  while (i < format.size()) {
    size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    i = pct + 1;
    Spec sp;
    // Flags may come in any order and repeat. A zero is a flag only at this point, so in "%05d" it
    // sets zero fill and the 5 is left to be read as the width.
    for (; i < format.size(); ++i) {
      char c = format[i];
      if (c == '-')
        sp.minus = true;
      else if (c == '+')
        sp.plus = true;
      else if (c == '#')
        sp.sharp = true;
      else if (c == ' ')
        sp.space = true;
      else if (c == '0')
        sp.zero = !sp.minus;
      else
        break;
    }
    // A width or precision, from the text or from an operand (`*`); -1 stays "none".
    auto number = [&](int& dst, bool isWidth) {
      const char* what = isWidth ? "width" : "precision";
      int64_t n = 0;
      bool fits = true;
      if (i < format.size() && format[i] == '*') {
        ++i;
        Value a = argi < args.size() ? args[argi].dynamic() : Value();
        // Advances even when no operand was left, so argi can end up beyond args.size(); later
        // tests therefore compare with >= and <.
        ++argi;
        if (IsSigned(a.kind())) {
          n = a.asInt();
        } else if (IsUnsigned(a.kind()) && a.asUint() <= static_cast<uint64_t>(kMaxWidth)) {
          n = static_cast<int64_t>(a.asUint());
        } else {
          out += isWidth ? "%!(BADWIDTH)" : "%!(BADPREC)";
          if (bad.empty()) bad = std::string("the ") + what + " operand is not an integer";
          return;
        }
        if (!isWidth && n < 0) {  // a negative precision is none
          dst = -1;
          return;
        }
        fits = n >= -kMaxWidth && n <= kMaxWidth;
      } else if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        size_t start = i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
          // Accumulation stops once the bound is passed, so a long run of digits cannot overflow
          // n. The digits are still consumed, or the next one would be taken for the verb.
          if (n <= kMaxWidth) n = n * 10 + (format[i] - '0');
          ++i;
        }
        if (n > kMaxWidth) {
          out += isWidth ? "%!(BADWIDTH)" : "%!(BADPREC)";
          // Only the first problem is kept for the caller, while each one leaves its marker in the
          // text. The message uses plain verbs without width or precision, so the nested Sprintf
          // cannot come back to this point.
          if (bad.empty()) {
            bad = Sprintf("%s %s is out of bounds (at most %d)", what,
                          format.substr(start, i - start), kMaxWidth);
          }
          return;
        }
      } else {
        return;
      }
      if (!fits) {
        out += isWidth ? "%!(BADWIDTH)" : "%!(BADPREC)";
        if (bad.empty()) {
          bad = Sprintf("%s %d is out of bounds (at most %d)", what, n, kMaxWidth);
        }
        return;
      }
      dst = static_cast<int>(n);
    };
    number(sp.width, true);
    // A negative width from an operand means left alignment: -8 becomes width 8 with the minus
    // flag set.
    if (sp.width < -1) {
      sp.minus = true;
      sp.width = -sp.width;
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A dot with no number after it means precision 0, so this is set before number looks for
      // digits or '*'.
      sp.prec = 0;
      number(sp.prec, false);
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    sp.verb = format[i++];
    // "%%" consumes no operand, and flags or a width written between the two signs have no effect.
    if (sp.verb == '%') {
      out.push_back('%');
      continue;
    }
    if (argi >= args.size()) {
      out += "%!";
      out.push_back(sp.verb);
      out += "(MISSING)";
      continue;
    }
    p.arg(args[argi++], sp);
  }
  // Also reached after a format that ends without a verb, so unused operands are listed in that
  // case too.
  if (argi < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = argi; k < args.size(); ++k) {
      if (k > argi) out += ", ";
      Value v = args[k].dynamic();
      out += v.valid() ? v.type()->name() : "<nil>";
      out.push_back('=');
      p.arg(v, Spec{});
    }
    out.push_back(')');
  }
}

}  // namespace

void AppendFormat(std::string& out, std::string_view fmt, std::span<const Value> args) {
  std::string bad;
  format(out, fmt, args, bad);
}

// The text is appended in full even when an error is returned; the error only reports the first
// bad width or precision.
Error AppendFormatChecked(std::string& out, std::string_view fmt, std::span<const Value> args) {
  std::string bad;
  format(out, fmt, args, bad);
  return bad.empty() ? Error() : Error(std::move(bad));
}

std::string SprintfV(std::string_view format, std::span<const Value> args) {
  std::string out;
  AppendFormat(out, format, args);
  return out;
}

bool AppendDefaultWithin(std::string& out, const Value& raw, size_t limit) {
  // Scalars of the unnamed basic types have no methods: their text is written directly.
  const Value v = raw.kind() == Kind::Interface ? raw.dynamic() : raw;
  // Named types go to the printer because they may have an Error or String method. For the rest,
  // this shortcut has to give the same text as %v there, so the two must be changed together.
  if (v.valid() && !v.type()->named()) {
    char buf[24];
    switch (v.kind()) {
      case Kind::Int:
      case Kind::Int8:
      case Kind::Int16:
      case Kind::Int32:
      case Kind::Int64:
        out.append(buf, std::to_chars(buf, buf + sizeof buf, v.asInt()).ptr);
        return out.size() <= limit;
      case Kind::Uint:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
        out.append(buf, std::to_chars(buf, buf + sizeof buf, v.asUint()).ptr);
        return out.size() <= limit;
      case Kind::Float32:
      case Kind::Float64:
        AppendFloat(out, v.asFloat(), v.kind() == Kind::Float32 ? 32 : 64);
        return out.size() <= limit;
      case Kind::String: out.append(v.asString()); return out.size() <= limit;
      case Kind::Bool: out += v.asBool() ? "true" : "false"; return out.size() <= limit;
      default: break;
    }
  }
  Printer p(out, limit);
  p.arg(v, Spec{});
  // Both tests are needed: the printer notices the overflow only when it starts another value, so
  // a last piece that crosses the limit shows up in the size alone.
  return !p.over() && out.size() <= limit;
}

void AppendDefault(std::string& out, const Value& v) {
  (void)AppendDefaultWithin(out, v, SIZE_MAX);
}

std::string ToText(const Value& v) {
  std::string out;
  AppendDefault(out, v);
  return out;
}

std::string GoSyntax(const Value& v) {
  std::string out;
  Printer p(out);
  Spec sp;
  sp.sharp = true;
  p.arg(v, sp);
  return out;
}

namespace {

// The value's form, printed only up to a little past the limit.
std::string quoteForMessage(const Value& raw, bool literal) {
  const Value v = raw.dynamic();
  std::string out;
  Spec sp;
  sp.sharp = literal;
  // Stopping happens only beyond the quote limit, so text that was cut short is always longer than
  // the limit and never passes the next test as complete.
  Printer p(out, kMessageQuoteLimit + 1);
  p.arg(v, sp);
  if (out.size() <= kMessageQuoteLimit) return out;
  // The cut moves back over UTF-8 continuation bytes to the start of a character. If a three-byte
  // character begins at byte 199, the cut goes from 200 to 199 and the character is dropped whole.
  size_t cut = kMessageQuoteLimit;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  out += "... (";
  // The value is valid here, since an empty one prints as "<nil>" and has returned above.
  out += v.type()->name();
  Kind k = v.kind();
  if (k == Kind::String) {
    out += Sprintf(", %d bytes", v.len());
  } else if (k == Kind::Slice || k == Kind::Array || k == Kind::Map) {
    out += Sprintf(", %d %s", v.len(), k == Kind::Map ? "entries" : "elements");
  }
  out += ")";
  return out;
}

}  // namespace

std::string MessageForm(const Value& v) { return quoteForMessage(v, false); }
std::string MessageLiteral(const Value& v) { return quoteForMessage(v, true); }

std::string Quote(std::string_view s) {
  std::string out;
  appendQuoted(out, s, '"');
  return out;
}

bool AppendSprintWithin(std::string& out, std::span<const Value> args, bool line, size_t limit) {
  bool prevString = false;
  for (size_t i = 0; i < args.size(); ++i) {
    Value v = args[i].dynamic();
    bool isString = v.valid() && v.kind() == Kind::String;
    // Without line, a blank goes only between two neighbours that are both not strings: 1, 2, "a",
    // 3 gives "1 2a3". The kind is tested, so named string types count as strings too.
    if (i > 0 && (line || (!isString && !prevString))) out.push_back(' ');
    if (!AppendDefaultWithin(out, v, limit)) return false;
    prevString = isString;
  }
  if (line) out.push_back('\n');
  // The line feed counts towards the limit, so it alone can turn the result to false.
  return out.size() <= limit;
}

std::string SprintV(std::span<const Value> args) {
  std::string out;
  (void)AppendSprintWithin(out, args, false, SIZE_MAX);
  return out;
}

std::string SprintlnV(std::span<const Value> args) {
  std::string out;
  (void)AppendSprintWithin(out, args, true, SIZE_MAX);
  return out;
}

}  // namespace folio::value
