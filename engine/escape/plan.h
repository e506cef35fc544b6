// What to do with a value written at a point of known context: the escapers to run, in order, and
// how a trusted value is treated there. Plans are made once per output action, during analysis.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/escape/context.h"

namespace folio::engine::escape {

// The trusted kind of a value's text (SafeHTML, SafeHTMLAttr, SafeCSS, SafeURL, or trusted
// JavaScript), or None for everything else.
enum class Trust : std::uint8_t { None, HTML, HTMLAttr, CSS, URL, JS };

enum class Escaper : std::uint8_t {
  HtmlText,      // htmlEscape; a SafeHTML passes unchanged
  HtmlAttr,      // htmlEscape; a SafeHTML has its tags stripped, its references kept
  HtmlUnquoted,  // htmlNospaceEscape; a SafeHTML has its tags stripped, its references kept
  Rcdata,        // rcdataEscape
  AttrName,      // attrNameFilter; a SafeHTMLAttr passes unchanged
  UrlFilter,     // urlFilter; a SafeURL passes unchanged
  UrlNoScheme,   // urlNoSchemeFilter; a SafeURL passes unchanged
  UrlNormalize,  // urlNormalize
  UrlEscape,     // urlEscape; a SafeURL is normalised instead
  Srcset,        // srcsetEscape; a SafeURL is normalised instead
  CssValue,      // cssValueFilter; a SafeCSS passes unchanged
  CssEscape,     // cssEscape
  JsVal,         // jsQuote for text; trusted JavaScript (or JSON made by the caller) unchanged
  JsStr,         // jsStrEscape
  JsRegexp,      // jsRegexpEscape
  Elide,         // writes nothing (the value would land in a comment)
  // After the template's own html, urlquery or js, which already escaped the value here:
  Keep,              // the text unchanged
  HtmlUnquotedNorm,  // htmlNospaceEscape keeping "&", whose references html made
  JsStrNorm,         // jsStrEscape keeping "\\" and quotes, whose escapes js made
};

// The escaping functions a template can call itself.
enum class Predefined : std::uint8_t { Html, UrlQuery, Js };

std::string_view escaperName(Escaper e);

// Runs one escaper; `trust` is honoured where the escaper says so.
void applyEscaper(Escaper e, std::string_view in, Trust trust, std::string& out);

struct Plan {
  std::array<Escaper, 4> steps{};
  std::uint8_t size = 0;
  std::string error;  // non-empty: no value may be written here (the template is in error)

  bool ok() const { return error.empty(); }
  std::span<const Escaper> escapers() const { return {steps.data(), size}; }
  // Escapes `text` through the steps and appends the result. The trust applies to the first step
  // only: what a step produced is plain text to the next one. Writes nothing when !ok().
  void apply(std::string_view text, Trust trust, std::string& out) const;
  std::string apply(std::string_view text, Trust trust = Trust::None) const;
  // As apply, adding at most `room` bytes to `out`. False, with `out` as it was, when the result
  // is longer: the work stops soon after the room is passed, whatever the text's length.
  [[nodiscard]] bool applyWithin(std::string_view text, Trust trust, std::string& out,
                                 size_t room) const;
};

// The plan for a value written in context `c`.
Plan escapersFor(const Context& c);

// The plan for a value that a pipeline ending in the predefined escaper `f` made, in place of
// `p`, the plan of its context. Where `f` escapes as the first step of `p` would, that step is
// dropped (or only finishes what `f` left), so the value is escaped once. Otherwise `p` stays,
// and the value is escaped again, as any other text would be.
Plan afterPredefined(Plan p, Predefined f);

// escapersFor(c).apply(text, trust): empty when no value may be written in `c`.
std::string escapeFor(const Context& c, std::string_view text, Trust trust = Trust::None);

// The context after a value written in `c`: in attribute-name position a name is now open
// (AttrName), after "=" an unquoted value has begun, at the start of a URL the scheme may still be
// open (SchemeOpen), in JavaScript an expression has ended (a "/" divides).
Context afterAction(const Context& c);

}  // namespace folio::engine::escape
