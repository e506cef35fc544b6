// Functions for feeds and data-driven pages: dates, JSON, lists and maps built in a template, and
// text taken out of HTML. They are registered beside the library's 37 functions as a group of
// their own (RegisterFeedFuncs), which changes none of those.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "convert/time.h"
#include "value/bind.h"
#include "value/value.h"

namespace folio::tpl {

using value::Result;
using value::Value;

// ---- dates ----

// `t` as a point in time: a time value (or a reference to one), a date text (StringToDate), or an
// integer of any kind as seconds since 1970-01-01 UTC.
Result<convert::Time> TimeOf(const Value& t);
// `t` written with a strftime-style layout, in the time's own zone. Directives: %Y %y %m %d %e %H
// %I %M %S %p %j %a %A %b %B %z %:z %Z %F %T %s %% (numeric ones take "-" for no padding: %-d);
// the layouts "rfc3339" and "iso8601" (2006-01-02T15:04:05Z, or +01:00 away from UTC) and
// "rfc1123z" and "rss" (Mon, 02 Jan 2006 15:04:05 +0000) by name.
Result<std::string> DateFormat(std::string_view layout, const Value& t);
// The current time in the local zone.
convert::Time Now();

// ---- JSON ----

// Options of Jsonify: the text repeated per level of nesting; empty writes everything on one line.
struct JsonOptions {
  std::string indent;
};
inline constexpr int kMaxJsonDepth = 200;
// The JSON text of `v`, as trusted JavaScript: maps with their keys sorted, lists, records by
// their exported fields, times in RFC 3339 form, trusted strings as strings, absent and nil as
// null. "<", ">", "&", U+2028 and U+2029 are written as \u escapes wherever they occur, so the text
// may stand inside a script element. Fails for NaN and infinities, functions, and nesting deeper
// than kMaxJsonDepth (a map that holds itself).
Result<value::SafeJS> Jsonify(const Value& v, const JsonOptions& options = {});

// ---- lists and maps ----

// A new []interface {} of the arguments.
Value List(std::span<const Value> args);
// A new map[string]interface {} of key and value pairs; a later key replaces an earlier one.
Result<Value> Dict(std::span<const Value> args);
// A new list: `list` (the last argument) followed by the other arguments. Of the list's own type
// when every element fits it, else []interface {}.
Result<Value> Append(std::span<const Value> args);
// A new list of the same type without the elements deeply equal to an earlier one.
Result<Value> Uniq(const Value& list);

// ---- text out of HTML ----

// The text of `text` with its tags, comments, script and style bodies removed and its character
// references decoded.
Result<std::string> Plainify(const Value& text);
// The first `n` characters of the text (of the plain text of trusted HTML), with white space
// before the cut dropped and `ellipsis` appended; the text unchanged when it is not longer.
Result<std::string> Truncate(const Value& n, std::string_view ellipsis, const Value& text);
// The same by words (runs of characters between white space).
Result<std::string> TruncateWords(const Value& n, std::string_view ellipsis, const Value& text);
// The number of words of the text (of the plain text of trusted HTML).
Result<long long> CountWords(const Value& text);
// The text (of trusted HTML too: its markup becomes text) escaped for XML and HTML once, as
// trusted HTML so that HTML templates do not escape it again. Characters XML forbids become
// U+FFFD.
Result<value::SafeHTML> XmlEscape(const Value& text);

inline constexpr std::string_view kDefaultEllipsis = "\u2026";

// Enters dateFormat, now, jsonify, slice, dict, append, uniq, plainify, truncate, truncateWords,
// countwords and xmlEscape into FuncMap. Called once, by Init().
void RegisterFeedFuncs();

}  // namespace folio::tpl
