#include "daemon/resolve.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/host_errors.hpp"
#include "core/log.hpp"
#include "endpoint/unicode.hpp"

namespace qualmor {
namespace fs = std::filesystem;
namespace {

// Metadata readable with links followed; neither the kind of file nor its
// execute bit matters here, a start failure is reported when it is spawned.
bool metadata_readable(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Lexical parent that stops at the root, unlike path::parent_path, which
// returns "/" for "/".
std::optional<fs::path> parent_of(const fs::path& path) {
  if (path.relative_path().empty()) return std::nullopt;
  return path.parent_path();
}

std::string shown(const fs::path& path) {
  return lossy_utf8(path.native());
}

}  // namespace

Result<fs::path> current_exe_path() {
  constexpr const char* link = "/proc/self/exe";
  std::string target(4096, '\0');
  for (;;) {
    const ssize_t length = ::readlink(link, target.data(), target.size());
    if (length < 0) {
      if (errno == ENOENT) return Error{"no /proc/self/exe available. Is /proc mounted?"};
      return Error{std::strerror(errno)};
    }
    if (static_cast<size_t>(length) < target.size()) {
      target.resize(static_cast<size_t>(length));
      return fs::path(target);
    }
    target.resize(target.size() * 2);  // Possibly cut off: try a larger buffer.
  }
}

Result<fs::path> resolve_daemon_exe_from(const std::optional<std::string>& override_value,
                                         const Result<fs::path>& shell_exe) {
  if (override_value) {
    if (metadata_readable(*override_value)) return fs::path(*override_value);
    return Error{"QUALMOR_DAEMON_EXE points to non-existent file: " + *override_value,
                 host_error::kDaemonMissing};
  }
  if (!shell_exe) return Error{shell_exe.error()};

  const auto exe_dir = parent_of(shell_exe.value());
  if (!exe_dir) return Error{"pondra exe has no parent", host_error::kDaemonMissing};
  const fs::path bundled = *exe_dir / kDaemonFileName;
  const fs::path packaged[] = {
      bundled,
      *exe_dir / ".." / "Resources" / kDaemonFileName,
      *exe_dir / ".." / "Resources" / "_up_" / "sidecar" / kDaemonFileName,
  };
  for (const auto& candidate : packaged) {
    if (metadata_readable(candidate)) return candidate;
  }

  fs::path repo_root = *exe_dir;
  for (int level = 0; level < 6; ++level) {
    const auto up = parent_of(repo_root);
    if (!up)
      return Error{"cannot resolve repo root from pondra exe path", host_error::kDaemonMissing};
    repo_root = *up;
  }
  const fs::path dev_base = repo_root / "src" / "daemon" / kDaemonFileName / "bin" / "Debug";
  const fs::path dev_windows = dev_base / "net8.0-windows10.0.19041.0" / kDaemonFileName;
  const fs::path dev_portable = dev_base / "net8.0" / kDaemonFileName;
  if (metadata_readable(dev_windows)) return dev_windows;
  if (metadata_readable(dev_portable)) return dev_portable;

  return Error{"daemon exe not found. Looked at:\n  bundled: " + shown(bundled) +
                   "\n  dev:     " + shown(dev_windows) + "\n  Set QUALMOR_DAEMON_EXE to override.",
               host_error::kDaemonMissing};
}

Result<fs::path> resolve_daemon_exe() {
  // Such a value still names a file, but not one this program can show or
  // compare as text. The person asked for that daemon and no other: starting
  // the bundled one in its place would hide the mistake behind a working
  // shell, so the start fails and says why.
  if (const char* raw = std::getenv("QUALMOR_DAEMON_EXE"); raw && !is_valid_utf8(raw)) {
    std::string text = "QUALMOR_DAEMON_EXE is not valid UTF-8: " + lossy_utf8(raw);
    log_line(text + " — not starting any other daemon in its place");
    return Error{std::move(text)};
  }
  return resolve_daemon_exe_from(unicode_env("QUALMOR_DAEMON_EXE"), current_exe_path());
}

}  // namespace qualmor
