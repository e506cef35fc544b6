// Groupings of states shared by the scanners, the plans and the context helpers.
#pragma once

#include <string_view>

#include "engine/escape/context.h"

namespace folio::engine::escape::detail {

inline bool isJsState(State s) { return s >= State::JS && s <= State::JSLineCmt; }
inline bool isCssState(State s) { return s >= State::CSS && s <= State::CSSBlockCmt; }
inline bool isCssUrlState(State s) {
  return s == State::CSSDqURL || s == State::CSSSqURL || s == State::CSSURL;
}
inline bool hasUrlPart(State s) { return s == State::URL || isCssUrlState(s); }
// States that may hold an attribute value (with a delimiter) or element content (without one).
inline bool isValueState(State s) { return s >= State::Attr && s <= State::CSSBlockCmt; }
// States inside a start or end tag, outside attribute values.
inline bool isTagState(State s) { return s >= State::TagName && s <= State::BeforeValue; }

// The tag name of a special element ("script", ...), "none" for Element::None.
std::string_view elementName(Element e);

}  // namespace folio::engine::escape::detail
