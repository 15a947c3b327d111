#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "endpoint/endpoint.hpp"

namespace qualmor {

// The largest message the daemon's contract ever needs is a list of pairings
// or monitors, a few KiB; anything past this is no answer of a sound daemon
// and closes the connection it came on, with a log line.
inline constexpr std::size_t kDaemonMessageMaxBytes = 1024 * 1024;
std::string daemon_message_too_large();

// How often the shell asks its daemon whether it still answers, and how long
// the answer may take. A frozen daemon is found out within the two together
// (6 s): its credentials leave the screen well within 10 s.
struct HeartbeatTiming {
  std::chrono::milliseconds interval{3000};
  std::chrono::milliseconds deadline{3000};
};

// The heartbeat's bookkeeping, without any socket: a beat is a call (or the
// opening of the connection) that the daemon has to answer by the deadline.
// The caller passes the time.
class HeartbeatBeat {
 public:
  using Clock = std::chrono::steady_clock;

  explicit HeartbeatBeat(HeartbeatTiming timing = {}) : timing_(timing) {}

  // Whether a new beat is due at `now`: the last answer is `interval` old and
  // no beat is waiting. A daemon found not responding is asked nothing more
  // until the beat under way is answered.
  bool due(Clock::time_point now) const;
  // A beat went out at `now`.
  void sent(Clock::time_point now);
  // The daemon answered at `now`. True when this ends its not responding.
  bool answered(Clock::time_point now);
  // True when the beat under way has passed its deadline at `now`: from
  // then on the daemon is not responding. Said again every `interval` while
  // it stays silent, so that what could not be done the first time (ending
  // a daemon a helper was still connected to) is done once it can.
  bool missed(Clock::time_point now);
  bool responding() const { return !told_at_; }
  // When `missed` may next say so, if a beat waits.
  std::optional<Clock::time_point> deadline() const;

 private:
  HeartbeatTiming timing_;
  std::optional<Clock::time_point> waiting_since_;
  std::optional<Clock::time_point> last_answer_;
  // When the daemon was last said not to respond; none while it does.
  std::optional<Clock::time_point> told_at_;
};

// What the heartbeat tells: the daemon `pid` announced stopped answering
// (false) or answers again (true). Called on the heartbeat's own thread.
using HeartbeatVerdict = std::function<void(std::uint32_t pid, bool responding)>;

// The shell's own connection to its daemon, on a thread of its own so that a
// busy main thread never makes a daemon look silent: every `interval` it
// calls `ping`, the cheapest call of the daemon's contract, on the daemon
// `endpoint()` names (none: no daemon to watch), and it tells `verdict` when
// an answer misses its deadline (and again every `interval` while none
// comes) and when one comes after all. A connection
// that does not open by the deadline is a missed answer too; one the daemon
// closes is opened again at the next beat. The token is never logged.
class Heartbeat {
 public:
  Heartbeat(HeartbeatTiming timing, std::function<std::optional<EndpointDescriptor>()> endpoint,
            HeartbeatVerdict verdict);
  ~Heartbeat();
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

  struct Loop;

 private:
  std::unique_ptr<Loop> loop_;
};

}  // namespace qualmor
