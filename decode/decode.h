// Reading JSON, YAML and TOML documents into dynamic values. Objects, mappings and tables become
// maps, arrays and sequences lists of interface {} elements, strings strings, booleans bools;
// how numbers, nested mappings and TOML integers map is chosen by Options. Errors are values
// whose text names the source, the line and the column: "site.json:3:14: what was wrong".
//
// Every reader is linear in its input, and nesting deeper than Options::maxDepth is an error
// rather than a risk to the stack of the walks over the result.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "value/value.h"

namespace folio::decode {

enum class Format { JSON, YAML, TOML };

inline constexpr size_t kTextPadding = 64;

// "json" -> JSON, "yaml" and "yml" -> YAML, "toml" -> TOML (exact, lower case).
std::optional<Format> FormatNamed(std::string_view name);
// By the extension of a path: "site.yml" -> YAML.
std::optional<Format> FormatOfPath(std::string_view path);

struct Options {
  // JSON numbers: when set, one written without fraction or exponent that fits a signed 64-bit
  // integer is an int, as a number constant in a template is; every other number, and every
  // number when unset, is a float64.
  bool jsonIntegers = false;
  // TOML integers: int64 when unset, int when set.
  bool tomlIntAsInt = false;
  // YAML mappings below the top level: map[interface {}]interface {} with typed keys when unset,
  // map[string]interface {} keyed by the key's text when set. The top level is always
  // map[string]interface {}.
  bool yamlStringKeys = false;
  // The whole document must be a map (object, mapping, table); an empty YAML document is then an
  // empty map.
  bool requireMap = false;
  size_t maxDepth = 512;
  // YAML streams of more than one document: when set, only the first is read, and `warn` (if
  // given) is told where the next one begins; when unset, a second document is an error at its
  // start, so that nothing of the file is silently dropped.
  bool firstDocumentOnly = false;
  // Told of what is read past without being refused; the message is located like an error's.
  std::function<void(const value::Error&)> warn;
  // The text is followed in memory by kTextPadding bytes that may be read (and are not part of
  // it): large JSON texts are then read in place rather than copied first.
  bool textPadded = false;
  // Told now and then of the first bytes of the text that reading has gone past. A caller whose
  // text is a mapped file may give their pages back: they are only read again (from the file)
  // when a JSON text is handed from the fast reader to the event reader, which starts over.
  std::function<void(size_t bytesPassed)> textRead;

  // What configuration files deliver: JSON numbers float64; TOML integers int64 and date-times
  // points in time; YAML nested mappings map[interface {}]interface {}, integers int, floats
  // float64, null absent, other scalars strings; of a YAML stream the first document.
  static Options Config() {
    Options o;
    o.requireMap = true;
    o.firstDocumentOnly = true;
    return o;
  }
  // What data files of folio-render deliver: integers int (JSON integers that fit), floats
  // float64, every map map[string]interface {}; one document only.
  static Options Data() {
    Options o;
    o.jsonIntegers = true;
    o.tomlIntAsInt = true;
    o.yamlStringKeys = true;
    return o;
  }
};

// `name` is where the text came from, used as the first part of error messages. A document too
// large for the memory there is is an error too, not an exception.
value::Result<value::Value> Parse(std::string_view text, Format format, const Options& options,
                                  std::string_view name);
value::Result<value::Value> ParseJSON(std::string_view text, const Options& options,
                                      std::string_view name);
value::Result<value::Value> ParseYAML(std::string_view text, const Options& options,
                                      std::string_view name);
value::Result<value::Value> ParseTOML(std::string_view text, const Options& options,
                                      std::string_view name);

}  // namespace folio::decode
