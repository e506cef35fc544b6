// Test support for the content helpers: log lines captured per channel, and fake external
// programs in a temporary directory put first on the search path.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "logging/logging.h"

namespace folio::testing {

// Captures the lines of WARN and above written while it lives, as "WARN: text" without the date.
class LogLines {
 public:
  LogLines() : sink_(std::make_shared<logging::BufferSink>()), old_(logging::StdoutThreshold()) {
    logging::SetOutHandle(sink_);
    logging::SetStdoutThreshold(logging::LevelWarn);
  }
  ~LogLines() {
    logging::SetStdoutThreshold(old_);
    logging::SetOutHandle(nullptr);
  }
  std::vector<std::string> take() {
    static const std::regex dated(R"((\w+: )\d{4}/\d{2}/\d{2} (.*))");
    std::vector<std::string> out;
    std::string text = sink_->take();
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      std::string l = text.substr(start, end == std::string::npos ? end : end - start);
      std::smatch m;
      out.push_back(std::regex_match(l, m, dated) ? m[1].str() + m[2].str() : l);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }

 private:
  std::shared_ptr<logging::BufferSink> sink_;
  logging::Level old_;
};

// A temporary directory first on PATH (or alone on it) for the life of the object.
class FakePath {
 public:
  explicit FakePath(bool alone = false) {
    char tmpl[] = "/tmp/folio-fake-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    const char* old = std::getenv("PATH");
    old_ = old ? old : "";
    std::string path = alone ? dir_.string() : dir_.string() + ":" + old_;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~FakePath() {
    ::setenv("PATH", old_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  // Writes an executable script under that name.
  void program(const std::string& name, const std::string& script) const {
    std::filesystem::path p = dir_ / name;
    std::ofstream(p) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  }
  // A program that records its arguments (one a line) and its standard input, then runs `then`.
  void recorder(const std::string& name, const std::string& then) const {
    program(name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + file("args") +
                      "'\ncat > '" + file("stdin") + "'\n" + then);
  }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path dir_;
  std::string old_;
};

}  // namespace folio::testing
