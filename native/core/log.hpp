#pragma once

#include <string_view>

namespace qualmor {

// Writes one diagnostic line to standard error with the "[pondra] " prefix.
// Lines are written whole (one write call) so that threads do not interleave.
void log_line(std::string_view text);

// Writes one line to standard error exactly as given, for the few lines that
// carry another prefix or none.
void log_raw_line(std::string_view text);

}  // namespace qualmor
