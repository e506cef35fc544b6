/*
 * Runs a list of named test routines from the command line and provides the assertions they call.
 * Main parses the options, selects entries through the matcher it is given, and then lists them or
 * passes them one by one to runOne. Each routine gets its own T; the assertions add failure lines
 * to it through record, and runOne turns those lines into a verdict. A failed assertion returns
 * false without ending the routine, so the routine itself decides whether to go on.
 */
#include "check/check.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace folio::check {

void T::fail(std::string line) { lines_.push_back(std::move(line)); }

namespace {

constexpr std::string_view kUsage =
    "usage: {prog} [--run PATTERN] [-v] [--list] [--help]\n"
    "  --run PATTERN  run only the routines whose names match the regular expression PATTERN\n"
    "                 (unanchored: \"Mod\" selects every name containing Mod)\n"
    "  -v             name each routine before it runs and give its verdict after it\n"
    "  --list         print the names of the selected routines and exit\n"
    "  --help         print this help and exit\n";

std::string usage(std::string_view prog) {
  std::string out(kUsage);
  constexpr std::string_view slot = "{prog}";
  // Relies on kUsage containing the slot: if find came back empty-handed, replace would throw.
  out.replace(out.find(slot), slot.size(), prog);
  return out;
}

std::string_view progName(int argc, const char* const* argv) {
  // Falls back to a fixed name when the caller gives no program name. Otherwise the result is a
  // view into argv[0], cut after the last slash: bin/tests gives tests.
  if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0') return "folio-check";
  std::string_view p = argv[0];
  size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

void write(std::FILE* f, std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), f);
  // Flushed at once, so that the name of a running routine is already visible if the process dies
  // inside it, and stdout and stderr keep their order.
  std::fflush(f);
}

int usageError(std::string_view prog, std::string_view problem) {
  std::string msg;
  msg.append(prog).append(": ").append(problem).append("\n");
  msg.append("usage: ").append(prog).append(" [--run PATTERN] [-v] [--list] [--help]\n");
  write(stderr, msg);
  // Bad usage exits with 2, apart from the 1 that stands for failed routines.
  return 2;
}

struct Options {
  std::string pattern;
  bool verbose = false;
  bool list = false;
  bool help = false;
};

// Appends a failure line beneath its verdict; every line of a multi-line text is indented.
void appendIndented(std::string& out, std::string_view line) {
  // Takes one line per turn: "a\nb" gives two indented lines. An empty text still gives one line,
  // holding only the indent.
  for (;;) {
    size_t nl = line.find('\n');
    out.append("    ").append(line.substr(0, nl)).push_back('\n');
    if (nl == std::string_view::npos) return;
    line.remove_prefix(nl + 1);
  }
}

void runOne(const Entry& e, const Options& opts, size_t& passed, size_t& failed) {
  if (opts.verbose) write(stdout, "=== RUN   " + e.name + "\n");
  T t(e.name);
  // An exception becomes one more failure line, after those already recorded, and the remaining
  // routines still run.
  try {
    if (e.routine) e.routine(t);
  } catch (const std::exception& ex) {
    t.fail(std::string("panic: ") + ex.what());
  } catch (...) {
    t.fail("panic: unknown exception");
  }
  std::string out;
  if (t.failed()) {
    ++failed;
    out.append("--- FAIL: ").append(e.name).push_back('\n');
    for (const std::string& line : t.lines()) appendIndented(out, line);
  } else {
    ++passed;
    if (opts.verbose) out.append("--- PASS: ").append(e.name).push_back('\n');
  }
  // The verdict and its failure lines go out in one write. For a pass without -v the text is empty
  // and nothing appears.
  write(stdout, out);
}

}  // namespace

int Main(int argc, const char* const* argv, const Matcher& match, std::span<const Entry> tests) {
  std::string_view prog = progName(argc, argv);
  Options opts;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "--run") {
      if (i + 1 >= argc) return usageError(prog, "option --run needs a pattern");
      // Takes the next argument whatever it looks like, so "--run -v" searches for -v. When the
      // option is repeated, the last pattern wins.
      opts.pattern = argv[++i];
    } else if (arg.starts_with("--run=")) {
      opts.pattern = arg.substr(6);
    } else if (arg == "-v") {
      opts.verbose = true;
    } else if (arg == "--list") {
      opts.list = true;
    } else if (arg == "--help") {
      opts.help = true;
    } else if (arg.starts_with("-")) {
      return usageError(prog, "unknown option " + std::string(arg));
    } else {
      return usageError(prog, "unexpected argument " + std::string(arg));
    }
  }
  // Looked at only after all arguments are parsed, so an unknown option beside --help is still an
  // error, but before the pattern is used, so a bad pattern does not prevent the help.
  if (opts.help) {
    write(stdout, usage(prog));
    return 0;
  }

  std::vector<const Entry*> selected;
  selected.reserve(tests.size());
  for (const Entry& e : tests) {
    // Selection finishes before any routine starts, so a pattern the matcher rejects ends the run
    // with no test output.
    auto [matched, err] = match(opts.pattern, e.name);
    if (!err.ok()) {
      std::string msg;
      msg.append(prog).append(": invalid pattern \"").append(opts.pattern).append("\" for --run: ");
      msg.append(err.message()).push_back('\n');
      write(stderr, msg);
      return 2;
    }
    // Points into the caller's span, which must stay alive until Main returns.
    if (matched) selected.push_back(&e);
  }

  if (opts.list) {
    std::string out;
    for (const Entry* e : selected) out.append(e->name).push_back('\n');
    write(stdout, out);
    return 0;
  }

  size_t passed = 0, failed = 0;
  for (const Entry* e : selected) runOne(*e, opts, passed, failed);
  write(stdout, std::to_string(passed) + " passed, " + std::to_string(failed) + " failed\n");
  // An empty selection counts as success: it prints "0 passed, 0 failed" and returns 0.
  return failed == 0 ? 0 : 1;
}

namespace {

// The caller's message leads, the assertion's own text follows.
void record(T& t, std::string_view what, std::string_view message) {
  std::string line;
  // With the message "title" the line reads "title: not equal: ..."; without one it starts at the
  // assertion's text.
  if (!message.empty()) line.append(message).append(": ");
  line.append(what);
  t.fail(std::move(line));
}

}  // namespace

bool Equal(T& t, const value::Value& expected, const value::Value& actual,
           std::string_view message) {
  if (value::DeepEqual(expected, actual)) return true;
  std::string e = value::GoSyntax(expected);
  std::string a = value::GoSyntax(actual);
  // Values that print alike differ in type (the Int 1 and the Int64 1): show the types then.
  if (e == a) {
    e = value::Sprintf("%#v (%T)", expected, expected);
    a = value::Sprintf("%#v (%T)", actual, actual);
  }
  record(t, "not equal: expected " + e + ", actual " + a, message);
  return false;
}

bool NotNil(T& t, const value::Value& v, std::string_view message) {
  bool absent = !v.valid();
  if (!absent) {
    // isNil is asked only of the kinds listed here. A value of another kind counts as present even
    // when it is zero or empty, such as the Int 0.
    switch (v.kind()) {
      case value::Kind::Slice:
      case value::Kind::Map:
      case value::Kind::Ptr:
      case value::Kind::Interface:
      case value::Kind::Func: absent = v.isNil(); break;
      default: break;
    }
  }
  if (!absent) return true;
  record(t, "expected a value, got " + value::Sprintf("%#v", v), message);
  return false;
}

bool NotNil(T& t, const value::Error& err, std::string_view message) {
  // For errors ok() means that there is none, so this check passes when an error is present.
  if (!err.ok()) return true;
  record(t, "expected an error, got none", message);
  return false;
}

}  // namespace folio::check
