/*
 * Reads environment variables to settle two things: which GDK backends to try, and whether the
 * desktop tiles its windows. The variable lookup and the compositor probe come in as functions, so
 * both decisions depend only on what the caller passes.
 */
#include "display/choice.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace qualmor {

std::optional<std::string> choose_gdk_backends(const DisplayEnvironment& environment) {
  if (environment.gdk_backend) return std::nullopt;
  // The probe stands last in the condition, so it runs only in a Wayland session without a user
  // override.
  if (environment.wayland && environment.offers_layer_shell && environment.offers_layer_shell())
    return "wayland,x11";
  return "x11,wayland";
}

bool desktop_tiles_windows(const std::function<std::string(const char*)>& env) {
  for (const char* socket : {"SWAYSOCK", "I3SOCK", "HYPRLAND_INSTANCE_SIGNATURE"}) {
    if (!env(socket).empty()) return true;
  }
  // A colon-separated list of names, compared without regard to case.
  std::string desktops = env("XDG_CURRENT_DESKTOP");
  for (char& c : desktops) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t start = 0;
  // For "ubuntu:sway", end is 6 and then 11, giving "ubuntu" and "sway"; after the last name, end
  // + 1 passes the size and stops the loop.
  while (start <= desktops.size()) {
    const size_t end = std::min(desktops.find(':', start), desktops.size());
    const std::string name = desktops.substr(start, end - start);
    if (name == "sway" || name == "i3" || name == "hyprland" || name == "river") return true;
    start = end + 1;
  }
  return false;
}

std::string environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

DisplayEnvironment current_display_environment(std::function<bool()> offers_layer_shell) {
  // An empty variable counts as unset, so an empty GDK_BACKEND does not block the choice.
  auto set = [](const char* name) -> std::optional<std::string> {
    std::string value = environment_variable(name);
    if (value.empty()) return std::nullopt;
    return value;
  };
  return DisplayEnvironment{set("GDK_BACKEND"), set("WAYLAND_DISPLAY").has_value(),
                            std::move(offers_layer_shell)};
}

}  // namespace qualmor
