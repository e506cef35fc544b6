// folio serve: the live preview, a subcommand of folio.
#pragma once

#include <string>
#include <vector>

namespace folio::tools {

// The arguments after "serve"; returns the exit status.
int Serve(const std::vector<std::string>& args);

}  // namespace folio::tools
