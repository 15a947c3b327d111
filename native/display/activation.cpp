#include "display/activation.hpp"

#include <glib.h>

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

UserActivation take_user_activation() {
  std::optional<Noted> taken = std::exchange(noted(), std::nullopt);
  if (!taken || g_get_monotonic_time() - taken->at > kActivationLifetimeUs) return {};
  return std::move(taken->activation);
}

}  // namespace qualmor
