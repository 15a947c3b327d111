#pragma once

#include <mutex>
#include <utility>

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

}  // namespace qualmor
