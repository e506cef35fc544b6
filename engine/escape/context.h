// Where in an HTML document a point of template output lies, as found by reading the template's
// own text. Contexts are plain values: compare them, join them at the end of branches, print them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace folio::engine::escape {

enum class State : std::uint8_t {
  Text,           // HTML text between tags
  RCDATA,         // content of <title>, <textarea> and the raw-text elements (xmp, iframe, ...)
  TagName,        // in a tag name that runs up to the end of a text piece: "<scr"
  Tag,            // inside a tag, where an attribute name may start
  AttrName,       // in an attribute name that runs up to the end of a text piece
  AfterName,      // after an attribute name, before a possible "="
  TagOrAttrName,  // branches disagree whether an attribute name just ended: only a blank or the
                  // tag end may follow
  BeforeValue,    // after "=", before the attribute value
  HTMLComment,    // inside <!-- -->
  Attr,           // in an attribute value of no special kind
  URL,            // in a URL attribute value
  SrcSet,         // in a srcset attribute value
  JS,             // JavaScript, between tokens
  JSDqStr,        // in a "..." string
  JSSqStr,        // in a '...' string
  JSTmplLit,      // in the text part of a `...` template literal
  JSRegexp,       // in a /.../ regular expression literal
  JSRegexpClass,  // in a [...] class of a regular expression
  JSBlockCmt,     // in /* ... */
  JSLineCmt,      // in // ... (or <!-- ...)
  CSS,            // CSS, outside strings and comments
  CSSDqStr,       // in a "..." string
  CSSSqStr,       // in a '...' string
  CSSDqURL,       // in url("...")
  CSSSqURL,       // in url('...')
  CSSURL,         // in url(...) without quotes
  CSSBlockCmt,    // in /* ... */
  Error,          // no value may be written; the message says why
};

// How the current attribute value ends.
enum class Delim : std::uint8_t { None, DoubleQuote, SingleQuote, SpaceOrTagEnd };

// How far a URL has come. SchemeOpen: the URL so far is a value and text without any of ":/?#", so
// a further value could still complete a scheme. ScriptURL: the template text chose a javascript:
// or vbscript: URL; no value may be placed in it.
enum class UrlPart : std::uint8_t { Start, SchemeOpen, Path, QueryOrFragment, ScriptURL, Unknown };

// What a "/" would start at this point of JavaScript.
enum class JsCtx : std::uint8_t { Regexp, DivOp, Unknown };

// The kind of an attribute's value, from its name.
enum class AttrKind : std::uint8_t { None, URL, CSS, JS, SrcSet, HTML };

// The element whose content or start tag we are in, when its content is special.
enum class Element : std::uint8_t {
  None,
  Script,
  Style,
  Title,
  Textarea,
  Xmp,
  Iframe,
  Noembed,
  Noframes
};

struct Context {
  State state = State::Text;
  Delim delim = Delim::None;
  UrlPart urlPart = UrlPart::Start;
  JsCtx jsCtx = JsCtx::Regexp;
  AttrKind attr = AttrKind::None;
  Element element = Element::None;
  std::uint8_t jsBraces = 0;  // open "{" inside a template literal's ${...}; 0 outside one
  std::string error;          // set in State::Error only

  bool isError() const { return state == State::Error; }
  friend bool operator==(const Context&, const Context&) = default;
};

// A context in the error state carrying `message`.
Context errorContext(std::string message);

// `c` with every field that does not apply to its state reset, so that equal places compare equal.
Context canonical(Context c);

// A readable form for messages and tests, e.g. "{URL delim=dq attr=url url=start}".
std::string debugString(const Context& c);
std::string_view stateName(State s);

// The context after two branches of an {{if}}, {{with}} or {{range}} (named by `node`): equal
// contexts join to themselves, a few near-equal pairs to a context safe for both; otherwise an
// error
// "{{node}} branches end in different contexts: A, B".
Context join(const Context& a, const Context& b, std::string_view node = "if");

// Empty when a whole template may end in `c`; otherwise why not (inside a tag, an attribute, ...).
std::string endError(const Context& c);

}  // namespace folio::engine::escape
