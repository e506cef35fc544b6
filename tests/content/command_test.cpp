/*
 * Starts real programs such as cat, head, sh and yes through RunCommand and checks the output, the
 * error stream and the error text that come back. The cases centre on pipes that fill up, close
 * early or do not end.
 */
#include "helpers/content/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folio::helpers {
namespace {

CommandResult run(std::vector<std::string> argv, std::string_view input = "",
                  bool stderrToo = true) {
  return RunCommand(argv, input, stderrToo);
}

// Eight MiB is far more than a pipe holds, and cat writes while it still reads, so sending all the
// input before draining the output would leave both sides waiting.
TEST(RunCommand, LargeInputAndOutputDoNotDeadlock) {
  std::string big(8 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = '\n';
  CommandResult r = run({"cat"}, big);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.out.size(), big.size());
  EXPECT_TRUE(r.out == big);
}

// head exits with most of the input unsent; the failed write to its closed pipe must not become an
// error.
TEST(RunCommand, ProgramThatStopsReadingEarly) {
  CommandResult r = run({"head", "-c", "10"}, std::string(8 << 20, 'y'));
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.out, std::string(10, 'y'));
}

TEST(RunCommand, OutputsApartAndArgumentsVerbatim) {
  // The second sh is $0, so "$@" starts at a b; printf repeats its format for each argument.
  CommandResult r = run({"sh", "-c", "printf '%s|' \"$@\"; echo err >&2", "sh", "a b", "$(x);`y`"});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.out, "a b|$(x);`y`|");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(run({"sh", "-c", "echo err >&2"}, "", false).err, "");
}

TEST(RunCommand, Failures) {
  CommandResult r = run({"sh", "-c", "echo out; exit 7"});
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error.message(), "exit status 7");
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(run({"sh", "-c", "kill -9 $$"}).error.message(), "signal: Killed");
  EXPECT_EQ(run({"no-such-program-here"}).error.message(),
            "exec: \"no-such-program-here\": executable file not found in $PATH");
  EXPECT_FALSE(LookPath("no-such-program-here"));
  EXPECT_TRUE(LookPath("sh"));
}

TEST(RunCommand, EndlessOutputIsCutAndTheProgramStopped) {
  std::vector<std::string> yes = {"yes"};
  // yes does not end by itself, so the call returns only if the limit stops it.
  CommandResult r = RunCommand(yes, "", true, 1 << 20);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error.message(), "output larger than 1048576 bytes");
  EXPECT_EQ(r.out.size(), size_t{1} << 20);
  // Standard error is bounded too, and draining it never blocks the program.
  r = run({"sh", "-c", "head -c 3000000 /dev/zero >&2; echo done"});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.out, "done\n");
  EXPECT_EQ(r.err.size(), kMaxCommandStderr);
}

}  // namespace
}  // namespace folio::helpers
