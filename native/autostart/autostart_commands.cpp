#include "autostart/autostart_commands.hpp"

#include "core/host_errors.hpp"
#include "core/log.hpp"

namespace qualmor {
namespace {

Status written(const AutostartEntry& entry, bool for_unattended) {
  auto status = entry.write(for_unattended);
  if (status) log_line("autostart entry written: " + entry.path().string());
  return status;
}

Status removed(const AutostartEntry& entry) {
  auto status = entry.remove();
  if (status) log_line("autostart entry removed: " + entry.path().string());
  return status;
}

}  // namespace

Result<AutostartState> set_autostart(const AutostartEntry& entry, bool enabled) {
  auto change = enabled ? written(entry, /*for_unattended=*/false) : removed(entry);
  if (!change) return Error{change.error()};
  return entry.read();
}

Result<bool> autostart_for_unattended(const AutostartEntry& entry) {
  auto state = entry.read();
  // A link or a pipe in the entry's place is replaced like a file that is off.
  if (state && state->enabled) return false;
  auto change = written(entry, /*for_unattended=*/true);
  if (!change) return Error{change.error()};
  return true;
}

Result<bool> autostart_after_revoke(const AutostartEntry& entry) {
  auto state = entry.read();
  if (!state) return Error{state.error()};
  if (!state->for_unattended) return false;
  auto change = removed(entry);
  if (!change) return Error{change.error()};
  return true;
}

namespace {

// Runs `change` on the entry `locate` finds, answering with its result.
template <typename Change>
MainHandler on_entry(AutostartLocator locate, Change change) {
  return [locate = std::move(locate), change](const Json& args, const Caller&) -> Result<Json> {
    auto entry = locate();
    if (!entry) return Error{entry.error(), host_error::kAutostartFailed};
    auto result = change(entry.value(), args);
    if (!result) return Error{result.error(), host_error::kAutostartFailed};
    return Json(result.value());
  };
}

}  // namespace

void register_autostart_commands(Dispatcher& dispatcher, AutostartLocator locate) {
  dispatcher.add_main(
      "autostart_status", {},
      on_entry(locate, [](const AutostartEntry& entry, const Json&) -> Result<bool> {
        auto state = entry.read();
        if (!state) return Error{state.error()};
        return state->enabled;
      }));
  dispatcher.add_main(
      "set_autostart", {{"enabled", ArgType::Boolean}},
      on_entry(locate, [](const AutostartEntry& entry, const Json& args) -> Result<bool> {
        auto state = set_autostart(entry, args.at("enabled").get<bool>());
        if (!state) return Error{state.error()};
        return state->enabled;
      }));
  dispatcher.add_main("autostart_with_unattended", {{"enabled", ArgType::Boolean}},
                      on_entry(locate, [](const AutostartEntry& entry, const Json& args) {
                        return args.at("enabled").get<bool>() ? autostart_for_unattended(entry)
                                                              : autostart_after_revoke(entry);
                      }));
}

}  // namespace qualmor
