#include "platform/wayland_probe.hpp"

#include <wayland-client.h>

#include <string>

namespace qualmor {
namespace {

struct Search {
  std::string interface;
  bool found = false;
};

void on_global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  auto* search = static_cast<Search*>(data);
  if (search->interface == interface) search->found = true;
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener{on_global, on_global_remove};

}  // namespace

bool wayland_offers_global(std::string_view interface) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  Search search{std::string(interface)};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &search);
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return search.found;
}

}  // namespace qualmor
