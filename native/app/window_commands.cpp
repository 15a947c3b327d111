#include "app/window_commands.hpp"

#include "core/host_errors.hpp"
#include "core/log.hpp"
#include "core/windows.hpp"

namespace qualmor {
namespace {

constexpr const char* kAllowedSystemUrls[] = {
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture",
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
};
// Both entries are exactly 77 characters long, so one length serves for either; an entry of
// another length would need this changed.
constexpr size_t kSystemUrlLength = 77;

// at() throws when the member is missing and get() when it is not a string; neither case is turned
// into an Error here.
std::string label_arg(const Json& args) {
  return args.at("label").get<std::string>();
}

}  // namespace

Result<Json> complete_splash(WindowFacility& windows) {
  if (!windows.exists(kMainWindow))
    return Error{"main window not found", host_error::kWindowNotFound};
  if (auto shown = windows.show(kMainWindow); !shown) return shown.failure();
  (void)windows.focus(kMainWindow);
  if (windows.exists(kSplashWindow)) (void)windows.request_close(kSplashWindow);
  return Json(nullptr);
}

Result<Json> show_window(WindowFacility& windows, const AppConfig& config,
                         const std::string& label) {
  if (windows.exists(label)) {
    log_raw_line("[show_window] '" + label + "' \u2014 show existing");
  } else {
    log_raw_line("[show_window] '" + label + "' \u2014 not found, recreating from config");
    const WindowConfig* entry = config.window(label);
    if (!entry) return Error{"no window config for '" + label + "'", host_error::kWindowNotFound};
    // A copy: the recreated window gets its table settings, nothing carried over.
    const WindowConfig fresh = *entry;
    if (auto created = windows.create(fresh); !created) {
      return Error{"build('" + label + "') failed: " + created.error(), host_error::kWindowFailed};
    }
  }
  if (auto shown = windows.show(label); !shown) return shown.failure();
  (void)windows.focus(label);
  windows.emit("window-shown", Json(label));
  return Json(nullptr);
}

Result<Json> minimize_window(WindowFacility& windows, const std::string& label) {
  if (!windows.exists(label)) {
    return Error{"window '" + label + "' not found", host_error::kWindowNotFound};
  }
  if (auto done = windows.minimize(label); !done) {
    return Error{"minimize failed: " + done.error(), host_error::kWindowFailed};
  }
  return Json(nullptr);
}

Result<Json> open_system_url(const std::string& url) {
  bool allowed = false;
  if (url.size() >= kSystemUrlLength) {
    for (const char* prefix : kAllowedSystemUrls) {
      // Compares the first 77 characters with a whole entry: a shorter URL never gets this far,
      // and whatever follows character 77 is ignored.
      allowed = allowed || url.compare(0, kSystemUrlLength, prefix) == 0;
    }
  }
  if (!allowed) return Error{"URL not in allowlist: " + url};
  // An allowed URL ends in an error too; the check above only decides which of the two messages
  // the caller gets.
  return Error{"system URL opening only supported on macOS"};
}

Json check_mac_permissions() {
  return Json{
      {"os", "linux"}, {"screenRecording", true}, {"accessibility", true}, {"allGranted", true}};
}

void register_window_commands(Dispatcher& dispatcher, WindowFacility& windows,
                              const AppConfig& config, ProgramExits exits) {
  const std::vector<ArgSpec> label = {{"label", ArgType::String}};
  dispatcher.add_main("complete_splash", {},
                      [&windows](const Json&, const Caller&) { return complete_splash(windows); });
  dispatcher.add_main("show_window", label, [&windows, &config](const Json& args, const Caller&) {
    return show_window(windows, config, label_arg(args));
  });
  dispatcher.add_main("close_window", label, [&windows](const Json& args, const Caller&) {
    const std::string name = label_arg(args);
    if (windows.exists(name)) (void)windows.request_close(name);
    return Result<Json>(Json(nullptr));
  });
  dispatcher.add_main("hide_window", label, [&windows](const Json& args, const Caller&) {
    const std::string name = label_arg(args);
    if (windows.exists(name)) (void)windows.hide(name);
    return Result<Json>(Json(nullptr));
  });
  dispatcher.add_main("minimize_window", label, [&windows](const Json& args, const Caller&) {
    return minimize_window(windows, label_arg(args));
  });
  dispatcher.add_main("open_system_url", {{"url", ArgType::String}},
                      [](const Json& args, const Caller&) {
                        return open_system_url(args.at("url").get<std::string>());
                      });
  dispatcher.add_main("check_mac_permissions", {}, [](const Json&, const Caller&) {
    return Result<Json>(check_mac_permissions());
  });
  // The main window's own way out, for desktops whose tray is missing or
  // cannot open menus: what the tray's "Beenden" does.
  dispatcher.add_main("quit_app", {},
                      [quit = std::move(exits.quit)](const Json&, const Caller&) -> Result<Json> {
                        quit();
                        return Json(nullptr);
                      });
  dispatcher.add_main(
      "relaunch_app", {},
      [relaunch = std::move(exits.relaunch)](const Json&, const Caller&) -> Result<Json> {
        relaunch();
        return Json(nullptr);
      });
  // The permission requests exist for macOS; here everything is granted.
  for (const char* name : {"force_reset_tcc_and_request", "request_accessibility_access",
                           "request_screen_recording_access", "reset_and_request_accessibility",
                           "reset_and_request_screen_recording"}) {
    dispatcher.add_main(name, {},
                        [](const Json&, const Caller&) { return Result<Json>(Json(true)); });
  }
}

}  // namespace qualmor
