/*
 * Colours the code blocks of a set of pages by passing them to Python processes running Pygments.
 * HighlightCode divides the pages among workers; each worker gathers the blocks of its pages with
 * FindBlocks, sends them as one input to one process, and puts the answers in place of the
 * original HTML. Blocks hold pointers and offsets into the page strings, so those must stay
 * unchanged between finding and replacing. A block without a good answer stays plain.
 */
#include "site/detail/highlight.h"

#include <atomic>
#include <charconv>
#include <mutex>

#include "helpers/content/command.h"
#include "site/detail/parallel.h"

namespace folio::site::detail {

namespace {

// The program of highlight_server.py, embedded at build time.
#include "site/highlight_server.inc"

constexpr std::string_view kOpen = "<pre><code class=\"language-";
constexpr std::string_view kClose = "</code></pre>";

struct Block {
  std::string* text;  // the page text holding it
  size_t begin, end;  // of the whole <pre>...</pre>
  std::string lexer, code;
};

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and not "<". An unknown reference is
// copied as it stands.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      static constexpr std::pair<std::string_view, char> kRefs[] = {
          {"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
          {"&quot;", '"'}, {"&#39;", '\''}, {"&#34;", '"'}};
      bool done = false;
      for (auto [ref, c] : kRefs) {
        if (s.substr(i).starts_with(ref)) {
          out += c;
          i += ref.size() - 1;
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    out += s[i];
  }
  return out;
}

void FindBlocks(std::string& text, std::vector<Block>& out) {
  size_t pos = 0;
  while ((pos = text.find(kOpen, pos)) != std::string::npos) {
    size_t langEnd = text.find('"', pos + kOpen.size());
    if (langEnd == std::string::npos) return;
    size_t codeStart = text.find('>', langEnd);
    size_t close = codeStart == std::string::npos ? codeStart : text.find(kClose, codeStart);
    if (close == std::string::npos) return;
    std::string lexer = text.substr(pos + kOpen.size(), langEnd - pos - kOpen.size());
    // A block whose language is no plain name is not listed, so the page keeps it as it is.
    if (IsHighlightName(lexer)) {
      out.push_back(
          {&text, pos, close + kClose.size(), lexer,
           Unescape(std::string_view(text).substr(codeStart + 1, close - codeStart - 1))});
    }
    // Going on after the closing tag keeps the blocks of one text apart and in rising order, which
    // the replacement from the back relies on.
    pos = close + kClose.size();
  }
}

}  // namespace

// Accepted names go into a tab-separated header line, where a tab or newline would break the
// format.
bool IsHighlightName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '+' || c == '.';
    if (!ok) return false;
  }
  return true;
}

void HighlightCode(const std::vector<Page*>& pages, const HighlightOptions& options,
                   std::vector<std::string>& warnings) {
  if (!IsHighlightName(options.style)) {
    warnings.push_back("highlighting is off: the style \"" + options.style +
                       "\" is not a style name (letters, digits, _ - + .)");
    return;
  }
  // Pages are dealt to the workers in order, so each worker's one process sees many blocks.
  int workers = std::max(1, options.workers);
  std::vector<std::vector<Page*>> shares(static_cast<size_t>(workers));
  for (size_t i = 0; i < pages.size(); ++i) {
    // With 10 pages and 4 workers the shares get 3, 2, 3 and 2 pages. With no pages the loop does
    // not run, so nothing is divided by zero.
    shares[i * static_cast<size_t>(workers) / pages.size()].push_back(pages[i]);
  }
  std::mutex m;
  std::atomic<bool> missing{false};
  ParallelFor(shares.size(), workers, [&](size_t w, int) {
    std::vector<Block> blocks;
    for (Page* p : shares[w]) {
      FindBlocks(p->content, blocks);
      FindBlocks(p->summary, blocks);
    }
    if (blocks.empty() || missing.load()) return;
    std::string input;
    for (const Block& b : blocks) {
      // The byte count in the header lets the code after it contain tabs and newlines without
      // ending the entry early.
      input += b.lexer + "\t" + options.style + "\t" + (options.classes ? "1" : "0") + "\t" +
               std::to_string(b.code.size()) + "\n" + b.code;
    }
    std::string argv[] = {"python3", "-c", std::string(kHighlightServer)};
    helpers::CommandResult r = helpers::RunCommand(argv, input, true);
    if (r.error) {
      // Several workers may fail at once; the exchange lets just the first of them add the
      // warning.
      if (!missing.exchange(true)) {
        std::lock_guard<std::mutex> lock(m);
        warnings.push_back("highlighting is off: python3 with Pygments could not be run (" +
                           r.error.message() + ")");
      }
      return;
    }
    // Answers come in order; replace from the back so earlier offsets stay valid.
    std::vector<std::pair<bool, std::string>> answers;
    std::string_view out = r.out;
    while (!out.empty() && answers.size() < blocks.size()) {
      size_t nl = out.find('\n');
      if (nl == std::string_view::npos) break;
      std::string_view head = out.substr(0, nl);
      size_t sp = head.find(' ');
      size_t n = 0;
      // An answer is a status, a space, a byte count and a newline, then that many bytes. A
      // malformed or cut-off one ends the reading, since the start of the next could not be found;
      // the blocks from there on stay plain.
      if (sp == std::string_view::npos ||
          std::from_chars(head.data() + sp + 1, head.data() + head.size(), n).ec != std::errc() ||
          nl + 1 + n > out.size()) {
        break;
      }
      answers.emplace_back(head.substr(0, sp) == "OK", std::string(out.substr(nl + 1, n)));
      out.remove_prefix(nl + 1 + n);
    }
    for (size_t i = answers.size(); i-- > 0;) {
      if (!answers[i].first) continue;
      Block& b = blocks[i];
      b.text->replace(b.begin, b.end - b.begin, answers[i].second);
    }
  });
}

}  // namespace folio::site::detail
