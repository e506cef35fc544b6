// Internal: what the preview adds to the pages it serves: the reload script (never written into
// the built files) and the page shown in place of every page while the last build failed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace folio::serve::detail {

inline constexpr std::string_view kEventsPath = "/__folio/events";
inline constexpr std::string_view kScriptPath = "/__folio/reload.js";

// The script the tag loads: it listens for reload events and reloads its page when the page's
// output changed, or swaps the changed stylesheets in place when only they did.
std::string_view ReloadScript();

// The tag before the last "</body>" (at the end when there is none). `build` names the build the
// page comes from, so that a change made before the script connected is not missed; `file` is
// the URL path of the file served (the 404 page for a missing one).
std::string InjectReload(std::string_view html, std::string_view build, std::string_view file);

// An HTML page listing `errors` (escaped), with the reload script.
std::string ErrorPage(const std::vector<std::string>& errors, std::string_view build,
                      std::string_view path);

// The data of one reload event: {"all":false,"pages":["/blog/a/"],"styles":["/css/site.css"]}.
// `files` are output paths relative to the site's root; any change that is neither a page nor a
// stylesheet (a script, an image) reloads every page.
std::string EventData(const std::vector<std::string>& files, bool all);

}  // namespace folio::serve::detail
