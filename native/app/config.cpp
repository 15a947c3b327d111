/*
 * Builds the shell's compiled-in settings as one plain value and answers lookups on it. Three
 * helpers each fill a window description, and the builder gathers them with the identity, the
 * updater settings and the access lists. The permission check relies on the builder having sorted
 * the command list, so code that fills or extends that list elsewhere must sort it again. Nothing
 * here opens a window or contacts a server.
 */
#include "app/config.hpp"

#include <algorithm>
#include <utility>

#include "app/build_settings.hpp"
#include "core/windows.hpp"
#include "indicator/placement.hpp"

namespace qualmor {
namespace {

WindowConfig splash_window() {
  WindowConfig w;
  w.label = kSplashWindow;
  w.url = kSplashUrl;
  // A title of its own: window managers number windows that share one.
  w.title = "Qualmor Host \u2013 Start";
  w.width = 600;
  w.height = 480;
  w.centered = true;
  // The only one of the three windows that starts visible; the main and indicator windows begin
  // hidden.
  w.visible = true;
  w.resizable = false;
  w.decorations = false;
  return w;
}

WindowConfig main_window() {
  WindowConfig w;
  w.label = kMainWindow;
  w.url = kMainUrl;
  w.title = "Qualmor Host";
  w.width = 720;
  w.height = 560;
  // The window opens at 720 by 560 and this minimum lets it shrink by 120 and 100 at most.
  w.min_width = 600;
  w.min_height = 460;
  w.centered = true;
  w.visible = false;
  w.close_hides = true;
  return w;
}

WindowConfig indicator_window() {
  WindowConfig w;
  w.label = kIndicatorWindow;
  w.url = kIndicatorUrl;
  w.title = "Remote-Support aktiv";
  // Size comes from named constants, unlike the literal sizes of the other two windows, so other
  // code can use the same numbers.
  w.width = kIndicatorWidth;
  w.height = kIndicatorHeight;
  w.visible = false;
  w.resizable = false;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.focus = false;
  w.focusable = false;
  w.edge_panel = true;
  w.shadow = false;
  return w;
}

// Platform commands every window may use, by service.
const std::pair<const char*, std::vector<const char*>> kAllowedCommands[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "pondra_version",
      "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"os", {"locale"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "theme",
      "title"}},
};

}  // namespace

const WindowConfig* AppConfig::window(std::string_view label) const {
  auto it = std::find_if(windows.begin(), windows.end(),
                         [&](const WindowConfig& w) { return w.label == label; });
  // The pointer refers into this object's own vector: it dangles once the config is destroyed or
  // the vector reallocates. An unknown label gives null, so callers must check.
  return it == windows.end() ? nullptr : &*it;
}

// Both tests must pass, and both compare whole strings, case included. The labels are scanned in
// any order, while the commands are searched by halving. From the main window "plugin:os|locale"
// passes; a bare "locale" does not, as the list holds only prefixed names.
bool AppConfig::acl_allows(std::string_view label, std::string_view command) const {
  return std::find(acl_labels.begin(), acl_labels.end(), label) != acl_labels.end() &&
         std::binary_search(acl_commands.begin(), acl_commands.end(), command);
}

AppConfig build_app_config() {
  AppConfig config;
  // Filled by position, so the values must keep the order in which Identity declares its fields;
  // all five are strings, and a swap would still compile.
  config.identity = {"Qualmor Host", "0.5.2", "com.qualmor.host", "qualmor-host",
                     "Qualmor Host \u2014 remote screen-share host (Pondra shell)"};
  // Lookup by label ignores this order, but the baseline benchmark opens windows in it, and in
  // shared mode relates later views to the first one's.
  config.windows = {splash_window(), main_window(), indicator_window()};

  const std::string update_base = std::string("https://") + build_settings::kUpdateHost;
  config.updater.active = true;
  // The double-braced parts are stored literally; nothing here replaces them.
  config.updater.endpoints = {
      update_base + "/storage/releases/host/pondra/{{target}}-{{arch}}/latest.json",
      update_base + "/storage/releases/host/pondra-latest.json"};
  config.updater.pubkey = build_settings::kUpdaterPubkey;
  config.updater.windows_install_mode = "passive";

  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};

  // Kept apart from the window table: a window added there gets no platform commands until its
  // label is listed here too.
  config.acl_labels = {kIndicatorWindow, kMainWindow, kPairingLabel, kPairingManagementLabel,
                       kSplashWindow};
  for (const auto& [service, commands] : kAllowedCommands) {
    for (const char* command : commands) {
      // Service "os" with command "locale" becomes "plugin:os|locale", the exact text a caller has
      // to pass to the check.
      config.acl_commands.push_back(std::string("plugin:") + service + "|" + command);
    }
  }
  // Needed by the binary search in acl_allows, which could miss permitted commands in an unsorted
  // list.
  std::sort(config.acl_commands.begin(), config.acl_commands.end());
  return config;
}

}  // namespace qualmor
