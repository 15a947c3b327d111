#include "display/wayland_probe.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace qualmor {
namespace {

using Clock = std::chrono::steady_clock;

// A compositor answers its globals in about a millisecond; one that has not
// answered by then is treated as offering nothing, so that a stuck socket
// never holds up the start.
constexpr std::chrono::milliseconds kAnswerWait{1000};

struct Search {
  std::string interface;
  bool found = false;
  bool answered = false;
};

void on_global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  auto* search = static_cast<Search*>(data);
  if (search->interface == interface) search->found = true;
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener{on_global, on_global_remove};

void on_sync_done(void* data, wl_callback*, uint32_t) {
  static_cast<Search*>(data)->answered = true;
}

const wl_callback_listener kSyncListener{on_sync_done};

// wl_display_roundtrip with a deadline: reads and dispatches until the sync
// callback (which the compositor answers after every global) has fired.
void await_answer(wl_display* display, const Search& search, Clock::time_point deadline) {
  while (!search.answered) {
    if (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) return;
      continue;
    }
    wl_display_flush(display);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd readable{wl_display_get_fd(display), POLLIN, 0};
    const int ready = left > 0 ? ::poll(&readable, 1, static_cast<int>(left)) : 0;
    if (ready <= 0) {
      wl_display_cancel_read(display);
      if (ready < 0 && errno == EINTR) continue;
      return;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return;
  }
}

}  // namespace

bool wayland_offers_global(std::string_view interface) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  Search search{std::string(interface)};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &search);
  wl_callback* sync = wl_display_sync(display);
  wl_callback_add_listener(sync, &kSyncListener, &search);
  await_answer(display, search, Clock::now() + kAnswerWait);
  wl_callback_destroy(sync);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return search.answered && search.found;
}

}  // namespace qualmor
