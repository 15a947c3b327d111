#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace qualmor {

// One thread of its own that runs jobs one after another in the order they
// were posted: for work that must stay off the main thread (files, where a
// slow disk would freeze the interface) and must keep its order (writes).
class SerialWorker {
 public:
  SerialWorker() : guard_(io_.get_executor()), thread_([this] { io_.run(); }) {}
  // Runs what was posted, then ends the thread.
  ~SerialWorker() {
    guard_.reset();
    thread_.join();
  }
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> job) { boost::asio::post(io_, std::move(job)); }

  // Runs `job` after everything posted before it and waits for it, at most
  // `limit`: false when it had not finished by then (it still runs later).
  bool run_and_wait(std::function<void()> job, std::chrono::milliseconds limit) {
    auto finished = std::make_shared<std::promise<void>>();
    auto future = finished->get_future();
    post([job = std::move(job), finished] {
      job();
      finished->set_value();
    });
    return future.wait_for(limit) == std::future_status::ready;
  }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  std::thread thread_;
};

}  // namespace qualmor
