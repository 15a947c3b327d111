#pragma once

#include <string>

#include "core/result.hpp"

namespace qualmor {

// Whether the system's opener may be handed this URL: web, mail and phone only.
bool is_openable_url(const std::string& url);

// Hands the URL to the desktop's default handler.
Status open_external_url(const std::string& url);

}  // namespace qualmor
