// A page's markup turned into its content, summary, plain text, word count and table
// of contents.
#pragma once

#include "site/detail/model.h"

namespace folio::site::detail {

inline constexpr int kSummaryWords = 70;
inline constexpr int kWordsPerMinute = 200;

void RenderContent(Page& page);

// The text of HTML without its tags, comments and scripts, with the common character references
// decoded.
std::string PlainText(std::string_view html);

}  // namespace folio::site::detail
