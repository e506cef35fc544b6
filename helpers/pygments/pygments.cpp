#include "helpers/pygments/pygments.h"

#include <array>

#include "config/registry.h"
#include "engine/escape/escapers.h"
#include "helpers/content/command.h"
#include "logging/logging.h"
#include "value/format.h"

namespace folio::helpers {

namespace {

bool asciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool styleChar(char c) { return asciiAlnum(c) || c == '_' || c == '-'; }
// Lexer aliases also hold "+", "#", "." and "/" ("html+django", "c#", "vb.net", "red/system").
bool lexerChar(char c) { return styleChar(c) || c == '+' || c == '#' || c == '.' || c == '/'; }

// The name as it may appear in a log line: quoted, with control characters escaped, cut short.
std::string shown(std::string_view name) {
  constexpr std::size_t kShown = 64;
  if (name.size() <= kShown) return value::Sprintf("%q", name);
  return value::Sprintf("%q...", name.substr(0, kShown));
}

// Why the name may not be handed to pygmentize, or empty. The style is pasted into the text of
// an option list that pygmentize splits at "," and "=", so only its own alphabet is let through.
std::string nameProblem(std::string_view name, bool (*allowed)(char), const char* alphabet) {
  if (name.size() > kMaxHighlightName) {
    return "longer than " + std::to_string(kMaxHighlightName) + " bytes";
  }
  for (char c : name) {
    if (!allowed(c)) return std::string("a character other than ") + alphabet;
  }
  return {};
}

}  // namespace

bool HasPygments() { return LookPath("pygmentize"); }

std::string Highlight(std::string_view code, std::string_view lexer) {
  if (!HasPygments()) {
    logging::WARN->Println("Highlighting requires Pygments to be installed and in the path");
    return engine::escape::htmlEscape(code);
  }
  const std::string style = config::GetString("PygmentsStyle");
  const bool useClasses = config::GetBool("PygmentsUseClasses");
  std::string problem = lexer.empty()
                            ? "empty"
                            : nameProblem(lexer, lexerChar, "letters, digits, _, -, +, #, . and /");
  if (!problem.empty()) {
    logging::ERROR->Printf("Highlighting not done: the language %s is not a lexer name: %s",
                           shown(lexer), problem);
    return engine::escape::htmlEscape(code);
  }
  problem = nameProblem(style, styleChar, "letters, digits, _ and -");
  if (!problem.empty()) {
    logging::ERROR->Printf(
        "Highlighting not done: the setting PygmentsStyle %s is not a style name: %s", shown(style),
        problem);
    return engine::escape::htmlEscape(code);
  }
  const std::array<std::string, 5> argv{
      "pygmentize", "-l" + std::string(lexer), "-fhtml", "-O",
      value::Sprintf("style=%s,noclasses=%s,encoding=utf8", style, useClasses ? "false" : "true")};
  CommandResult run = RunCommand(argv, code, true);
  if (run.error) {
    // A program that could not start, or died silently, has only the error itself to tell.
    logging::ERROR->Print(run.err.empty() ? "pygmentize: " + run.error.message() : run.err);
    return engine::escape::htmlEscape(code);
  }
  return std::move(run.out);
}

}  // namespace folio::helpers
