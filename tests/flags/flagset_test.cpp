/*
 * Exercises a set of command-line flags from definition through parsing to the usage listing. Most
 * tests build a Fixture, parse a list of arguments and then look at what is left behind: the bound
 * variables, the remaining arguments, the returned error and the captured output. How a parse
 * failure ends depends on the mode given to the constructor: ErrorReturn hands the error back,
 * ErrorExit ends the process with status 2 and ErrorRaise throws FatalError. CommandLine is shared
 * by the whole process, so tests that touch it must not leave flags or streams that disturb
 * others.
 */
#include "flags/flagset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace folio::flags {
namespace {

using Strings = std::vector<std::string>;

// A set with a bool "verbose" (-v), an int "count" (-c), a string "name" (-n) and a float
// "ratio" without shorthand; output captured.
struct Fixture {
  // Must stay the first member: members are initialised in declaration order, and the pointers
  // below come from defining flags on this set.
  FlagSet fs{"site", ErrorReturn};
  std::ostringstream out;
  bool* verbose = fs.BoolP("verbose", "v", false, "say more");
  int64_t* count = fs.IntP("count", "c", 0, "how many");
  std::string* name = fs.StringP("name", "n", "x", "Your name");
  double* ratio = fs.Float64("ratio", 0.5, "a ratio");
  // Done in the body, when both members exist. The set keeps writing to this stream, so the two
  // have to live together.
  Fixture() { fs.SetOutput(&out); }
};

// Sorted by name, with flags lacking a shorthand indented to line up with the others. The string
// default is quoted, the rest are not.
constexpr const char* kListing =
    "  -c, --count=0: how many\n"
    "  -n, --name=\"x\": Your name\n"
    "      --ratio=0.5: a ratio\n"
    "  -v, --verbose=false: say more\n";

// A long flag takes its value only after "=", so "--count 3" fails and 3 stays an argument. A
// shorthand takes the rest of its group or else the next argument, even one that looks like a
// flag: "-vc3" sets verbose and count 3, and "-n -v" sets name to "-v". Parsing goes on after a
// failure, so the expected values are those after the whole list.
TEST(FlagSetParse, ArgumentListsTable) {
  struct Case {
    Strings in;
    bool verbose;
    int64_t count;
    std::string name;
    Strings args;
    std::string err;  // empty: no error
  };
  const Case cases[] = {
      {{"-v", "-c", "3", "file"}, true, 3, "x", {"file"}, ""},
      {{"-vc3"}, true, 3, "x", {}, ""},
      {{"--count=3"}, false, 3, "x", {}, ""},
      {{"--count", "3"}, false, 0, "x", {"3"}, "flag needs an argument: --count"},
      {{"--verbose"}, true, 0, "x", {}, ""},
      {{"--verbose=false"}, false, 0, "x", {}, ""},
      {{"--verbose=maybe"},
       false,
       0,
       "x",
       {},
       "invalid argument \"maybe\" for --verbose=maybe: parsing \"maybe\": invalid syntax"},
      {{"--", "-v", "x"}, false, 0, "x", {"-v", "x"}, ""},
      {{"-", "", "a"}, false, 0, "x", {"-", "", "a"}, ""},
      {{"a", "-v", "b"}, true, 0, "x", {"a", "b"}, ""},
      {{"--name=", "-nbob"}, false, 0, "bob", {}, ""},
      {{"--name=a=b"}, false, 0, "a=b", {}, ""},
      {{"-n", "-v"}, false, 0, "-v", {}, ""},
      {{"-c"}, false, 0, "x", {}, "flag needs an argument: 'c' in -c"},
      {{"-vc"}, true, 0, "x", {}, "flag needs an argument: 'c' in -vc"},
      {{"---x"}, false, 0, "x", {}, "bad flag syntax: ---x"},
      {{"--=x"}, false, 0, "x", {}, "bad flag syntax: --=x"},
      {{"--nope"}, false, 0, "x", {}, "unknown flag: --nope"},
      // The argument after an unknown shorthand is taken as its value and skipped.
      {{"-zv", "skipped", "kept"}, false, 0, "x", {"kept"}, "unknown shorthand flag: 'z' in -zv"},
      {{"-z"}, false, 0, "x", {}, "unknown shorthand flag: 'z' in -z"},
      {{"-c", "x1"},
       false,
       0,
       "x",
       {"x1"},
       "invalid argument \"x1\" for -c: parsing \"x1\": invalid syntax"},
      // The error kept is the last flag's: a later success clears an earlier failure.
      {{"--nope", "-v"}, true, 0, "x", {}, ""},
      {{"-v", "--nope"}, true, 0, "x", {}, "unknown flag: --nope"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Values and Changed marks survive a parse, so each row needs a set of its own.
    Fixture f;
    Error err = f.fs.Parse(c.in);
    SCOPED_TRACE(i);
    EXPECT_EQ(err ? err.message() : "", c.err);
    EXPECT_EQ(*f.verbose, c.verbose);
    EXPECT_EQ(*f.count, c.count);
    EXPECT_EQ(*f.name, c.name);
    EXPECT_EQ(f.fs.Args(), c.args);
    // Holds for the failing rows as well: it tells that Parse ran, not that it succeeded.
    EXPECT_TRUE(f.fs.Parsed());
  }
}

TEST(FlagSetParse, FailureWritesMessageThenUsageOnce) {
  Fixture f;
  // An Error is true when something failed. The result is false here because --count=2 succeeded
  // last and cleared the error, yet the message for --nope has already been written.
  EXPECT_FALSE(f.fs.Parse({"--nope", "--count=2"}));
  EXPECT_EQ(*f.count, 2);
  EXPECT_EQ(f.out.str(), std::string("unknown flag: --nope\nUsage of site:\n") + kListing);
}

TEST(FlagSetParse, HelpWithoutSuchFlagPrintsUsage) {
  // The set defines neither "h" nor "help". The third list shows that help is also recognised
  // inside a group, after the v has been handled.
  for (const Strings& in : {Strings{"-h"}, Strings{"--help"}, Strings{"-vh"}}) {
    Fixture f;
    Error err = f.fs.Parse(in);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), ErrHelp.message());
    // Asking for help writes the usage alone, without the error line that an unknown flag gets.
    EXPECT_EQ(f.out.str(), std::string("Usage of site:\n") + kListing);
  }
  // A set's own callback replaces the default listing.
  Fixture f;
  int calls = 0;
  f.fs.Usage = [&] { ++calls; };
  EXPECT_TRUE(f.fs.Parse({"--help"}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.out.str(), "");
}

// EXPECT_EXIT runs its statement in a child process and matches what that writes to standard
// error, so these sets keep their default output. The last pattern needs a test binary whose name
// ends in "test_flags" and a CommandLine without other flags, so the test that defines cl-test in
// this process has to come later.
TEST(FlagSetParse, HelpInExitModeEndsWithStatus2) {
  EXPECT_EXIT(
      {
        FlagSet fs("site", ErrorExit);
        (void)fs.Parse({"-h"});
      },
      ::testing::ExitedWithCode(2), "Usage of site:");
  EXPECT_EXIT(
      {
        FlagSet fs("site", ErrorExit);
        fs.Int("count", 0, "");
        (void)fs.Parse({"--count=x"});
      },
      ::testing::ExitedWithCode(2), "invalid argument \"x\" for --count=x");
  // The program-wide set uses the program-wide usage callback.
  EXPECT_EXIT(
      {
        CommandLine.Int("port", 1313, "port to serve on");
        (void)CommandLine.Parse({"--help"});
      },
      ::testing::ExitedWithCode(2),
      ::testing::ContainsRegex("^Usage of [^\n]*test_flags:\n"
                               "      --port=1313: port to serve on\n$"));
}

TEST(FlagSetParse, RaiseModeThrowsTheError) {
  FlagSet fs("site", ErrorRaise);
  std::ostringstream out;
  fs.SetOutput(&out);
  try {
    (void)fs.Parse({"--nope"});
    // Reached only if Parse returns instead of throwing.
    FAIL() << "no exception";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "unknown flag: --nope");
  }
}

TEST(FlagSetParse, NotInterspersedStopsAtFirstArgument) {
  Fixture f;
  f.fs.SetInterspersed(false);
  // The "-c 1" before the first plain argument is still parsed; "a" and everything after it are
  // left alone, so -v stays text.
  EXPECT_FALSE(f.fs.Parse({"-c", "1", "a", "-v"}));
  EXPECT_EQ(*f.count, 1);
  EXPECT_FALSE(*f.verbose);
  EXPECT_EQ(f.fs.Args(), (Strings{"a", "-v"}));
}

TEST(FlagSetParse, LaterParseReplacesArgsKeepsMarks) {
  Fixture f;
  EXPECT_FALSE(f.fs.Parse({"-v", "a"}));
  EXPECT_FALSE(f.fs.Parse({"b"}));
  EXPECT_EQ(f.fs.Args(), (Strings{"b"}));
  // The second list didn't name verbose, but the mark from the first parse stays and NFlag still
  // counts it.
  EXPECT_TRUE(f.fs.Lookup("verbose")->Changed);
  EXPECT_EQ(f.fs.NFlag(), 1);
  // Parsing its own argument list is safe.
  EXPECT_FALSE(f.fs.Parse(f.fs.Args()));
  EXPECT_EQ(f.fs.Args(), (Strings{"b"}));
}

TEST(FlagSet, ArgsAccessors) {
  Fixture f;
  EXPECT_FALSE(f.fs.Parse({"a", "b"}));
  EXPECT_EQ(f.fs.NArg(), 2);
  EXPECT_EQ(f.fs.Arg(1), "b");
  // An index outside the list on either side gives an empty string. An empty argument looks the
  // same, so only NArg tells them apart.
  EXPECT_EQ(f.fs.Arg(-1), "");
  EXPECT_EQ(f.fs.Arg(2), "");
}

TEST(FlagSet, SetLookupVisit) {
  Fixture f;
  EXPECT_FALSE(f.fs.Parsed());
  EXPECT_TRUE(f.fs.HasFlags());
  EXPECT_FALSE(FlagSet("empty", ErrorReturn).HasFlags());
  EXPECT_EQ(f.fs.Lookup("nope"), nullptr);
  EXPECT_EQ(f.fs.Set("nope", "1").message(), "no such flag -nope");

  // A failed Set doesn't mark the flag as changed. Its message is the bare conversion error; the
  // "invalid argument" prefix with the flag's name comes from Parse.
  Error bad = f.fs.Set("count", "z");
  EXPECT_EQ(bad.message(), "parsing \"z\": invalid syntax");
  EXPECT_FALSE(f.fs.Lookup("count")->Changed);
  EXPECT_FALSE(f.fs.Set("ratio", "2"));
  EXPECT_FALSE(f.fs.Set("count", "4"));
  EXPECT_TRUE(f.fs.Lookup("count")->Changed);
  EXPECT_EQ(f.fs.Lookup("count")->DefValue, "0");
  // Counts flags, not calls: of the four calls to Set, those for ratio and count succeeded.
  EXPECT_EQ(f.fs.NFlag(), 2);
  EXPECT_EQ(f.out.str(), "");  // Set writes nothing

  std::string all, set;
  f.fs.VisitAll([&](Flag& fl) { all += fl.Name + " "; });
  // Visit passes over flags that were not set. Both walks go by name and not by the order of
  // setting: ratio was set first but is listed after count.
  f.fs.Visit([&](Flag& fl) { set += fl.Name + "=" + fl.Value->String() + " "; });
  EXPECT_EQ(all, "count name ratio verbose ");
  EXPECT_EQ(set, "count=4 ratio=2 ");
}

TEST(FlagSet, MovesWithItsFlags) {
  FlagSet made("site", ErrorReturn);
  std::ostringstream out;
  made.SetOutput(&out);
  bool* verbose = made.BoolP("verbose", "v", false, "");
  // Taken before the move to prove that the flag objects keep their address. The verbose pointer
  // must likewise stay bound, since callers hold on to both.
  Flag* flag = made.Lookup("verbose");
  FlagSet moved = std::move(made);
  EXPECT_EQ(moved.Lookup("verbose"), flag);
  EXPECT_FALSE(moved.Parse({"-v", "file"}));
  EXPECT_TRUE(*verbose);
  EXPECT_EQ(moved.Args(), std::vector<std::string>{"file"});
  FlagSet assigned("other", ErrorReturn);
  // The target takes over the name and the flags, so "other" is gone and -v still works below.
  assigned = std::move(moved);
  EXPECT_EQ(assigned.name(), "site");
  // Help is told apart by comparing errors, not texts.
  EXPECT_EQ(assigned.Parse({"--help"}), ErrHelp);
  EXPECT_NE(assigned.Parse({"--nope"}), ErrHelp);
  // Success compares equal to a default-constructed Error.
  EXPECT_EQ(assigned.Parse({"-v"}), Error());
}

// Mistakes in definitions throw FatalError even though this set was made with ErrorReturn, which
// governs parsing.
TEST(FlagSet, DefinitionErrorsAreFatal) {
  Fixture f;
  EXPECT_THROW(
      {
        try {
          f.fs.Int("count", 0, "again");
        } catch (const FatalError& e) {
          // EXPECT_THROW checks only the type, so the text is compared here and the exception is
          // then thrown on.
          EXPECT_STREQ(e.what(), "site flag redefined: count");
          throw;
        }
      },
      FatalError);
  // The first definition stands after the refused second one.
  EXPECT_EQ(f.fs.Lookup("count")->Usage, "how many");
  try {
    f.fs.IntP("wide", "ab", 0, "");
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "shorthand is more than one character");
  }
  EXPECT_NE(f.fs.Lookup("wide"), nullptr);  // kept under its long name
  try {
    f.fs.BoolP("very", "v", false, "");
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "shorthand redefinition");
  }
  EXPECT_THROW(f.fs.Var(nullptr, "null", ""), FatalError);
  EXPECT_THROW(f.fs.AddFlag(Flag{"null", "", "", nullptr, "", false}), FatalError);
  EXPECT_EQ(f.fs.Lookup("null"), nullptr);
  // The shorthand mistakes write a more detailed line than the text they throw. The two attempts
  // to add a flag with a null value write nothing.
  EXPECT_EQ(f.out.str(),
            "site flag redefined: count\n"
            "site shorthand more than ASCII character: ab\n"
            "site shorthand reused: 'v' for very already used for verbose\n");
}

TEST(FlagSetUsage, ListingWhole) {
  Fixture f;
  EXPECT_EQ(f.fs.FlagUsages(), kListing);
  f.fs.PrintDefaults();
  EXPECT_EQ(f.out.str(), kListing);

  // Defaults are printed in readable form: the newline and the quote in q's default are escaped,
  // which keeps the flag on one line, and 1,500,000 nanoseconds appear as 1.5ms.
  FlagSet g("g", ErrorReturn);
  g.String("empty", "", "no default");
  g.StringP("q", "q", "a\"b\n", "escaped");
  g.Duration("wait", Duration(1500000), "how long");
  g.IP("addr", ParseIP("192.0.2.1"), "address");
  g.IPMask("mask", std::nullopt, "mask");
  EXPECT_EQ(g.FlagUsages(),
            "      --addr=192.0.2.1: address\n"
            "      --empty=\"\": no default\n"
            "      --mask=<nil>: mask\n"
            "  -q, --q=\"a\\\"b\\n\": escaped\n"
            "      --wait=1.5ms: how long\n");
}

// The whole output is compared, so CommandLine may hold no flag but cl-test. The port flag of the
// exit test doesn't show up because it was defined in a child process.
TEST(FlagSetUsage, CommandLineIsProgramWide) {
  EXPECT_FALSE(CommandLine.name().empty());
  std::ostringstream out;
  CommandLine.SetOutput(&out);
  CommandLine.Bool("cl-test", true, "program-wide");
  PrintDefaults();
  EXPECT_EQ(out.str(), "      --cl-test=true: program-wide\n");
  // CommandLine outlives this test and the stream doesn't, so the pointer has to be taken back
  // before the stream is destroyed.
  CommandLine.SetOutput(nullptr);
}

}  // namespace
}  // namespace folio::flags
