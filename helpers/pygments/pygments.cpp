#include "helpers/pygments/pygments.h"

#include <array>

#include "config/registry.h"
#include "engine/escape/escapers.h"
#include "helpers/content/command.h"
#include "logging/logging.h"
#include "value/format.h"

namespace folio::helpers {

bool HasPygments() { return LookPath("pygmentize"); }

std::string Highlight(std::string_view code, std::string_view lexer) {
  if (!HasPygments()) {
    logging::WARN->Println("Highlighting requires Pygments to be installed and in the path");
    return engine::escape::htmlEscape(code);
  }
  const std::string style = config::GetString("PygmentsStyle");
  const bool useClasses = config::GetBool("PygmentsUseClasses");
  const std::array<std::string, 5> argv{
      "pygmentize", "-l" + std::string(lexer), "-fhtml", "-O",
      value::Sprintf("style=%s,noclasses=%s,encoding=utf8", style, useClasses ? "false" : "true")};
  CommandResult run = RunCommand(argv, code, true);
  if (run.error) {
    logging::ERROR->Print(run.err);
    return engine::escape::htmlEscape(code);
  }
  return std::move(run.out);
}

}  // namespace folio::helpers
