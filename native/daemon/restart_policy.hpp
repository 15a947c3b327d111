#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qualmor {

// How many times a daemon that keeps ending is started again. An end is
// "quick" when the daemon had not yet served `served_well` since pages were
// given its endpoint (or never got there): a daemon that crashes on a bad
// configuration, or the moment a page connects.
struct RestartLimits {
  int quick_ends = 3;
  // A daemon started after a quick end is given to no page before it has
  // run this long: nobody reads out credentials of a daemon about to vanish.
  std::chrono::milliseconds proving_time{5000};
  std::chrono::milliseconds served_well{10000};
};

// The accounting behind the shell's restarts of its daemon. Only ends the
// shell did not ask for are told to it; stop, restart, quit and relaunch end
// the daemon without a word here. Pure bookkeeping: the caller passes the time.
class RestartPolicy {
 public:
  using Clock = std::chrono::steady_clock;

  RestartLimits limits;

  // A new daemon was started at `now`.
  void spawned(Clock::time_point now);
  // Its endpoint goes to the pages from `now` on.
  void handed_out(Clock::time_point now);
  // The daemon ended on its own with raw wait status `wait_status`. True when
  // this end makes the shell give up.
  bool ended_unasked(Clock::time_point now, int wait_status);
  // Someone asked for a daemon again ("try again", an explicit restart): the
  // count starts afresh. A daemon that ended quickly is still proven first.
  void try_again();

  bool given_up() const { return given_up_; }
  // Whether the daemon now starting must stay up for `proving_time` first.
  bool must_prove() const { return proving_; }
  Clock::time_point proven_at() const { return spawned_at_ + limits.proving_time; }
  // Every end told so far, to notice whether a vanished child was one.
  std::uint64_t ends() const { return ends_; }
  // The refusal `start_daemon` answers with once the shell has given up.
  std::string refusal() const;

 private:
  Clock::time_point spawned_at_{};
  std::optional<Clock::time_point> handed_out_at_;
  std::optional<int> last_status_;
  int quick_ends_ = 0;
  std::uint64_t ends_ = 0;
  bool proving_ = false;
  bool given_up_ = false;
};

}  // namespace qualmor
