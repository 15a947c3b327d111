#include "notices/notice_pacing.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qualmor {
namespace {

const Notice kArrived{"A helper connected", "Someone is now connected."};
const Notice kLeft{"The helper left", "The remote connection has ended."};

struct Sent {
  std::int64_t at;
  Notice notice;
  bool operator==(const Sent&) const = default;
};

// Offers notices at the given times and lets the held one go whenever it is
// due, as the main loop's timer does; what reached the desktop, and when.
std::vector<Sent> run(const std::vector<std::pair<std::int64_t, Notice>>& offers,
                      std::int64_t until) {
  NoticePacing pacing;
  std::vector<Sent> sent;
  auto drain = [&](std::int64_t now) {
    while (auto when = pacing.due()) {
      if (*when > now) break;
      auto notice = pacing.take_due(*when);
      EXPECT_TRUE(notice);
      sent.push_back({*when, *notice});
    }
  };
  for (const auto& [at, notice] : offers) {
    drain(at);
    if (auto now = pacing.offer(at, notice)) sent.push_back({at, *now});
  }
  drain(until);
  return sent;
}

// A helper whose connection flaps: a pair every `step` ms from `start` on.
std::vector<std::pair<std::int64_t, Notice>> flapping(std::int64_t start, int pairs,
                                                      std::int64_t step) {
  std::vector<std::pair<std::int64_t, Notice>> offers;
  for (int i = 0; i < pairs; ++i) {
    offers.emplace_back(start + i * step, kArrived);
    offers.emplace_back(start + i * step + step / 2, kLeft);
  }
  return offers;
}

TEST(NoticePacing, NoticesOfAnOrdinaryDayGoAtOnce) {
  const auto sent = run({{0, kArrived}, {600'000, kLeft}, {900'000, kArrived}}, 2'000'000);
  EXPECT_EQ(sent, (std::vector<Sent>{{0, kArrived}, {600'000, kLeft}, {900'000, kArrived}}));
}

TEST(NoticePacing, AFloodIsSummedUpByItsNewestNoticeOnceQuiet) {
  // 5,000 pairs within 5 s.
  const auto sent = run(flapping(1'000, 5'000, 1), 120'000);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], (Sent{1'000, kArrived}));
  EXPECT_EQ(sent[1], (Sent{1'000, kLeft}));
  EXPECT_EQ(sent[2], (Sent{1'001, kArrived}));
  // The last offer came at 1,000 + 4,999 ms; quiet for 5 s after it.
  EXPECT_EQ(sent[3], (Sent{1'000 + 4'999 + kNoticeQuietMs, kLeft}));
}

TEST(NoticePacing, NoMinuteHasMoreThanAFewNotices) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int64_t, Notice>> offers;
  };
  const Case cases[] = {
      // Bursts just far enough apart to be summed up each.
      {"bursts every 6 s",
       [] {
         std::vector<std::pair<std::int64_t, Notice>> all;
         for (int burst = 0; burst < 40; ++burst) {
           auto one = flapping(burst * 6'000, 10, 10);
           all.insert(all.end(), one.begin(), one.end());
         }
         return all;
       }()},
      // A flood that never pauses, for ten minutes.
      {"a flood without end", flapping(0, 60'000, 10)},
      // A pair every 4 s: never quiet, never more than a pair at a time.
      {"a slow flap", flapping(0, 150, 4'000)},
  };
  for (const Case& c : cases) {
    const auto sent = run(c.offers, 1'000'000);
    for (std::size_t i = kNoticesPerMinute; i < sent.size(); ++i) {
      EXPECT_GE(sent[i].at - sent[i - kNoticesPerMinute].at, kNoticeWindowMs)
          << c.what << ": notice " << i;
    }
    // A flood that goes on is still told of, about once a window.
    ASSERT_FALSE(sent.empty()) << c.what;
    EXPECT_GE(sent.size(), static_cast<std::size_t>(c.offers.back().first / kNoticeWindowMs))
        << c.what;
    // The newest word stands last.
    EXPECT_EQ(sent.back().notice, c.offers.back().second) << c.what;
  }
}

TEST(NoticePacing, NothingIsDueWhileNothingIsHeld) {
  NoticePacing pacing;
  EXPECT_FALSE(pacing.due());
  EXPECT_TRUE(pacing.offer(0, kArrived));
  EXPECT_FALSE(pacing.due());
  EXPECT_FALSE(pacing.take_due(1'000'000));
}

}  // namespace
}  // namespace qualmor
