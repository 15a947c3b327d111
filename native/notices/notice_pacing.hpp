#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "notices/background_notice.hpp"

namespace qualmor {

// A daemon whose helpers connect and leave thousands of times a minute must
// not bury the desktop in notices: at most this many reach it in any minute,
// the last of them kept back for the notice that sums a burst up.
inline constexpr std::size_t kNoticesPerMinute = 4;
inline constexpr std::int64_t kNoticeWindowMs = 60'000;
// A burst is summed up once nothing new came for this long, or once it has
// lasted a whole window: the newest notice held back stands for all of them,
// as it tells how things stand now.
inline constexpr std::int64_t kNoticeQuietMs = 5'000;

struct Notice {
  std::string title;
  std::string body;
  bool operator==(const Notice&) const = default;
};

// The pacing rule, on a clock in milliseconds that the caller reads.
class NoticePacing {
 public:
  // The notice to send at once, or none: then it is held back, in place of
  // any notice held before it.
  std::optional<Notice> offer(std::int64_t now, Notice notice);
  // When the held notice may go; none while nothing is held.
  std::optional<std::int64_t> due() const;
  // The held notice if it is due at `now`; it then counts as sent.
  std::optional<Notice> take_due(std::int64_t now);

 private:
  void forget_before(std::int64_t now);

  std::deque<std::int64_t> sent_;  // when the notices of the last window went
  std::optional<Notice> held_;
  bool in_burst_ = false;  // notices held back, and no quiet moment since
  std::int64_t held_since_ = 0;
  std::int64_t last_offer_ = 0;
};

// Wraps `send` so that what reaches it is paced as above, on the main loop's
// monotonic clock; a held notice goes from a main-loop timer. Main thread only.
NoticeSender paced_notices(NoticeSender send);

}  // namespace qualmor
