#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/gobject_ptr.hpp"
#include "core/result.hpp"
#include "tray/item_registration.hpp"
#include "tray/tray_menu.hpp"

namespace qualmor {

struct TrayIconSetup {
  std::string id;
  GdkPixbuf* image = nullptr;  // borrowed
  // Further images the icon can switch to by name (borrowed).
  std::map<std::string, GdkPixbuf*> other_images;
  std::string tooltip;
  GtkMenu* menu = nullptr;  // borrowed; the icon keeps a reference
  std::function<void(const TrayIconEvent&)> on_icon;
};

struct AppIndicatorApi;

// The program's tray icons by id, shown as StatusNotifierItems through
// libayatana-appindicator3 (or libappindicator3), which is loaded when the
// first icon is added so that a desktop without it still runs the program.
class TrayRegistry {
 public:
  explicit TrayRegistry(ItemRegistrationTiming timing = {});
  ~TrayRegistry();
  TrayRegistry(const TrayRegistry&) = delete;
  TrayRegistry& operator=(const TrayRegistry&) = delete;

  Status add(const TrayIconSetup& setup);
  // Changes an icon's tooltip; false when there is no icon with that id.
  bool set_tooltip(std::string_view id, const std::string& text);
  // The menu of an icon, or null when there is no icon with that id.
  GtkMenu* menu(std::string_view id) const;
  // Switches an icon to one of its images by name (the id names the first).
  bool set_image(std::string_view id, const std::string& name);

  // What the icon's look follows: the paired state (restored when a helper
  // leaves) and whether a helper is connected (which a change of the paired
  // state must not hide).
  bool unattended_active = false;
  bool helper_connected = false;

 private:
  struct Icon;
  ItemRegistrationTiming timing_;
  std::unique_ptr<AppIndicatorApi> api_;
  std::map<std::string, std::unique_ptr<Icon>, std::less<>> icons_;
};

}  // namespace qualmor
