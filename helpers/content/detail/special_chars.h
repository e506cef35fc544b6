// cmark-gfm keeps the characters its inline extensions react to ("~" and the autolink
// characters) in one process-wide table, marked when a parser's inline phase starts and unmarked
// when it ends; two parses on different threads would unmark each other's characters. Internal.
#pragma once

namespace folio::helpers::detail {

// Registers cmark-gfm's extensions and marks the characters of every one once for the life of
// the process. True when the
// library's per-parse marking and unmarking is then skipped, so parses may overlap; false when
// that could not be arranged and inline phases must take turns.
bool markSpecialCharactersOnce();

}  // namespace folio::helpers::detail
