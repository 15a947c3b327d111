#include "app/daemon_location.hpp"

#include "daemon/resolve.hpp"
#include "endpoint/unicode.hpp"

namespace qualmor {

Result<Json> bundled_daemon_path(const Result<std::filesystem::path>& shell_exe) {
  if (!shell_exe) return Error{shell_exe.error()};
  const std::filesystem::path& exe = shell_exe.value();
  if (exe.relative_path().empty()) return Error{"pondra exe has no parent"};
  // A JSON text must be valid UTF-8; an odd byte in the path is shown as
  // the replacement character, as in the daemon's own error texts.
  return Json(lossy_utf8((exe.parent_path() / kDaemonFileName).native()));
}

void register_daemon_location_command(Dispatcher& dispatcher) {
  dispatcher.add_main("bundled_daemon_path", {}, [](const Json&, const Caller&) {
    return bundled_daemon_path(current_exe_path());
  });
}

}  // namespace qualmor
