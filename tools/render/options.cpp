/*
 * Turns the renderer's command line into an Options value and prints its help, both from the one
 * table kOptions. ParseArgs walks the arguments once, looks each option up by name and lets the
 * row's setter store the value. Setters cannot report a problem: a bad count becomes -1 and a bad
 * size 0, and ParseArgs turns these into messages after the walk. Usage reads the same rows for
 * the synopsis and the wrapped option list. When a problem is set, the options beside it may be
 * half filled.
 */
#include "tools/render/options.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace folio::render {

namespace {

// Inclusive. The setter of --repeat tests against it and ParseArgs prints it in the message.
constexpr long kMaxRepeat = 1000000;
// 1 TiB, inclusive. ParseArgs spells this bound out by hand as 1024G, so the two must change
// together.
constexpr size_t kMaxLimit = size_t{1} << 40;

// A byte count: digits, optionally followed by K, M or G (powers of 1024); 0 when it is not one
// or lies outside 1 byte to 1 TiB.
size_t parseSize(const std::string& v) {
  size_t digits = 0;
  while (digits < v.size() && v[digits] >= '0' && v[digits] <= '9') ++digits;
  // 1 TiB in plain bytes, 1099511627776, has 13 digits, so longer numbers can be refused here,
  // which also keeps strtoull from overflowing. Leading zeros count as digits.
  if (digits == 0 || digits > 13) return 0;
  std::string_view suffix = std::string_view(v).substr(digits);
  int shift;
  if (suffix.empty()) {
    shift = 0;
  } else if (suffix == "K" || suffix == "k") {
    // K is the one suffix also taken in lower case; 1m and 1g end in the last branch and give 0.
    shift = 10;
  } else if (suffix == "M") {
    shift = 20;
  } else if (suffix == "G") {
    shift = 30;
  } else {
    return 0;
  }
  unsigned long long n = std::strtoull(v.substr(0, digits).c_str(), nullptr, 10);
  // The limit is shifted down rather than n up, so the test itself cannot overflow. For G the
  // bound is 2^40 >> 30 = 1024: 1024G passes and 1025G gives 0.
  if (n == 0 || n > (kMaxLimit >> shift)) return 0;
  return static_cast<size_t>(n) << shift;
}

struct OptionRow {
  std::string_view name;   // "--data", "-e"
  std::string_view value;  // the value's name in the help; empty for a switch
  std::string_view help;   // one paragraph; the help text wraps it
  // A plain function pointer, so a setter can capture nothing and works on its two arguments
  // alone. A switch's setter gets an empty string.
  void (*set)(Options&, std::string);
};

// The help lists the rows in this order. An empty value name is what makes a row a switch, so an
// option that takes an argument must name it.
const OptionRow kOptions[] = {
    {"--data", "FILE",
     "the data value (default: no data): JSON, or YAML (.yaml, .yml) or TOML (.toml) by the "
     "file's extension. Objects, mappings and tables become map[string]interface {}, arrays "
     "[]interface {}; a number without fraction or exponent that fits a signed 64-bit integer "
     "is an int, as a number constant in a template is, any other number a float64; TOML "
     "date-times are points in time",
     [](Options& o, std::string v) { o.dataFile = std::move(v); }},
    {"--config", "FILE",
     "load a configuration file (.json, .toml, .yaml, .yml) into the settings the template "
     "functions read (FootnoteAnchorPrefix, PygmentsStyle, ...)",
     [](Options& o, std::string v) { o.configFile = std::move(v); }},
    {"--dir", "DIR",
     "load every file under DIR as a named template, named by its path relative to DIR (so "
     "that partial \"header.html\" finds partials/header.html)",
     [](Options& o, std::string v) { o.dir = std::move(v); }},
    {"-o", "FILE",
     "write the page to FILE instead of standard output; FILE is replaced only by a complete "
     "page",
     [](Options& o, std::string v) { o.outFile = std::move(v); }},
    {"--text", "", "execute as a text template: no escaping",
     [](Options& o, std::string) { o.text = true; }},
    {"--strict", "",
     "a missing map key or field is an error, and so are a sort key that matches no element "
     "and a sort direction other than asc or desc",
     [](Options& o, std::string) { o.strict = true; }},
    {"--repeat", "N",
     "render N more times after the first and write one line of timings to standard error: "
     "render: n=N median_ms=X min_ms=Y max_ms=Z load_ms=L parse_ms=P (milliseconds: the N "
     "renders, loading the data, parsing the templates)",
     [](Options& o, std::string v) {
       char* end = nullptr;
       long n = std::strtol(v.c_str(), &end, 10);
       // strtol leaves end at the first character it could not use, so "5x" gives -1. Empty text
       // would also leave end at the terminator, hence the separate test. A number too large for
       // long comes back as LONG_MAX, which the upper bound refuses.
       o.repeat = !v.empty() && *end == '\0' && n >= 1 && n <= kMaxRepeat ? n : -1;
     }},
    {"--data-limit", "SIZE",
     "read at most SIZE bytes of the data file (default 1G); SIZE is a number, optionally "
     "followed by K, M or G (1024, 1024^2, 1024^3 bytes)",
     [](Options& o, std::string v) { o.dataLimit = parseSize(v); }},
    {"--template-limit", "SIZE",
     "read at most SIZE bytes of each template file, those of --dir included (default 64M)",
     [](Options& o, std::string v) { o.templateLimit = parseSize(v); }},
    {"--config-limit", "SIZE", "read at most SIZE bytes of the configuration file (default 64M)",
     [](Options& o, std::string v) { o.configLimit = parseSize(v); }},
    {"-e", "NAME", "execute the template NAME of the loaded set instead of a file",
     [](Options& o, std::string v) { o.entry = std::move(v); }},
    {"--help", "", "print this help", [](Options& o, std::string) { o.help = true; }},
    {"--version", "", "print the version", [](Options& o, std::string) { o.version = true; }},
};

// Compares whole names, so an abbreviation such as --conf is unknown. The result points into the
// static table, or is null for an unknown name.
const OptionRow* findOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (row.name == name) return &row;
  }
  // -h has no row and so does not show in the help; the second call finds the --help row and ends
  // there.
  if (name == "-h") return findOption("--help");
  return nullptr;
}

}  // namespace

// Options and file names may come in any order, and a repeated option overwrites its earlier
// value. The first problem found is the one reported.
ParsedArgs ParseArgs(const std::vector<std::string>& args) {
  ParsedArgs r;
  Options& o = r.options;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // After "--" even --strict is a file name. A lone "-" is one too, as it stands for standard
    // input, and so is an empty argument.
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
    // Kept apart from the text, so that "--data=" counts as a given, empty value and does not
    // swallow the next argument.
    bool hasInline = false;
    // Only long options are split, at the first "=": --data=a=b.json gives a=b.json. For -o=x the
    // whole text is looked up and is unknown.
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
      // The next argument is taken whatever it looks like, which lets "--data -" mean standard
      // input; "-o --text" likewise names a file --text.
      row->set(o, args[++i]);
    } else {
      r.problem = std::string(name) + " needs " + std::string(row->value);
      return r;
    }
  }
  // Help and version need no template, so they leave before the checks below. An unknown option or
  // a missing value has already returned by then.
  if (o.help || o.version) return r;
  if (files.size() > 1) {
    r.problem = "more than one template file given";
  } else if (files.empty() == o.entry.empty()) {
    r.problem = o.entry.empty() ? "no template given" : "give either TEMPLATE or -e NAME, not both";
  } else if (!files.empty()) {
    o.templateFile = files[0];
  }
  if (r.problem.empty() && o.repeat < 0) {
    r.problem = "--repeat needs a count from 1 to " + std::to_string(kMaxRepeat);
  }
  // 0 is parseSize's answer to text such as "0", "2T" or "1025G". The test for an earlier problem
  // keeps the first message.
  for (auto [limit, name] :
       {std::pair{o.dataLimit, "--data-limit"}, std::pair{o.templateLimit, "--template-limit"},
        std::pair{o.configLimit, "--config-limit"}}) {
    if (r.problem.empty() && limit == 0) {
      r.problem = std::string(name) + " needs a size from 1 to 1024G (a number, optionally " +
                  "followed by K, M or G)";
    }
  }
  if (r.problem.empty() && o.templateFile == "-" && o.dataFile == "-") {
    r.problem = "standard input can hold the template or the data, not both";
  }
  return r;
}

namespace {

// Appends `text` wrapped to kWidth columns, each line but the first indented by `indent`.
void appendWrapped(std::string& out, std::string_view text, size_t indent, size_t column) {
  constexpr size_t kWidth = 79;
  while (!text.empty()) {
    // The fallback of 20 keeps the unsigned subtraction from wrapping when the column is past the
    // width. At column 17 the room is 79 - 17 = 62.
    size_t room = kWidth > column ? kWidth - column : 20;
    size_t cut = text.size();
    if (cut > room) {
      // The search may hit the space at index room itself: that space is dropped, so the line
      // still holds just room characters.
      cut = text.rfind(' ', room);
      // A word longer than the room is not split; the line runs over to the next space or to the
      // end of the text.
      if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
      if (cut == std::string_view::npos) cut = text.size();
    }
    out.append(text.substr(0, cut));
    out += '\n';
    // The extra 1 drops the space at the cut. After the last piece there is none, and min keeps
    // the count inside the text.
    text.remove_prefix(std::min(text.size(), cut + 1));
    if (!text.empty()) out.append(indent, ' ');
    column = indent;
  }
}

}  // namespace

std::string Usage() {
  constexpr size_t kColumn = 17;
  std::string synopsis = "folio-render";
  std::string table;
  for (const OptionRow& row : kOptions) {
    std::string left = std::string(row.name);
    // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) on " " + std::string(...) here.
    if (!row.value.empty()) left.append(" ").append(row.value);
    // These two stay out of the synopsis but keep their rows in the table.
    if (row.name != "--help" && row.name != "--version") synopsis += " [" + left + "]";
    std::string line = "  " + left;
    // "  --config FILE" is 15 wide and gets two spaces; "  --data-limit SIZE" is 19 wide and takes
    // the other branch.
    if (line.size() < kColumn) {
      line.append(kColumn - line.size(), ' ');
    } else {
      // A name too long for the column has its help on the next line.
      line.append("\n").append(kColumn, ' ');
    }
    table += line;
    appendWrapped(table, row.help, kColumn, kColumn);
  }
  synopsis += " [TEMPLATE]";
  std::string out = "usage: ";
  // 7 is the width of "usage: ", already in out, so continuation lines start under the program's
  // name.
  appendWrapped(out, synopsis, 7, 7);
  return out +
         "\n"
         "Executes TEMPLATE (a file) as an HTML template, or as a text template with --text,\n"
         "with the data value read from the data file, and writes the page to standard\n"
         "output. A file name of - reads standard input.\n"
         "\n" +
         table +
         "\n"
         "Log lines and errors go to standard error. Exit status: 0 on success; 1 on a parse\n"
         "or execution error, or when the render wrote an ERROR line (the page is still\n"
         "written); 2 on a usage error.\n";
}

}  // namespace folio::render
