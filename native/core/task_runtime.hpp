#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/thread_pool.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "core/main_thread.hpp"

namespace qualmor {

// The asynchronous task runtime: a small worker pool for the commands that
// wait (daemon start-up, the indicator slide) so the main loop never blocks.
namespace detail {
// Parameters are taken by value so they live in the coroutine frame.
template <typename T>
boost::asio::awaitable<void> run_task(boost::asio::awaitable<T> task, std::function<void(T)> done,
                                      std::function<T(std::exception_ptr)> on_exception) {
  std::optional<T> value;
  try {
    value.emplace(co_await std::move(task));
  } catch (...) {
    value.emplace(on_exception(std::current_exception()));
  }
  post_to_main(
      [done = std::move(done), value = std::move(*value)]() mutable { done(std::move(value)); });
}
}  // namespace detail

class TaskRuntime {
 public:
  explicit TaskRuntime(unsigned threads = 2) : pool_(threads) {}
  ~TaskRuntime() { pool_.join(); }
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  boost::asio::any_io_executor executor() { return pool_.get_executor(); }

  // Starts a coroutine on the pool and hands its result to `done` on the main
  // thread. An escaping exception becomes `on_exception`'s result instead, so
  // every task reports exactly once.
  template <typename T>
  void spawn(boost::asio::awaitable<T> task, std::function<void(T)> done,
             std::function<T(std::exception_ptr)> on_exception) {
    boost::asio::co_spawn(
        pool_, detail::run_task(std::move(task), std::move(done), std::move(on_exception)),
        boost::asio::detached);
  }

  void stop() { pool_.stop(); }

 private:
  boost::asio::thread_pool pool_;
};

}  // namespace qualmor
