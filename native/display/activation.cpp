#include "display/activation.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <charconv>
#include <optional>
#include <utility>

namespace qualmor {
namespace {

// A startup id or token belongs to the window shown in answer to it; one
// that nothing used soon after (a splash that never handed over) is stale.
constexpr gint64 kActivationLifetimeUs = 30 * G_USEC_PER_SEC;

struct Noted {
  UserActivation activation;
  gint64 at = 0;
};

std::optional<Noted>& noted() {
  static std::optional<Noted> activation;
  return activation;
}

UserActivation take_noted() {
  std::optional<Noted> taken = std::exchange(noted(), std::nullopt);
  if (!taken || g_get_monotonic_time() - taken->at > kActivationLifetimeUs) return {};
  return std::move(taken->activation);
}

}  // namespace

UserActivation activation_from_startup_id(std::string_view id) {
  UserActivation activation{0, std::string(id)};
  const auto at = id.rfind("_TIME");
  if (at != std::string_view::npos) {
    const std::string_view digits = id.substr(at + 5);
    std::uint32_t time = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    if (error == std::errc() && end == digits.data() + digits.size()) activation.time = time;
  }
  return activation;
}

void note_user_activation(UserActivation activation) {
  noted() = Noted{std::move(activation), g_get_monotonic_time()};
}

void present_for_user(GtkWindow* window) {
  const UserActivation activation = take_noted();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  std::uint32_t time = activation.time;
#ifdef GDK_WINDOWING_X11
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (GDK_IS_X11_DISPLAY(display) && time == GDK_CURRENT_TIME && surface) {
    time = gdk_x11_get_server_time(surface);
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  // The compositor raises a window for a token it issued; GDK hands the
  // token on with the next focus request.
  if (GDK_IS_WAYLAND_DISPLAY(display) && !activation.token.empty()) {
    gdk_wayland_display_set_startup_notification_id(display, activation.token.c_str());
  }
#endif
  (void)display;
  gtk_window_present_with_time(window, time);
}

}  // namespace qualmor
