/*
 * Builds each diagnostic line with its newline in one buffer before writing it, so that a single
 * call normally carries both.
 */
#include "core/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace qualmor {

void log_raw_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // Nowhere left to report a failing standard error.
    }
    // After a short write, the loop goes on with the unwritten rest.
    data += written;
    left -= static_cast<size_t>(written);
  }
}

void log_line(std::string_view text) {
  std::string line("[pondra] ");
  line.append(text);
  log_raw_line(line);
}

}  // namespace qualmor
