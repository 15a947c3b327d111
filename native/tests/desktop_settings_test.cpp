// What the shell takes from the desktop: the settings portal's colour scheme
// and the time a launch's startup id carries.
#include <gtest/gtest.h>

#include "core/gobject_ptr.hpp"
#include "display/activation.hpp"
#include "shell/color_scheme.hpp"

namespace qualmor {
namespace {

// Read answers the value inside one more variant than SettingChanged and
// ReadOne carry; either must be understood.
TEST(DesktopSettings, PortalColourSchemeAsGtkDarkPreference) {
  struct Case {
    GVariant* value;
    std::optional<bool> dark;
  };
  const Case cases[] = {
      {g_variant_new_uint32(1), true},
      {g_variant_new_uint32(2), false},
      {g_variant_new_uint32(0), std::nullopt},
      {g_variant_new_uint32(7), std::nullopt},
      {g_variant_new_variant(g_variant_new_uint32(1)), true},
      {g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(2))), false},
      {g_variant_new_int32(1), std::nullopt},
      {g_variant_new_string("prefer-dark"), std::nullopt},
  };
  for (const Case& c : cases) {
    GVariant* value = g_variant_ref_sink(c.value);
    const GCharPtr text(g_variant_print(value, TRUE));
    EXPECT_EQ(portal_prefers_dark(value), c.dark) << text.get();
    g_variant_unref(value);
  }
}

TEST(DesktopSettings, StartupIdTime) {
  struct Case {
    const char* id;
    std::uint32_t time;
  };
  const Case cases[] = {
      {"gnome-shell-1234-host-qualmor_host-0_TIME4567890", 4567890},
      {"_TIME12", 12},
      {"a_TIME1_TIME99", 99},
      {"kde-token-without-time", 0},
      {"x_TIME", 0},
      {"x_TIME12abc", 0},
      {"x_TIME99999999999", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    const UserActivation activation = activation_from_startup_id(c.id);
    EXPECT_EQ(activation.time, c.time) << c.id;
    EXPECT_EQ(activation.token, c.id);
  }
}

}  // namespace
}  // namespace qualmor
