#include "app/platform_commands.hpp"

#include "core/opener.hpp"
#include "core/system_locale.hpp"

namespace qualmor {
namespace {

std::string platform_command(const std::string& service, const std::string& command) {
  return "plugin:" + service + "|" + command;
}

bool is_platform_command(const std::string& command) {
  // Both marks are needed: "plugin:app|version" is a platform command, "stop_daemon" is not.
  return command.starts_with("plugin:") && command.find('|') != std::string::npos;
}

// Physical pixels, as the pages' window API reports them. A monitor without a
// model has no name.
Json monitor_json(const Monitor& monitor) {
  // In a braced Json, a list of pairs that each begin with a string becomes an object, so position
  // comes out with the keys x and y. The numbers are passed on as they are, unlike the window's in
  // position_json and size_json, which are scaled.
  return Json{{"name", monitor.name.empty() ? Json(nullptr) : Json(monitor.name)},
              {"position", {{"x", monitor.x}, {"y", monitor.y}}},
              {"size", {{"width", monitor.width}, {"height", monitor.height}}},
              {"scaleFactor", monitor.scale_factor}};
}

// Keeps two cases apart for the page: a failed lookup stays an error, while a lookup that finds no
// monitor succeeds with null.
Result<Json> optional_monitor_json(const Result<std::optional<Monitor>>& monitor) {
  if (!monitor) return Error{monitor.error()};
  return monitor.value() ? monitor_json(*monitor.value()) : Json(nullptr);
}

// The window a query is about: the one named by `label`, else the caller's.
std::string target_label(const Json& args, const Caller& caller) {
  return args.contains("label") && args["label"].is_string() ? args["label"].get<std::string>()
                                                             : caller.label;
}

using StateQuery = Json (*)(const WindowState&);

// The snapshot's geometry becomes physical pixels when multiplied by the scale: an x of 100 at
// scale 2 is reported as 200. size_json does the same, so 800 by 600 becomes 1600 by 1200.
Json position_json(const WindowState& s) {
  return Json{{"x", s.x * s.scale_factor}, {"y", s.y * s.scale_factor}};
}

Json size_json(const WindowState& s) {
  return Json{{"width", s.width * s.scale_factor}, {"height", s.height * s.scale_factor}};
}

// The window queries answered from a snapshot of the window. Inner and outer
// geometry are answered alike, from what GTK reports for the window.
const std::pair<const char*, StateQuery> kStateQueries[] = {
    {"is_visible", [](const WindowState& s) { return Json(s.visible); }},
    {"is_focused", [](const WindowState& s) { return Json(s.focused); }},
    {"is_decorated", [](const WindowState& s) { return Json(s.decorated); }},
    {"is_resizable", [](const WindowState& s) { return Json(s.resizable); }},
    {"is_maximized", [](const WindowState& s) { return Json(s.maximized); }},
    {"is_minimized", [](const WindowState& s) { return Json(s.minimized); }},
    {"title", [](const WindowState& s) { return Json(s.title); }},
    {"scale_factor", [](const WindowState& s) { return Json(s.scale_factor); }},
    {"outer_position", position_json},
    {"inner_position", position_json},
    {"outer_size", size_json},
    {"inner_size", size_json},
};

void register_app_commands(Dispatcher& dispatcher, const AppConfig& config) {
  const Identity& id = config.identity;
  for (const auto& [name, value] :
       {std::pair{"version", id.version}, std::pair{"name", id.product_name},
        std::pair{"identifier", id.identifier}}) {
    // The text is copied into the handler, since the list of pairs is gone once the loop ends.
    dispatcher.add_main(
        platform_command("app", name), {},
        [text = value](const Json&, const Caller&) -> Result<Json> { return Json(text); });
  }
}

// listen, unlisten and emit all name an event first, and only a valid name.
using EventBody =
    std::function<Result<Json>(const std::string& event, const Json& args, const Caller& caller)>;

void add_event_command(Dispatcher& dispatcher, const std::string& name, EventBody body) {
  dispatcher.add_main(platform_command("event", name), {{"event", ArgType::String}},
                      [body = std::move(body)](const Json& args, const Caller& caller) {
                        // Needs no check of its own: event is declared as a String argument, so
                        // decode_args has already refused a call where it is missing or has
                        // another type.
                        const std::string event = args.at("event").get<std::string>();
                        if (!is_valid_event_name(event)) {
                          return Result<Json>(Error{"invalid event name: " + event});
                        }
                        return body(event, args, caller);
                      });
}

void register_event_commands(Dispatcher& dispatcher, WindowFacility& windows) {
  add_event_command(dispatcher, "listen",
                    [&windows](const std::string& event, const Json&, const Caller& caller) {
                      // The label is taken from the caller and not from the arguments, so a page
                      // can only listen in its own window's name.
                      return Result<Json>(windows.listen(caller.label, event));
                    });
  add_event_command(
      dispatcher, "unlisten",
      [&windows](const std::string&, const Json& args, const Caller& caller) -> Result<Json> {
        if (!args.contains("eventId") || !args["eventId"].is_number_integer()) {
          return Error{"invalid args `eventId` for command `unlisten`: expected an integer"};
        }
        windows.unlisten(caller.label, args["eventId"].get<long>());
        return Json(nullptr);
      });
  add_event_command(dispatcher, "emit",
                    [&windows](const std::string& event, const Json& args, const Caller&) {
                      windows.emit(event, args.value("payload", Json(nullptr)));
                      return Result<Json>(Json(nullptr));
                    });
}

void register_window_queries(Dispatcher& dispatcher, WindowFacility& windows) {
  for (const auto& [name, query] : kStateQueries) {
    dispatcher.add_main(
        platform_command("window", name), {},
        [&windows, query = query](const Json& args, const Caller& caller) -> Result<Json> {
          // Fetched anew on each call. A failure is answered before the row's function runs, so
          // the functions in kStateQueries can count on a filled WindowState.
          auto state = windows.window_state(target_label(args, caller));
          if (!state) return Error{state.error()};
          return query(state.value());
        });
  }
  dispatcher.add_main(
      platform_command("window", "current_monitor"), {},
      [&windows](const Json& args, const Caller& caller) {
        return optional_monitor_json(windows.current_monitor(target_label(args, caller)));
      });
  dispatcher.add_main(platform_command("window", "primary_monitor"), {},
                      [&windows](const Json&, const Caller&) {
                        return optional_monitor_json(windows.primary_monitor());
                      });
  dispatcher.add_main(platform_command("window", "available_monitors"), {},
                      [&windows](const Json&, const Caller&) -> Result<Json> {
                        // Starts as an array so that a desktop reporting no monitors is answered
                        // with an empty list; a default Json would be null.
                        Json list = Json::array();
                        for (const Monitor& monitor : windows.available_monitors()) {
                          list.push_back(monitor_json(monitor));
                        }
                        return list;
                      });
}

void register_system_commands(Dispatcher& dispatcher) {
  dispatcher.add_main(platform_command("os", "locale"), {},
                      [](const Json&, const Caller&) -> Result<Json> {
                        auto locale = system_locale();
                        // An unknown locale is a successful null, not an error, so pages have to
                        // expect both a string and null.
                        return locale ? Json(*locale) : Json(nullptr);
                      });
  // A page may not send the user elsewhere on its own: only the link
  // interception's message for the user's click on a link opens one.
  dispatcher.add_main(platform_command("opener", "open_url"), {{"url", ArgType::String}},
                      [](const Json& args, const Caller& caller) -> Result<Json> {
                        // Tested before the URL is read, so a script's own call gets this same
                        // answer whatever string it passes.
                        if (!caller.user_action) return Error{kOpenUrlNeedsUserAction};
                        auto opened = open_external_url(args.at("url").get<std::string>());
                        if (!opened) return Error{opened.error()};
                        return Json(nullptr);
                      });
}

}  // namespace

// Passing says nothing about whether the command exists. "stop_daemon" passes for any window
// because it is no platform command, and so does a misspelt name of that kind, which invoke then
// answers as not found. "plugin:os|locale" passes only if the table lists it for the caller's
// label.
Status check_access(const AppConfig& config, const std::string& command, const Caller& caller) {
  if (!is_platform_command(command) || config.acl_allows(caller.label, command)) {
    return ok_status();
  }
  return Error{"Command " + command + " not allowed by ACL"};
}

void register_platform_commands(Dispatcher& dispatcher, WindowFacility& windows,
                                const AppConfig& config) {
  // The four groups use different service names, so none replaces another's entry in the
  // dispatcher and their order does not matter.
  register_app_commands(dispatcher, config);
  register_event_commands(dispatcher, windows);
  register_window_queries(dispatcher, windows);
  register_system_commands(dispatcher);
}

}  // namespace qualmor
