#pragma once

#include <sys/types.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "endpoint/endpoint.hpp"

namespace qualmor {

// A value behind a mutex that is only reachable while the mutex is held.
template <typename T>
class Guarded {
 public:
  template <typename F>
  decltype(auto) with(F&& use) {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::forward<F>(use)(value_);
  }

 private:
  std::mutex mutex_;
  T value_{};
};

// An asynchronous mutex whose waiters are admitted in arrival order. A
// capacity-1 channel does the queueing: a send takes the lock (it waits while
// the slot is full) and a receive frees it. The concurrent channel is used
// because waiters run on several worker threads at once.
class AsyncLock {
 public:
  class Guard {
   public:
    explicit Guard(AsyncLock* lock) : lock_(lock) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_ != nullptr) lock_->unlock();
    }

   private:
    AsyncLock* lock_;
  };

  explicit AsyncLock(boost::asio::any_io_executor executor) : slot_(std::move(executor), 1) {}

  boost::asio::awaitable<Guard> lock() {
    co_await slot_.async_send(boost::system::error_code{}, boost::asio::use_awaitable);
    co_return Guard(this);
  }

 private:
  void unlock() {
    slot_.try_receive([](boost::system::error_code) {});
  }

  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> slot_;
};

// The handle of the daemon process this shell started. Dropping it does not
// end or reap the process; only `reap_dead_child` and `kill_and_reap_child` wait.
struct DaemonChild {
  pid_t pid;
};

// Everything the shell knows about its daemon, shared by all daemon commands.
// `cached_endpoint` and `child` are held only briefly and never together;
// `spawn_lock` is held across one whole spawn sequence, waits included.
struct DaemonState {
  explicit DaemonState(boost::asio::any_io_executor executor) : spawn_lock(std::move(executor)) {}

  Guarded<std::optional<EndpointDescriptor>> cached_endpoint;
  AsyncLock spawn_lock;
  Guarded<std::optional<DaemonChild>> child;
  // Told the pid of every child started, so that its exit can be noticed
  // (and the child reaped) without waiting for the next start.
  std::function<void(pid_t)> watch_child;
};

}  // namespace qualmor
