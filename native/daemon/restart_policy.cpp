/*
 * Counts quick ends in a row to decide when restarting should stop; ended_unasked judges each run
 * by the time since handed_out, which spawned clears for the new daemon.
 */
#include "daemon/restart_policy.hpp"

#include "daemon/process.hpp"

namespace qualmor {

void RestartPolicy::spawned(Clock::time_point now) {
  spawned_at_ = now;
  handed_out_at_.reset();
}

void RestartPolicy::handed_out(Clock::time_point now) {
  handed_out_at_ = now;
  proving_ = false;
}

bool RestartPolicy::ended_unasked(Clock::time_point now, int wait_status) {
  ++ends_;
  last_status_ = wait_status;
  // A run never handed out is quick; with the default limit, 9999 ms is quick and 10000 ms is not.
  const bool quick = !handed_out_at_ || now - *handed_out_at_ < limits.served_well;
  handed_out_at_.reset();
  if (!quick) {
    // It ran well for a while: this is a crash, not a loop.
    quick_ends_ = 0;
    return false;
  }
  proving_ = true;
  ++quick_ends_;
  // By default the third quick end returns true; later ones return false, as given_up_ is already
  // set.
  if (given_up_ || quick_ends_ < limits.quick_ends) return false;
  given_up_ = true;
  return true;
}

void RestartPolicy::try_again() {
  quick_ends_ = 0;
  given_up_ = false;
}

std::string RestartPolicy::refusal() const {
  std::string text =
      "daemon keeps stopping (ended " + std::to_string(limits.quick_ends) + " times in a row";
  if (last_status_) text += "; last: " + describe_wait_status(*last_status_);
  return text + ")";
}

}  // namespace qualmor
