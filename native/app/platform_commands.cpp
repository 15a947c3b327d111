#include "app/platform_commands.hpp"

#include "platform/opener.hpp"

namespace qualmor {
namespace {

Error not_found(const std::string& command) {
  return Error{"Command " + command + " not found"};
}

Result<std::string> string_arg(const Json& args, const std::string& key,
                               const std::string& command) {
  auto decoded = decode_args(command, {{key, ArgType::String}}, args);
  if (!decoded) return Error{decoded.error()};
  return decoded.value().at(key).get<std::string>();
}

Json monitor_json(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Json{{"name", model ? Json(model) : Json(nullptr)},
              {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
              {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
              {"scaleFactor", scale}};
}

}  // namespace

std::optional<std::string> system_locale() {
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    std::string tag = *name;
    if (tag == "C" || tag == "POSIX" || tag.rfind("C.", 0) == 0) continue;
    tag = tag.substr(0, tag.find_first_of(".@"));
    for (char& c : tag) {
      if (c == '_') c = '-';
    }
    return tag;
  }
  return std::nullopt;
}

Result<Json> PlatformCommands::invoke(const std::string& command, const Json& args,
                                      const Caller& caller) {
  if (!config_.acl_allows(caller.label, command)) {
    return Error{"Command " + command + " not allowed by ACL"};
  }
  const auto bar = command.find('|');
  const std::string service = command.substr(7, bar - 7);  // after "plugin:"
  const std::string name = command.substr(bar + 1);
  if (service == "app") return app_command(name);
  if (service == "event") return event_command(name, args, caller);
  if (service == "window") return window_command(name, args, caller);
  if (service == "os" && name == "locale") {
    auto locale = system_locale();
    return locale ? Json(*locale) : Json(nullptr);
  }
  if (service == "opener" && name == "open_url") {
    auto url = string_arg(args, "url", command);
    if (!url) return Error{url.error()};
    if (auto opened = open_external_url(url.value()); !opened) return Error{opened.error()};
    return Json(nullptr);
  }
  return not_found(command);
}

Result<Json> PlatformCommands::app_command(const std::string& name) {
  const Identity& id = config_.identity;
  if (name == "version") return Json(id.version);
  if (name == "name") return Json(id.product_name);
  if (name == "identifier") return Json(id.identifier);
  return not_found("plugin:app|" + name);
}

Result<Json> PlatformCommands::event_command(const std::string& name, const Json& args,
                                             const Caller& caller) {
  const std::string command = "plugin:event|" + name;
  auto event = string_arg(args, "event", command);
  if (!event) return Error{event.error()};
  if (!is_valid_event_name(event.value())) {
    return Error{"invalid event name: " + event.value()};
  }
  if (name == "listen") return Json(windows_.listen(caller.label, event.value()));
  if (name == "unlisten") {
    if (!args.contains("eventId") || !args["eventId"].is_number_integer()) {
      return Error{"invalid args `eventId` for command `unlisten`: expected an integer"};
    }
    windows_.unlisten(caller.label, args["eventId"].get<long>());
    return Json(nullptr);
  }
  if (name == "emit") {
    windows_.emit(event.value(), args.value("payload", Json(nullptr)));
    return Json(nullptr);
  }
  return not_found(command);
}

Result<Json> PlatformCommands::window_command(const std::string& name, const Json& args,
                                              const Caller& caller) {
  const std::string label = args.contains("label") && args["label"].is_string()
                                ? args["label"].get<std::string>()
                                : caller.label;
  GdkDisplay* display = gdk_display_get_default();
  if (name == "available_monitors") {
    Json list = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return list;
  }
  if (name == "primary_monitor") {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor ? monitor_json(monitor) : Json(nullptr);
  }
  GtkWindow* window = windows_.window(label);
  if (!window) return Error{"window '" + label + "' not found"};
  GtkWidget* widget = GTK_WIDGET(window);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  if (name == "is_visible") return Json(static_cast<bool>(gtk_widget_get_visible(widget)));
  if (name == "is_focused") return Json(static_cast<bool>(gtk_window_is_active(window)));
  if (name == "is_decorated") return Json(static_cast<bool>(gtk_window_get_decorated(window)));
  if (name == "is_resizable") return Json(static_cast<bool>(gtk_window_get_resizable(window)));
  if (name == "is_maximized") return Json(static_cast<bool>(gtk_window_is_maximized(window)));
  if (name == "is_minimized") {
    const bool iconified =
        gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED);
    return Json(iconified);
  }
  if (name == "title") {
    const char* title = gtk_window_get_title(window);
    return Json(title ? title : "");
  }
  if (name == "scale_factor") return Json(scale);
  if (name == "outer_position" || name == "inner_position") {
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    return Json{{"x", x * scale}, {"y", y * scale}};
  }
  if (name == "outer_size" || name == "inner_size") {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return Json{{"width", width * scale}, {"height", height * scale}};
  }
  if (name == "current_monitor") {
    if (!gdk_window) return Json(nullptr);
    return monitor_json(gdk_display_get_monitor_at_window(display, gdk_window));
  }
  return not_found("plugin:window|" + name);
}

}  // namespace qualmor
