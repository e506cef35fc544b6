/*
 * Takes documentation examples from Markdown to a verdict. ReadSections gathers fenced blocks in
 * one pending example and moves it into the current section when its output or error block
 * arrives. RunExample writes that example to files, runs the renderer through the shell and
 * returns its status and both streams, which Holds compares with the documented text. Each run
 * empties the work folder first, so two runs must not share one at the same time.
 */
#include "tests/docs/examples.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace folio::docs {

namespace fs = std::filesystem;

std::vector<Section> ReadSections(const std::string& markdown, std::vector<std::string>& problems) {
  std::vector<Section> sections;
  std::istringstream in(markdown);
  std::string line;
  int lineNo = 0;
  Example pending;
  bool haveTemplate = false;
  auto problem = [&](int at, const std::string& what) {
    problems.push_back("line " + std::to_string(at) + ": " + what);
  };
  // Runs at each section heading and at the end of the page, so data and partials never carry over
  // into the next section.
  auto closeExample = [&] {
    if (haveTemplate) problem(pending.line, "a template block without an output or error block");
    pending = Example{};
    haveTemplate = false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // The space is part of the test: a deeper heading has a third # there and stays inside the
    // section.
    if (line.rfind("## ", 0) == 0) {
      closeExample();
      Section s;
      s.heading = line.substr(3);
      s.line = lineNo;
      if (s.heading.size() > 2 && s.heading.front() == '`' && s.heading.back() == '`') {
        s.function = s.heading.substr(1, s.heading.size() - 2);
      }
      sections.push_back(std::move(s));
      continue;
    }
    if (line.rfind("```", 0) != 0 || line.size() == 3) continue;
    // A fenced block: its info string, then its lines up to the closing fence.
    std::string info = line.substr(3);
    // Kept because lineNo moves on while the body is read, and problems should point to the
    // opening fence.
    int start = lineNo;
    std::string body;
    bool closed = false;
    while (std::getline(in, line)) {
      ++lineNo;
      if (line == "```") {
        closed = true;
        break;
      }
      body += line;
      body += '\n';
    }
    // The inner loop has used up the input, so nothing is left to read; closeExample still reports
    // a waiting template.
    if (!closed) {
      problem(start, "a fenced block that is never closed");
      break;
    }
    if (!body.empty()) body.pop_back();  // the line feed before the closing fence
    // "template partials/x.html" splits into template and partials/x.html; without a space the
    // whole info string is the kind and the name stays empty.
    std::string kind = info.substr(0, info.find(' '));
    std::string name = info.size() > kind.size() ? info.substr(kind.size() + 1) : "";
    // Skipped only after the body was consumed, so a line like a heading inside other code starts
    // no section.
    if (kind != "json" && kind != "template" && kind != "output" && kind != "error") continue;
    if (sections.empty()) {
      problem(start, "an example before the first section");
      continue;
    }
    if (kind == "json") {
      if (haveTemplate) problem(start, "data after the template it is for");
      pending.data = body;
    } else if (kind == "template" && !name.empty()) {
      pending.partials.emplace_back(name, body);
    } else if (kind == "template") {
      // Reports the earlier template's line, then the new one replaces it; the data and partials
      // gathered so far stay.
      if (haveTemplate) problem(pending.line, "a template block without an output or error block");
      pending.text = body;
      pending.line = start;
      haveTemplate = true;
    } else {
      if (!haveTemplate) {
        problem(start, "an " + kind + " block without a template before it");
        continue;
      }
      pending.wantsError = kind == "error";
      pending.want = body;
      sections.back().examples.push_back(std::move(pending));
      // The old value was moved from, so a fresh one is needed before the next block.
      pending = Example{};
      haveTemplate = false;
    }
  }
  closeExample();
  return sections;
}

Outcome RunExample(const Example& ex, const std::string& renderer, const fs::path& work) {
  // Errors from the removal are ignored, while the create_directories calls below throw on
  // failure.
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work / "site");
  auto write = [](const fs::path& p, const std::string& text) {
    // A partial's name may contain folders, as partials/x.html does, and opening a file does not
    // create them.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  };
  // The command line, built by appending (g++ 12 at -O3 warns falsely on "'" + std::string).
  std::string cmd;
  auto arg = [&cmd](std::string_view before, const std::string& path) {
    // The quotes keep a path with spaces one shell word.
    cmd.append(before).append("'").append(path).append("'");
  };
  arg("", renderer);
  if (!ex.data.empty()) {
    write(work / "data.json", ex.data);
    arg(" --data ", (work / "data.json").string());
  }
  for (const auto& [name, text] : ex.partials) write(work / "site" / name, text);
  if (!ex.partials.empty()) arg(" --dir ", (work / "site").string());
  write(work / "example.html", ex.text);
  arg(" ", (work / "example.html").string());
  // The redirections give the streams separate files, so log lines cannot mix into the page that
  // Holds compares.
  arg(" >", (work / "out").string());
  arg(" 2>", (work / "err").string());
  int status = std::system(cmd.c_str());
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  Outcome run;
  // Without a normal exit the status is -1, which Holds counts as a failure because it is not
  // zero.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read(work / "out");
  run.err = read(work / "err");
  return run;
}

bool Holds(const Example& ex, const Outcome& run, std::string& why) {
  if (ex.wantsError) {
    // Both are needed: the text on standard error with status 0 is only a log line.
    if (run.status != 0 && run.err.find(ex.want) != std::string::npos) return true;
    why = "expected a failure whose message contains: " + ex.want + "\n  status " +
          std::to_string(run.status) + ", standard error: " + run.err;
    return false;
  }
  // The status is not looked at, so a page that matches holds even with status 1.
  if (run.out == ex.want) return true;
  why =
      "expected the page:\n" + ex.want + "\n  got:\n" + run.out + "\n  standard error: " + run.err;
  return false;
}

}  // namespace folio::docs
