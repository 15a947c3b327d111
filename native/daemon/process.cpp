#include "daemon/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "daemon/resolve.hpp"
#include "daemon/unicode.hpp"

extern char** environ;

namespace qualmor {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kMaxPid = static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max());

// Owns one of posix_spawn's init/destroy objects for the duration of a spawn.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
 public:
  SpawnObject() { Init(&object_); }
  ~SpawnObject() { Destroy(&object_); }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  T* get() { return &object_; }

 private:
  T object_;
};

using FileActions = SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

}  // namespace

Result<pid_t> spawn_with_null_stdio(const fs::path& program) {
  const auto failed = [&](int code) {
    return Error{"spawn failed (" + lossy_utf8(program.native()) + "): " + std::strerror(code)};
  };
  FileActions actions;
  int code =
      posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (code == 0) {
    code = posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (code == 0)
    code = posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
  // Libraries in this process may hold descriptors without close-on-exec; the
  // daemon must not keep any of them open.
  if (code == 0) code = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  // The task runtime's workers run with every signal blocked, and a child
  // inherits the mask: without this the daemon could not be ended by SIGTERM.
  SpawnAttributes attributes;
  sigset_t none;
  sigemptyset(&none);
  if (code == 0) code = posix_spawnattr_setsigmask(attributes.get(), &none);
  if (code == 0) code = posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK);
  if (code != 0) return failed(code);

  std::string path = program.native();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  code = posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv, environ);
  if (code != 0) return failed(code);
  return pid;
}

bool pid_alive(std::uint32_t pid) {
  if (pid == 0 || pid > kMaxPid) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

bool is_running_host_daemon(std::uint32_t pid) {
  if (pid == 0 || pid > kMaxPid || static_cast<pid_t>(pid) == ::getpid()) return false;
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return false;  // Gone, a zombie, or not ours to inspect.
  // After an upgrade the running daemon's file has been replaced, and the
  // kernel reports the old one with this suffix.
  const std::string name = exe.filename().native();
  return name == kDaemonFileName || name == std::string(kDaemonFileName) + " (deleted)";
}

}  // namespace qualmor
