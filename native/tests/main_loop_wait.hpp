#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

// Waits of the display tests, each running the default main loop meanwhile.
namespace qualmor {

// Runs the main loop until `done` or five seconds have passed.
inline bool run_until(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Lets the main loop run for `ms`, long past the placement's settling pause.
inline void run_for(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

}  // namespace qualmor
