/*
 * Builds the complete tagged line first, then writes it in one call.
 */
#include "standin_log.hpp"

#include <string>

#include "core/log.hpp"

namespace qualmor::standin {

void standin_log(std::string_view text) {
  std::string line("[standin] ");
  line.append(text);
  log_raw_line(line);
}

}  // namespace qualmor::standin
