#pragma once

#include <string_view>

#include "core/json.hpp"

namespace qualmor {

// Deeper than any message of the program nests.
inline constexpr int kMaxJsonDepth = 64;

// Parses JSON text that comes from a page. Malformed text, and text nested
// deeper than kMaxJsonDepth, give a discarded value: copying or writing a
// document recurses once per level, so a message of nothing but brackets
// would otherwise overflow the stack after it had parsed.
Json parse_page_json(std::string_view text);

}  // namespace qualmor
