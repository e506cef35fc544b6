#include "tools/render/options.h"

#include <string_view>

namespace folio::render {

namespace {

struct OptionRow {
  std::string_view name;   // "--data", "-e"
  std::string_view value;  // the value's name in the help; empty for a switch
  std::string_view help;   // may span lines; continuation lines are indented to the column
  void (*set)(Options&, std::string);
};

const OptionRow kOptions[] = {
    {"--data", "FILE",
     "the data value (default: no data): JSON, or YAML (.yaml, .yml) or TOML (.toml)\n"
     "by the file's extension. Objects, mappings and tables become\n"
     "map[string]interface {}, arrays []interface {}; a number without fraction or\n"
     "exponent that fits a signed 64-bit integer is an int, as a number constant in\n"
     "a template is, any other number a float64; TOML date-times are points in time",
     [](Options& o, std::string v) { o.dataFile = std::move(v); }},
    {"--config", "FILE",
     "load a configuration file (.json, .toml, .yaml, .yml) into the settings the\n"
     "template functions read (FootnoteAnchorPrefix, PygmentsStyle, ...)",
     [](Options& o, std::string v) { o.configFile = std::move(v); }},
    {"--dir", "DIR",
     "load every file under DIR as a named template, named by its path relative to\n"
     "DIR (so that partial \"header.html\" finds partials/header.html)",
     [](Options& o, std::string v) { o.dir = std::move(v); }},
    {"-o", "FILE",
     "write the page to FILE (replaced only by a complete page) instead of standard\n"
     "output",
     [](Options& o, std::string v) { o.outFile = std::move(v); }},
    {"--text", "", "execute as a text template: no escaping",
     [](Options& o, std::string) { o.text = true; }},
    {"--strict", "",
     "a missing map key or field is an error, and so are a sort key that matches no\n"
     "element and a sort direction other than asc or desc",
     [](Options& o, std::string) { o.strict = true; }},
    {"-e", "NAME", "execute the template NAME of the loaded set instead of a file",
     [](Options& o, std::string v) { o.entry = std::move(v); }},
    {"--help", "", "print this help", [](Options& o, std::string) { o.help = true; }},
};

const OptionRow* findOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (row.name == name) return &row;
  }
  if (name == "-h") return findOption("--help");
  return nullptr;
}

}  // namespace

ParsedArgs ParseArgs(const std::vector<std::string>& args) {
  ParsedArgs r;
  Options& o = r.options;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      files.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    std::string_view name = a;
    std::string inlineValue;
    bool hasInline = false;
    if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = std::string_view(a).substr(0, eq);
      inlineValue = a.substr(eq + 1);
      hasInline = true;
    }
    const OptionRow* row = findOption(name);
    if (!row) {
      r.problem = "unknown option " + std::string(name);
      return r;
    }
    if (row->value.empty()) {
      if (hasInline) {
        r.problem = std::string(name) + " takes no value";
        return r;
      }
      row->set(o, {});
    } else if (hasInline) {
      row->set(o, std::move(inlineValue));
    } else if (i + 1 < args.size()) {
      row->set(o, args[++i]);
    } else {
      r.problem = std::string(name) + " needs " + std::string(row->value);
      return r;
    }
  }
  if (o.help) return r;
  if (files.size() > 1) {
    r.problem = "more than one template file given";
  } else if (files.empty() == o.entry.empty()) {
    r.problem = o.entry.empty() ? "no template given" : "give either TEMPLATE or -e NAME, not both";
  } else if (!files.empty()) {
    o.templateFile = files[0];
  }
  if (r.problem.empty() && o.templateFile == "-" && o.dataFile == "-") {
    r.problem = "standard input can hold the template or the data, not both";
  }
  return r;
}

std::string Usage() {
  std::string synopsis = "usage: folio-render";
  std::string table;
  for (const OptionRow& row : kOptions) {
    std::string left = std::string(row.name);
    if (!row.value.empty()) left += " " + std::string(row.value);
    if (row.name != "--help") synopsis += " [" + left + "]";
    constexpr size_t kColumn = 15;
    std::string line = "  " + left;
    line.append(line.size() < kColumn ? kColumn - line.size() : 1, ' ');
    for (char c : row.help) {
      line += c;
      if (c == '\n') line.append(kColumn, ' ');
    }
    table += line + "\n";
  }
  synopsis += " [TEMPLATE]\n";
  return synopsis +
         "\n"
         "Executes TEMPLATE (a file) as an HTML template, or as a text template with --text, with\n"
         "the data value read from the data file, and writes the page to standard output. A file\n"
         "name of - reads standard input.\n"
         "\n" +
         table +
         "\n"
         "Log lines and errors go to standard error. Exit status: 0 on success; 1 on a parse or\n"
         "execution error, or when the render wrote an ERROR line (the page is still written);\n"
         "2 on a usage error.\n";
}

}  // namespace folio::render
