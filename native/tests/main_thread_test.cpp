#include "core/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace qualmor {
namespace {

// Runs what is posted to the main loop until nothing is left.
void run_posted() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(MainThread, LeasedPostRunsOnlyWhileItsTargetLives) {
  auto kept = std::make_shared<std::vector<int>>();
  auto dropped = std::make_shared<std::vector<int>>();
  int dropped_runs = 0;
  // Posted from another thread, as the tray's D-Bus filter does.
  std::thread([&] {
    post_to_main_leased(std::weak_ptr(kept), [](std::vector<int>& v) { v.push_back(1); });
    post_to_main_leased(std::weak_ptr(dropped),
                        [&dropped_runs](std::vector<int>&) { ++dropped_runs; });
  }).join();
  // The main thread lets one target go before the loop gets to the posts.
  dropped.reset();
  run_posted();
  EXPECT_EQ(*kept, std::vector<int>{1});
  EXPECT_EQ(dropped_runs, 0);
}

}  // namespace
}  // namespace qualmor
