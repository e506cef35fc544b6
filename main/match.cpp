#include "main/match.h"

#include <re2/re2.h>

#include <memory>
#include <string>

namespace folio::checkmain {

namespace {

// The last pattern text compiled, and its compiled form (none after a failed compile, so that the
// next call compiles again).
std::string matchPat;
std::unique_ptr<re2::RE2> matchRe;
uint64_t compiles = 0;

}  // namespace

std::pair<bool, value::Error> matchString(std::string_view pat, std::string_view str) {
  if (!matchRe || pat != matchPat) {
    matchPat.assign(pat);
    re2::RE2::Options opts;
    opts.set_log_errors(false);  // the caller reports the error
    matchRe = std::make_unique<re2::RE2>(re2::StringPiece(pat.data(), pat.size()), opts);
    ++compiles;
    if (!matchRe->ok()) {
      value::Error err(matchRe->error());
      matchRe.reset();
      return {false, std::move(err)};
    }
  }
  return {re2::RE2::PartialMatch(re2::StringPiece(str.data(), str.size()), *matchRe), {}};
}

uint64_t matchCompiles() { return compiles; }

}  // namespace folio::checkmain
