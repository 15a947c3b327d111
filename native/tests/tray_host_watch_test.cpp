/*
 * Checks that TrayHostWatch keeps asking a busy StatusNotifierWatcher until it answers.
 * BusyWatcher plays the panel's side on a private bus: it fails a set number of property reads and
 * then says that a host is registered. Its callbacks and those of the watch run from the default
 * main context, so neither gets on unless the test's loop turns it.
 */
#include "tray/tray_host_watch.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <vector>

namespace qualmor {
namespace {

constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "</interface></node>";

// A panel's watcher on a private session bus whose first reads fail, as
// kded's do while it is too busy to answer in time.
class BusyWatcher {
 public:
  BusyWatcher(const char* address, int failures) : failures_(failures) {
    // A connection of its own, so that the stub is a separate peer on the bus. The message bus
    // flag is needed for it to get a unique name, without which it could not own a well-known one.
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    info_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {nullptr, &BusyWatcher::get, nullptr, {}};
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    // The object is registered before the name is requested, so whoever sees the name appear finds
    // the property already there.
    owner_ = g_bus_own_name_on_connection(bus_, "org.kde.StatusNotifierWatcher",
                                          G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                          nullptr);
  }
  ~BusyWatcher() {
    // The name is given up while the connection is still open, and only then is the connection
    // closed and released.
    g_bus_unown_name(owner_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_dbus_node_info_unref(info_);
  }

 private:
  static GVariant* get(GDBusConnection*, const char*, const char*, const char*, const char*,
                       GError** error, gpointer self) {
    auto* watcher = static_cast<BusyWatcher*>(self);
    // Each failed read uses up one failure. With 25 set, reads 1 to 25 get an error and read 26
    // gets true.
    if (watcher->failures_ > 0) {
      --watcher->failures_;
      g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, "busy");
      return nullptr;
    }
    return g_variant_new_boolean(TRUE);
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint owner_ = 0;
  int failures_;
};

// Lists the whole sequence of reports: 25 failed reads must yield a single false and not one for
// each failure.
struct Case {
  int failures;
  std::vector<bool> reported;
};

class TrayHostWatchTest : public testing::TestWithParam<Case> {};

// However long the watcher stays busy, the panel it hosts is seen once it
// answers; until then the program knows of no tray.
TEST_P(TrayHostWatchTest, AWatcherBusyForAnyNumberOfReadsIsHeardOnceItAnswers) {
  GTestDBus* session = g_test_dbus_new(G_TEST_DBUS_NONE);
  // Also points DBUS_SESSION_BUS_ADDRESS at the private bus, which is how code that asks for the
  // session bus ends up there.
  g_test_dbus_up(session);
  {
    BusyWatcher watcher(g_test_dbus_get_bus_address(session), GetParam().failures);
    // Declared before the watch, whose callback writes to it, so it outlives the watch. The block
    // ends both bus users before the bus itself goes down.
    std::vector<bool> reported;
    TrayHostWatch watch([&reported](bool host) { reported.push_back(host); },
                        TrayHostWatchTiming{1000, 5, 20});
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    // Waits for a true report or for ten seconds. The iteration doesn't block, so the deadline is
    // checked even when nothing happens on the bus.
    while ((reported.empty() || !reported.back()) && g_get_monotonic_time() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    EXPECT_EQ(reported, GetParam().reported);
  }
  g_test_dbus_down(session);
  g_object_unref(session);
}

INSTANTIATE_TEST_SUITE_P(Reads, TrayHostWatchTest,
                         testing::Values(Case{0, {true}},
                                         // more than a few retries' worth
                                         Case{25, {false, true}}));

}  // namespace
}  // namespace qualmor
