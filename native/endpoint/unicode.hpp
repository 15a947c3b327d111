#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qualmor {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 text for messages: every ill-formed part becomes U+FFFD,
// one replacement per maximal ill-formed subpart.
std::string lossy_utf8(std::string_view bytes);

// The value of an environment variable, or nothing when it is unset or its
// value is not valid UTF-8 (such a value counts as unset).
std::optional<std::string> unicode_env(const char* name);

}  // namespace qualmor
