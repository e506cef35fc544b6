/*
 * Joins a flag and its separate value into one argument before the flag parser sees them, looking
 * in the flag set to learn which flags take a value.
 */
#include "tools/site/args.h"

namespace folio::tools {

std::vector<std::string> JoinValues(const flags::FlagSet& fs,
                                    const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (a.starts_with("--") && a.find('=') == std::string::npos && i + 1 < args.size()) {
      flags::Flag* f = fs.Lookup(a.substr(2));
      // An unknown name or a bool flag stays as it is, so the word after it remains an argument of
      // its own.
      if (f && f->Value->Type() != "bool") {
        out.push_back(a + "=" + args[++i]);
        continue;
      }
    }
    if (a.size() == 2 && a[0] == '-' && a[1] != '-' && i + 1 < args.size()) {
      bool found = false;
      fs.VisitAll([&](flags::Flag& f) {
        if (f.Shorthand == a.substr(1) && f.Value->Type() != "bool") found = true;
      });
      if (found) {
        // Short flags join without "=": -j 4 becomes -j4.
        out.push_back(a + args[++i]);
        continue;
      }
    }
    out.push_back(a);
  }
  return out;
}

}  // namespace folio::tools
