/*
 * Checks two decisions taken from the environment alone: which GDK backends to allow and in what
 * order, and whether the desktop tiles windows. Both functions get their surroundings passed in,
 * as a probe callback or a variable reader, so no display or real environment variable is needed.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "display/choice.hpp"

namespace qualmor {
namespace {

TEST(DisplayChoice, NativeWaylandOnlyWhereTheCompositorOffersTheLayerShell) {
  struct Case {
    const char* what;
    std::optional<std::string> gdk_backend;
    bool wayland;
    bool layer_shell;
    // nullopt where GDK_BACKEND is already set: no list is imposed then.
    std::optional<std::string> backends;
    int probes;  // connections to the compositor
  };
  const Case cases[] = {
      {"sway, KWin", std::nullopt, true, true, "wayland,x11", 1},
      {"GNOME, weston", std::nullopt, true, false, "x11,wayland", 1},
      {"an X11 session", std::nullopt, false, false, "x11,wayland", 0},
      // The user's choice stands, and nobody asks the compositor.
      {"GDK_BACKEND=x11 on sway", "x11", true, true, std::nullopt, 0},
      {"GDK_BACKEND=wayland on GNOME", "wayland", true, false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    int probes = 0;
    const DisplayEnvironment environment{c.gdk_backend, c.wayland, [&] {
                                           ++probes;
                                           return c.layer_shell;
                                         }};
    EXPECT_EQ(choose_gdk_backends(environment), c.backends) << c.what;
    EXPECT_EQ(probes, c.probes) << c.what;
  }
}

TEST(DisplayChoice, TilingDesktopsByWhatTheySetForTheirPrograms) {
  using Env = std::map<std::string, std::string>;
  // XDG_CURRENT_DESKTOP is a colon-separated list: "wlroots:River" counts through one of its
  // entries, while "swayfx-like" does not count for merely starting with "sway".
  const std::pair<Env, bool> cases[] = {
      {{{"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}}, true},
      {{{"HYPRLAND_INSTANCE_SIGNATURE", "abc"}}, true},
      {{{"XDG_CURRENT_DESKTOP", "sway"}}, true},
      {{{"XDG_CURRENT_DESKTOP", "wlroots:River"}}, true},
      {{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, false},
      {{{"XDG_CURRENT_DESKTOP", "KDE"}}, false},
      {{{"XDG_CURRENT_DESKTOP", "swayfx-like"}}, false},
      {{}, false},
  };
  for (const auto& [env, tiles] : cases) {
    // Before C++20 a lambda cannot capture a structured binding directly, hence the init capture.
    const auto read = [&env = env](const char* name) {
      auto it = env.find(name);
      return it == env.end() ? std::string() : it->second;
    };
    // The last case sets no variable, so begin() must not be dereferenced for it.
    EXPECT_EQ(desktop_tiles_windows(read), tiles) << (env.empty() ? "" : env.begin()->second);
  }
}

}  // namespace
}  // namespace qualmor
