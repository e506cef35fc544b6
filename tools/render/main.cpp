// folio-render: executes a template file with a data file, printing the page on standard output.
//
//   folio-render [--data FILE] [--config FILE] [--dir DIR] [--text] [-e NAME] [TEMPLATE]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/template.h"
#include "folio/version.h"
#include "logging/logging.h"
#include "config/registry.h"
#include "decode/decode.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"

namespace fs = std::filesystem;
using folio::value::Value;

namespace {

constexpr const char* kUsage =
    "usage: folio-render [--data FILE] [--config FILE] [--dir DIR] [--text] [-e NAME] [TEMPLATE]\n"
    "\n"
    "Executes TEMPLATE (a file) as an HTML template, or as a text template with --text, with\n"
    "the data value read from FILE, and writes the page to standard output.\n"
    "\n"
    "  --data FILE  the data value (default: no data): JSON, or YAML (.yaml, .yml) or TOML\n"
    "               (.toml) by the file's extension. Objects, mappings and tables become\n"
    "               map[string]interface {}, arrays []interface {}; a number without fraction\n"
    "               or exponent that fits a signed 64-bit integer is an int, as a number\n"
    "               constant in a template is, any other number a float64; TOML date-times\n"
    "               are points in time\n"
    "  --config FILE\n"
    "               load a configuration file (.json, .toml, .yaml, .yml) into the settings\n"
    "               the template functions read (FootnoteAnchorPrefix, PygmentsStyle, ...)\n"
    "  --dir DIR    load every *.html file under DIR as a named template, named by its path\n"
    "               relative to DIR (so that partial \"header.html\" finds partials/header.html)\n"
    "  --text       execute as a text template: no escaping\n"
    "  -e NAME      execute the template NAME of the loaded set instead of a file\n"
    "  --help       print this help\n"
    "  --version    print the version\n"
    "\n"
    "Log lines and errors go to standard error. Exit status: 0 on success, 1 on a parse or\n"
    "execution error, 2 on a usage error.\n";

class StderrSink : public folio::logging::Sink {
 public:
  bool write(std::string_view bytes) override {
    return std::fwrite(bytes.data(), 1, bytes.size(), stderr) == bytes.size();
  }
};

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

int usage(const std::string& problem) {
  std::fprintf(stderr, "folio-render: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataFile, configFile, dir, entry, templateFile;
  bool text = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const std::string& opt) -> const char* {
      if (a.size() > opt.size() && a.compare(0, opt.size() + 1, opt + "=") == 0) {
        return argv[i] + opt.size() + 1;
      }
      if (i + 1 >= argc) return nullptr;
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::puts("folio-render " FOLIO_VERSION);
      return 0;
    } else if (a == "--text") {
      text = true;
    } else if (a == "--data" || a.rfind("--data=", 0) == 0) {
      const char* v = value("--data");
      if (!v) return usage("--data needs a file");
      dataFile = v;
    } else if (a == "--config" || a.rfind("--config=", 0) == 0) {
      const char* v = value("--config");
      if (!v) return usage("--config needs a file");
      configFile = v;
    } else if (a == "--dir" || a.rfind("--dir=", 0) == 0) {
      const char* v = value("--dir");
      if (!v) return usage("--dir needs a folder");
      dir = v;
    } else if (a == "-e") {
      const char* v = value("-e");
      if (!v) return usage("-e needs a template name");
      entry = v;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return usage("unknown option " + a);
    } else if (templateFile.empty()) {
      templateFile = a;
    } else {
      return usage("more than one template file given");
    }
  }
  if (templateFile.empty() == entry.empty()) {
    return usage(entry.empty() ? "no template given" : "give either TEMPLATE or -e NAME, not both");
  }

  folio::tpl::Init();
  folio::logging::SetOutHandle(std::make_shared<StderrSink>());

  if (!configFile.empty()) {
    // A file that does not parse ends the process here, after its ERROR line.
    folio::config::Package().SetConfigFile(configFile);
    if (auto err = folio::config::Package().ReadInConfig()) {
      std::fprintf(stderr, "folio-render: %s\n", err.message().c_str());
      return 1;
    }
  }

  Value data;
  if (!dataFile.empty()) {
    std::string text;
    if (!readFile(dataFile, text)) {
      std::fprintf(stderr, "folio-render: cannot read data file %s\n", dataFile.c_str());
      return 1;
    }
    auto format = folio::decode::FormatOfPath(dataFile).value_or(folio::decode::Format::JSON);
    auto parsed = folio::decode::Parse(text, format, folio::decode::Options::Data(), dataFile);
    if (!parsed.ok()) {
      std::fprintf(stderr, "%s\n", parsed.err.message().c_str());
      return 1;
    }
    data = parsed.value;
  }

  auto mode = text ? folio::engine::Mode::Text : folio::engine::Mode::HTML;
  auto set = std::make_shared<folio::engine::Set>(mode, &folio::tpl::FuncMap);
  if (!dir.empty()) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      std::fprintf(stderr, "folio-render: %s is not a folder\n", dir.c_str());
      return 1;
    }
    // Names are the paths as found under the folder (a symlinked partial keeps its own name);
    // a folder or file that cannot be read is an error, not a silent gap in the set.
    fs::path last = dir;  // the entry the iterator stands on when an error stops it
    auto it = fs::recursive_directory_iterator(dir, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      last = it->path();
      if (it->path().extension() != ".html") continue;
      std::error_code fileEc;
      bool regular = it->is_regular_file(fileEc);
      if (fileEc) {
        std::fprintf(stderr, "folio-render: skipping %s: %s\n", it->path().c_str(),
                     fileEc.message().c_str());
        continue;
      }
      if (!regular) continue;
      std::string body;
      if (!readFile(it->path().string(), body)) {
        std::fprintf(stderr, "folio-render: cannot read template %s\n", it->path().c_str());
        return 1;
      }
      std::string name = it->path().lexically_relative(dir).generic_string();
      if (auto err = set->Parse(name, body)) {
        std::fprintf(stderr, "%s\n", err.message().c_str());
        return 1;
      }
    }
    if (ec) {
      std::fprintf(stderr, "folio-render: cannot read folder %s: %s\n", last.c_str(),
                   ec.message().c_str());
      return 1;
    }
  }
  std::string name = entry;
  if (!templateFile.empty()) {
    std::string body;
    if (!readFile(templateFile, body)) {
      std::fprintf(stderr, "folio-render: cannot read template %s\n", templateFile.c_str());
      return 1;
    }
    name = fs::path(templateFile).filename().string();
    if (auto err = set->Parse(name, body)) {
      std::fprintf(stderr, "%s\n", err.message().c_str());
      return 1;
    }
  }
  if (!set->Has(name)) {
    std::fprintf(stderr, "folio-render: no template named %s\n", name.c_str());
    return 1;
  }

  std::string out;
  folio::value::Error err = set->Execute(out, name, data);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  if (err) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    return 1;
  }
  return 0;
}
