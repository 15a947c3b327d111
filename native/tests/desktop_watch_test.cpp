#include "display/desktop_watch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "own_sway.hpp"

// The desktop watch on a headless sway of the test's own, whose outputs the
// test rearranges as a user does in the desktop's settings.
namespace qualmor {
namespace {

TEST(DesktopWatch, TellsEachChangeOfTheMonitorsOnceItHasSettled) {
  const OwnSway* sway = open_sway_display();
  ASSERT_TRUE(sway) << "no sway of its own";
  int calls = 0;
  DesktopWatch watch([&] { ++calls; });
  run_for(400);
  EXPECT_EQ(calls, 0) << "told of a change that was not";
  const char* changes[] = {
      "output HEADLESS-2 scale 1",  // a burst: scale, size, arrangement
      "output HEADLESS-2 position 0 480",
      "output HEADLESS-1 resolution 800x600",
      "output HEADLESS-2 scale 2 position 640 100",
      "output HEADLESS-1 resolution 640x480",
  };
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    calls = 0;
    ASSERT_TRUE(sway->command(change));
    EXPECT_TRUE(run_until([&] { return calls > 0; }));
    run_for(400);
    EXPECT_EQ(calls, 1);
  }
  calls = 0;
  watch.poke();
  watch.poke();
  EXPECT_TRUE(run_until([&] { return calls > 0; }));
  run_for(400);
  EXPECT_EQ(calls, 1) << "two pokes at once are one change";
}

TEST(DesktopWatch, TellsNothingOnceGone) {
  ASSERT_TRUE(open_sway_display()) << "no sway of its own";
  int calls = 0;
  {
    DesktopWatch watch([&] { ++calls; });
    watch.poke();
  }
  run_for(400);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace qualmor
