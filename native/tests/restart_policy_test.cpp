/*
 * Drives RestartPolicy with made-up times, so hours of daemon life are tested without a process or
 * a wait. Each Life is a pair of durations and an exit status; Lifetimes plays it as spawned, then
 * handed_out if the daemon got that far, then ended_unasked. The tests then read from the policy
 * whether it gave up, whether the next daemon must prove itself and how it words its refusal.
 */
#include "daemon/restart_policy.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "daemon/process.hpp"

namespace qualmor {
namespace {

using namespace std::chrono_literals;
using Clock = RestartPolicy::Clock;

// In a Linux wait status the exit code sits in the second byte, so exit(1) is 256. The low seven
// bits hold the signal and 0x80 marks a core dump, so the last value is 11 + 128 = 139.
constexpr int kExit0 = 0;                  // raw wait status of exit(0)
constexpr int kExit1 = 1 << 8;             // exit(1)
constexpr int kKilled = SIGKILL;           // killed by SIGKILL
constexpr int kSegfault = SIGSEGV | 0x80;  // SIGSEGV with a core dump

// One daemon's life: how long it ran before its endpoint went to the pages
// (none: it ended before), then how long it served before it ended.
struct Life {
  std::optional<Clock::duration> handed_out_after;
  Clock::duration served;
  int status = kExit0;
};

struct Case {
  const char* name;
  std::vector<Life> lives;
  bool given_up;
  bool must_prove;
};

// Lives one after another and reports how each end was taken.
struct Lifetimes {
  RestartPolicy policy;
  // Starts at the clock's epoch; the tests depend only on differences between times.
  Clock::time_point now{};
  std::vector<bool> gave_up_at;

  // Moves the clock on as it goes: {100ms, 1s} is handed out at 100 ms and ends at 1.1 s. The next
  // life starts at the moment this one ended.
  void live(const Life& life) {
    policy.spawned(now);
    if (life.handed_out_after) {
      now += *life.handed_out_after;
      policy.handed_out(now);
    }
    now += life.served;
    // True is returned only for the end that makes the policy give up, which the table test checks
    // by counting.
    gave_up_at.push_back(policy.ended_unasked(now, life.status));
  }
};

class Lives : public ::testing::TestWithParam<Case> {};

TEST_P(Lives, AreCountedAsTheyEnded) {
  Lifetimes run;
  for (const Life& life : GetParam().lives) run.live(life);
  EXPECT_EQ(run.policy.given_up(), GetParam().given_up);
  EXPECT_EQ(run.policy.must_prove(), GetParam().must_prove);
  // Giving up is said once, at the end that caused it.
  const auto said = std::count(run.gave_up_at.begin(), run.gave_up_at.end(), true);
  EXPECT_EQ(said, GetParam().given_up ? 1 : 0);
  if (GetParam().given_up) {
    EXPECT_TRUE(run.gave_up_at.back());
  }
}

// Three quick ends in a row are the limit, and what counts is the time after the handing out: {5s,
// 9s} lasts 14 s in all and is still quick. Serving for 10 s clears the count, so two quick ends,
// a good life and two more leave it at 2 and not 4.
INSTANTIATE_TEST_SUITE_P(
    RestartPolicy, Lives,
    ::testing::Values(
        Case{"one_crash_after_a_long_day", {{100ms, 8h}}, false, false},
        Case{"ending_a_second_after_the_start",
             {{100ms, 1s}, {std::nullopt, 1s}, {std::nullopt, 1s}},
             true,
             true},
        Case{"two_quick_ends_are_not_yet_a_loop", {{100ms, 1s}, {std::nullopt, 1s}}, false, true},
        // It stays up while nobody connects and dies when a page does.
        Case{"dying_right_after_accepting_a_connection",
             {{100ms, 50ms}, {5s, 50ms}, {5s, 50ms}},
             true,
             true},
        Case{"a_daemon_that_served_well_starts_the_count_afresh",
             {{100ms, 1s}, {std::nullopt, 1s}, {5s, 10s}, {100ms, 1s}, {std::nullopt, 1s}},
             false,
             true},
        Case{"announced_but_ending_before_it_served_well",
             {{100ms, 9s}, {5s, 9s}, {5s, 9s}},
             true,
             true},
        Case{"never_announcing_and_ending",
             {{std::nullopt, 200ms}, {std::nullopt, 200ms}, {std::nullopt, 200ms}},
             true,
             true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RestartPolicy, ADaemonThatStayedUpIsHandedOutWithoutProvingItself) {
  Lifetimes run;
  run.live({100ms, 1s});
  ASSERT_TRUE(run.policy.must_prove());
  run.policy.spawned(run.now);
  // The proving time runs from the spawn, not from the end of the daemon before.
  EXPECT_EQ(run.policy.proven_at(), run.now + RestartLimits{}.proving_time);
  run.policy.handed_out(run.now + 5s);
  EXPECT_FALSE(run.policy.must_prove());
}

TEST(RestartPolicy, TryingAgainCountsAfreshButStillProvesTheNextDaemon) {
  Lifetimes run;
  for (int i = 0; i < 3; ++i) run.live({std::nullopt, 1s});
  ASSERT_TRUE(run.policy.given_up());
  // The count goes back to zero, so two more quick ends are not enough and the third gives up
  // again. The duty to prove itself stays.
  run.policy.try_again();
  EXPECT_FALSE(run.policy.given_up());
  EXPECT_TRUE(run.policy.must_prove());
  run.live({std::nullopt, 1s});
  run.live({std::nullopt, 1s});
  EXPECT_FALSE(run.policy.given_up());
  run.live({std::nullopt, 1s});
  EXPECT_TRUE(run.policy.given_up());
}

TEST(RestartPolicy, LimitsAreSettable) {
  Lifetimes run;
  // With quick_ends at 1 the first quick end gives up. Serving 150 ms passes the 100 ms limit and
  // is not counted; serving 50 ms is.
  run.policy.limits = {.quick_ends = 1, .proving_time = 50ms, .served_well = 100ms};
  run.live({10ms, 150ms});
  EXPECT_FALSE(run.policy.given_up());
  run.live({10ms, 50ms});
  EXPECT_TRUE(run.policy.given_up());
}

TEST(RestartPolicy, RefusalNamesTheLastEnd) {
  const std::vector<std::pair<int, std::string>> ends = {
      {kExit0, "exit status 0"},
      {kExit1, "exit status 1"},
      {kKilled, "signal 9 (SIGKILL)"},
      {kSegfault, "signal 11 (SIGSEGV)"},
  };
  for (const auto& [status, text] : ends) {
    Lifetimes run;
    // Three quick ends are needed before there is a refusal to word; all have the same status,
    // which the text names as the last.
    for (int i = 0; i < 3; ++i) run.live({std::nullopt, 1s, status});
    EXPECT_EQ(run.policy.refusal(),
              "daemon keeps stopping (ended 3 times in a row; last: " + text + ")");
    EXPECT_EQ(describe_wait_status(status), text);
  }
}

}  // namespace
}  // namespace qualmor
