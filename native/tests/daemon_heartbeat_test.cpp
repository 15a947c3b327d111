/*
 * Checks the heartbeat at two levels: HeartbeatBeat, the timing rule, is driven with made-up time
 * points and needs no waiting, while Heartbeat runs in real time against a silent socket. Its
 * verdicts are collected under a lock, since they may come from another thread.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "daemon/heartbeat.hpp"
#include "daemon_test_support.hpp"

namespace qualmor {
namespace {

using namespace std::chrono_literals;
using Clock = HeartbeatBeat::Clock;

// The decision alone, along one daemon's life: answering, frozen, woken.
TEST(HeartbeatBeat, OneMissedDeadlineMakesTheDaemonNotRespondingUntilItAnswers) {
  HeartbeatBeat beat({.interval = 2s, .deadline = 3s});
  const Clock::time_point t0{};
  EXPECT_TRUE(beat.due(t0)) << "a new daemon is asked at once";
  beat.sent(t0);
  EXPECT_FALSE(beat.due(t0 + 10s)) << "never a second beat while one waits";
  EXPECT_FALSE(beat.answered(t0 + 1ms)) << "no news: it was answering";
  // The interval runs from the answer at 1 ms, not from the sending at 0, so the next beat is due
  // at 2 s + 1 ms.
  EXPECT_FALSE(beat.due(t0 + 2s));
  EXPECT_TRUE(beat.due(t0 + 2s + 1ms)) << "asked again once the answer is the interval old";

  beat.sent(t0 + 2s);
  // Sent at 2 s with 3 s to answer gives 5 s. Each miss moves the deadline on by the 2 s interval,
  // to 7 s and then 9 s.
  EXPECT_EQ(beat.deadline(), t0 + 5s);
  EXPECT_FALSE(beat.missed(t0 + 5s - 1ms));
  EXPECT_TRUE(beat.missed(t0 + 5s));
  EXPECT_FALSE(beat.responding());
  EXPECT_FALSE(beat.missed(t0 + 7s - 1ms)) << "told again only an interval later";
  EXPECT_TRUE(beat.missed(t0 + 7s));
  EXPECT_EQ(beat.deadline(), t0 + 9s);

  EXPECT_TRUE(beat.answered(t0 + 61s)) << "the late answer ends it";
  EXPECT_TRUE(beat.responding());
  beat.sent(t0 + 63s);
  // The beat sent at 63 s has until 66 s; nothing of the earlier misses carries over.
  EXPECT_FALSE(beat.missed(t0 + 65s));
}

// The sink keeps a pointer to this object, so it must outlive the heartbeat that calls it.
struct Verdicts {
  std::mutex lock;
  std::vector<std::pair<std::uint32_t, bool>> heard;
  HeartbeatVerdict sink() {
    return [this](std::uint32_t pid, bool responding) {
      std::lock_guard held(lock);
      heard.emplace_back(pid, responding);
    };
  }
  std::vector<std::pair<std::uint32_t, bool>> now() {
    std::lock_guard held(lock);
    return heard;
  }
};

// A daemon that takes the connection and never says a word (nor finishes
// the WebSocket handshake) is found out by the deadline, not by a minute of
// timed-out calls.
TEST(Heartbeat, ADaemonThatAcceptsButNeverAnswersMissesTheDeadline) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  // The kernel completes connections to a listening socket without accept being called, so the
  // client connects and then hears nothing.
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const EndpointDescriptor silent{
      "host", "ws://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/rpc", "token", 4242,
      "1"};
  Verdicts verdicts;
  const auto started = Clock::now();
  {
    Heartbeat heartbeat(
        {.interval = 100ms, .deadline = 500ms}, [&] { return silent; }, verdicts.sink());
    ASSERT_TRUE(test::eventually([&] { return !verdicts.now().empty(); }, 10s));
  }
  // A verdict before the 500 ms deadline would be wrong as well.
  EXPECT_GE(Clock::now() - started, 500ms);
  // The verdict may have been repeated by now, so each one is checked.
  for (const auto& verdict : verdicts.now()) {
    EXPECT_EQ(verdict, (std::pair<std::uint32_t, bool>{4242, false}));
  }
  ::close(listener);
}

}  // namespace
}  // namespace qualmor
