#include "tray/item_registration.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "busy_watcher.hpp"

namespace qualmor {
namespace {

constexpr const char* kItemPath = "/org/ayatana/NotificationItem/qualmor_host";

// What the registration touches of the indicator library's object: its
// connection-changed signal and its icon-theme-path property. The library
// itself needs a display to fall back to when a registration fails, which
// the sanitized run has not; the registration's own offers are what is
// tested here.
GType indicator_type() {
  static const GType type = [] {
    auto class_init = [](gpointer klass, gpointer) {
      auto* object_class = G_OBJECT_CLASS(klass);
      object_class->set_property = [](GObject*, guint, const GValue*, GParamSpec*) {};
      object_class->get_property = [](GObject*, guint, GValue* value, GParamSpec*) {
        g_value_set_string(value, "");
      };
      g_object_class_install_property(
          object_class, 1,
          g_param_spec_string("icon-theme-path", nullptr, nullptr, "", G_PARAM_READWRITE));
      g_signal_new("connection-changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                   nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_BOOLEAN);
    };
    return g_type_register_static_simple(G_TYPE_OBJECT, "QualmorTestIndicator",
                                         sizeof(GObjectClass), class_init, sizeof(GObject), nullptr,
                                         GTypeFlags{});
  }();
  return type;
}

template <typename Done>
bool spin_until(Done done, gint64 limit_us) {
  const gint64 deadline = g_get_monotonic_time() + limit_us;
  while (!done() && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return done();
}

void spin_for(gint64 us) {
  spin_until([] { return false; }, us);
}

class ItemRegistrationTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    indicator_ = G_OBJECT(g_object_new(indicator_type(), nullptr));
  }
  void TearDown() override {
    g_object_unref(indicator_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  const char* address() { return g_test_dbus_get_bus_address(bus_); }

  GTestDBus* bus_ = nullptr;
  GObject* indicator_ = nullptr;
};

// However often a busy watcher refuses, it is offered the item again until it
// takes it, then no more; a watcher that comes later (a panel restarting) is
// offered it anew.
TEST_P(ItemRegistrationTest, ABusyWatcherIsOfferedTheItemUntilItTakesIt) {
  const int refusals = GetParam();
  ItemRegistration registration(indicator_, "/theme", kItemPath, {20, 80});
  for (int watcher_number = 1; watcher_number <= 2; ++watcher_number) {
    auto watcher = std::make_unique<BusyWatcher>(address(), 0, refusals);
    ASSERT_TRUE(spin_until([&] { return !watcher->items().empty(); }, 10 * G_USEC_PER_SEC))
        << "watcher " << watcher_number << " asked " << watcher->registrations() << " times";
    const int offered = watcher->registrations();
    EXPECT_GT(offered, refusals);
    // Taken: at most an offer already under way, then none, over five of the
    // longest pauses.
    spin_for(400 * 1000);
    EXPECT_LE(watcher->registrations(), offered + 1);
    for (const std::string& item : watcher->items()) EXPECT_EQ(item, kItemPath);
    watcher.reset();
    spin_for(50 * 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, ItemRegistrationTest, testing::Values(0, 1, 6));

// Once the library reports the item taken, the registration offers nothing of
// its own.
TEST_F(ItemRegistrationTest, AnItemTheLibraryRegisteredIsNotOfferedAgain) {
  BusyWatcher watcher(address(), 0, 0);
  ItemRegistration registration(indicator_, "/theme", kItemPath, {100, 100});
  g_signal_emit_by_name(indicator_, "connection-changed", TRUE);
  spin_for(300 * 1000);
  EXPECT_EQ(watcher.registrations(), 0);
}

}  // namespace
}  // namespace qualmor
