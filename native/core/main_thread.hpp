#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <utility>

namespace qualmor {

// Runs a function on the GLib main thread (where every GTK and WebKit call
// belongs). Safe to call from any thread; the function runs later, never inline.
void post_to_main(std::function<void()> fn);

// Posts `fn` to the main thread on a lease of its target: the post holds only
// a weak handle, and `fn` runs with the target only if it still exists when
// the main loop gets to it. For work posted from other threads about objects
// the main thread may destroy meanwhile.
template <typename T, typename F>
void post_to_main_leased(std::weak_ptr<T> target, F fn) {
  post_to_main([target = std::move(target), fn = std::move(fn)]() mutable {
    if (std::shared_ptr<T> alive = target.lock()) fn(*alive);
  });
}

// Runs `fn` on the main thread (where window operations belong) and resumes
// the calling task on its own executor with the result. The task's thread is
// free meanwhile.
template <typename T, typename F>
boost::asio::awaitable<T> run_on_main(F fn) {
  auto executor = co_await boost::asio::this_coro::executor;
  co_return co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(T)>(
      [executor](auto handler, F fn) {
        // post_to_main wants a copyable function; the handler is move-only.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        post_to_main([shared, fn = std::move(fn), executor]() mutable {
          // Resuming inline would run the rest of the task on the main thread.
          boost::asio::post(executor, [shared, value = fn()]() mutable {
            std::move (*shared)(std::move(value));
          });
        });
      },
      boost::asio::use_awaitable, std::move(fn));
}

}  // namespace qualmor
