// The check runner: table-driven check routines receive a reporter handle, record failure lines
// through it and go on; the runner selects routines by name, runs them in list order, prints its
// report and returns the exit status.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/format.h"
#include "value/value.h"

namespace folio::check {

// The reporter handle of one routine's run.
class T {
 public:
  explicit T(std::string name) : name_(std::move(name)) {}

  // Records one failure line formatted like Sprintf; the routine goes on.
  template <class... A> void Errorf(std::string_view format, const A&... args) {
    fail(value::Sprintf(format, args...));
  }
  // Records one failure line of the operands' default forms (as Sprint: a single string is used
  // unchanged).
  template <class... A> void Error(const A&... args) { fail(value::Sprint(args...)); }

  void fail(std::string line);
  bool failed() const { return !lines_.empty(); }
  const std::string& name() const { return name_; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::string name_;
  std::vector<std::string> lines_;
};

using Routine = std::function<void(T&)>;

struct Entry {
  std::string name;
  Routine routine;
};

// Decides whether a routine name is selected by a pattern; an error for a bad pattern.
using Matcher =
    std::function<std::pair<bool, value::Error>(std::string_view pat, std::string_view str)>;

// Reads the runner's options, runs the selected routines in order, prints the report to standard
// output and returns the exit status.
//
//   --run PATTERN, --run=PATTERN  select the routines whose names the matcher accepts (default:
//                                 the empty pattern, which the matcher is asked about like any)
//   -v                            "=== RUN   NAME" before each routine, "--- PASS: NAME" or
//                                 "--- FAIL: NAME" after it
//   --list                        print the selected names, one a line, and run nothing
//   --help                        print the usage and run nothing
//
// Without -v only failing routines are named. Failure lines follow their routine's verdict,
// indented by four blanks. A run ends with the line "N passed, M failed" (routines).
// Status: 0 when every selected routine passed (and for --list, --help), 1 when one failed, 2 for
// a usage error or a bad pattern, reported on standard error. The matcher is asked about every
// entry before any routine runs, so a bad pattern runs nothing. A routine that throws is marked
// failed with the exception's text and the run goes on.
int Main(int argc, const char* const* argv, const Matcher& match, std::span<const Entry> tests);

// The assertion component. Each records a failure line through t and returns whether it held;
// a non-empty message leads the line.
// Equal compares by deep equality and shows both values.
bool Equal(T& t, const value::Value& expected, const value::Value& actual,
           std::string_view message = {});
// Fails when the value is absent or a nil list, map, reference, interface slot or function.
bool NotNil(T& t, const value::Value& v, std::string_view message = {});
// Fails when the error is ok (there is none).
bool NotNil(T& t, const value::Error& err, std::string_view message = {});

}  // namespace folio::check
