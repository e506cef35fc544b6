// folio-check: runs the check routines of the template-function library and exits with the
// runner's status.
#include "check/check.h"
#include "main/check_list.h"
#include "main/match.h"
#include "tpl/template/init.h"
#include "tpl/template_test/fixtures.h"

int main(int argc, char** argv) {
  // Libraries start before the check list exists, and all of it before any routine runs.
  folio::tpl::Init();
  folio::tpl::checks::RegisterFixtures();
  auto tests = folio::checkmain::Tests();
  return folio::check::Main(argc, argv, folio::checkmain::matchString, tests);
}
