#pragma once

#include <optional>
#include <string>

namespace qualmor {

// The user's locale as a BCP 47 tag ("de-CH"), or nothing when unknown.
std::optional<std::string> system_locale();

}  // namespace qualmor
