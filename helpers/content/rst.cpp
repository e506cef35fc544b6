#include <array>
#include <vector>

#include "helpers/content/command.h"
#include "helpers/content/content.h"
#include "logging/logging.h"

namespace folio::helpers {

namespace {

// The first lines of the converter's complaint, on one line and bounded: enough to find the
// fault in the page, never a flood in the log.
std::string firstLines(std::string_view err) {
  constexpr std::size_t kLines = 3, kLineBytes = 200;
  std::string out;
  std::size_t kept = 0;
  while (!err.empty() && kept < kLines) {
    std::size_t nl = err.find('\n');
    std::string_view line = err.substr(0, nl);
    err.remove_prefix(nl == err.npos ? err.size() : nl + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (kept++) out += " | ";
    const bool cut = line.size() > kLineBytes;
    for (char c : line.substr(0, kLineBytes)) {
      out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    }
    if (cut) out += "...";
  }
  if (!err.empty() && err.find_first_not_of(" \r\n") != err.npos) out += " | ...";
  return out;
}

}  // namespace

std::string GetRstContent(std::string_view content) {
  std::string cleaned(content);
  if (std::size_t at = cleaned.find(SummaryDivider); at != std::string::npos) {
    cleaned.erase(at, SummaryDivider.size());
  }
  // Page text must not make the converter read files or URLs of the machine into the page
  // ("include", "raw" and "csv-table" with a file or URL): those directives are turned off.
  const std::array<std::string, 3> argv{"rst2html.py", "--leave-comments", "--no-file-insertion"};
  CommandResult run = RunCommand(argv, cleaned, true);
  if (run.error) {
    std::string complaint = firstLines(run.err);
    if (complaint.empty()) {
      logging::ERROR->Println(run.error.message());
    } else {
      logging::ERROR->Printf("%s: %s", run.error.message(), complaint);
    }
  }

  // The body of the document: the lines after "<body>" without the last three, which are
  // "</body>", "</html>" and the empty line after the final line feed.
  std::string_view out = run.out;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t nl = out.find('\n', start);
    lines.push_back(out.substr(start, nl == std::string_view::npos ? out.npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  std::size_t from = 0, to = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("<body>")) {
      from = i + 1;
      to = lines.size() >= 3 ? lines.size() - 3 : 0;
      if (to < from) to = from;
      break;
    }
  }
  std::string result;
  result.reserve(out.size());
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) result += '\n';
    result += lines[i];
  }
  return result;
}

}  // namespace folio::helpers
