// Running an external program with a fixed argument list: no shell is involved, so no text handed
// over can become a command. The input goes to its standard input while its outputs are read, so
// large inputs and outputs cannot deadlock on full pipes. Safe to call from many threads at once.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "value/value.h"

namespace folio::helpers {

struct CommandResult {
  std::string out;     // standard output
  std::string err;     // standard error, when collected
  value::Error error;  // failed to start, or ended unsuccessfully ("exit status 1")
};

// What RunCommand keeps of a program's outputs by default: far beyond what a highlighter or a
// document converter writes for the largest text content may hold, low enough that a runaway
// program fails instead of filling the memory.
inline constexpr std::size_t kMaxCommandOutput = std::size_t{256} << 20;
inline constexpr std::size_t kMaxCommandStderr = std::size_t{64} << 10;

// Runs argv[0], found through the search path, with argv[1..] as its arguments and `input` on its
// standard input, and waits for it. Standard error is collected when `collectStderr` (its first
// kMaxCommandStderr bytes), otherwise discarded. The environment is the caller's. Output written
// before a failure is kept. A program whose standard output grows past `maxOutput` bytes is
// killed, and the result is the error "output larger than N bytes" with the output cut there.
CommandResult RunCommand(std::span<const std::string> argv, std::string_view input,
                         bool collectStderr, std::size_t maxOutput = kMaxCommandOutput);

// Whether a program of that name is found through the search path ("PATH").
bool LookPath(std::string_view name);

}  // namespace folio::helpers
