#include "daemon/process.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "daemon/resolve.hpp"
#include "endpoint/unicode.hpp"

extern char** environ;

namespace qualmor {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kMaxPid = static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max());
constexpr const char* kKeeperFileName = "qualmor-keeper";

// Marks every descriptor from `first` on close-on-exec, so that they are open
// until exec (the error pipe must be) and gone after it.
void close_on_exec_from(int first, int limit) {
  if (::syscall(SYS_close_range, first, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: one call per possible descriptor.
  for (int fd = first; fd < limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

int descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65536;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<int>::max()));
}

// Runs in the forked child, where only async-signal-safe calls are allowed:
// no allocation, no locks. Hands the two pipe ends, and nothing else, to the
// keeper; reports a failure as its errno on `report`.
[[noreturn]] void become_keeper(const char* keeper, char* const argv[], int lifeline, int report,
                                int fd_limit) {
  // Libraries in this process may hold descriptors without close-on-exec;
  // neither the keeper nor the daemon may keep any of them open.
  close_on_exec_from(STDERR_FILENO + 1, fd_limit);
  ::fcntl(lifeline, F_SETFD, 0);
  ::fcntl(report, F_SETFD, 0);
  ::execve(keeper, argv, environ);
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// Pipe ends land above the standard streams, where the keeper expects them
// (a shell may have been started with a stream closed).
int above_stdio(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

bool make_pipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  ends[0] = above_stdio(ends[0]);
  ends[1] = above_stdio(ends[1]);
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  for (const int end : {ends[0], ends[1]})
    if (end >= 0) ::close(end);
  return false;
}

}  // namespace

Result<DaemonChild> spawn_with_null_stdio(const fs::path& program) {
  const auto failed = [&](const std::string& reason) {
    return Error{"spawn failed (" + lossy_utf8(program.native()) + "): " + reason};
  };
  const auto shell = current_exe_path();
  if (!shell) return failed(shell.error());
  const fs::path keeper = shell->parent_path() / kKeeperFileName;
  int report[2];
  int lifeline[2];
  if (!make_pipe(report)) return failed(std::strerror(errno));
  if (!make_pipe(lifeline)) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return failed(std::strerror(error));
  }
  // Everything the child needs is prepared here: after fork it may not allocate.
  std::string keeper_path = keeper.native();
  std::string lifeline_arg = std::to_string(lifeline[0]);
  std::string report_arg = std::to_string(report[1]);
  std::string path = program.native();
  char* argv[] = {keeper_path.data(), lifeline_arg.data(), report_arg.data(), path.data(), nullptr};
  const int fd_limit = descriptor_limit();

  const pid_t pid = ::fork();
  if (pid == 0) become_keeper(keeper_path.c_str(), argv, lifeline[0], report[1], fd_limit);
  const int fork_error = errno;
  ::close(report[1]);
  ::close(lifeline[0]);
  if (pid < 0) {
    ::close(report[0]);
    ::close(lifeline[1]);
    return failed(std::strerror(fork_error));
  }
  // The pipe closes unread at the daemon's successful exec; otherwise it
  // carries errno, of the keeper's start or of the daemon's.
  int exec_error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  const DaemonChild child{pid, lifeline[1]};
  if (got != static_cast<ssize_t>(sizeof exec_error)) return child;
  end_and_reap(child);
  // A keeper that never ran reports on itself: the installation is broken.
  std::error_code error;
  if (!fs::exists(keeper, error)) {
    return failed(std::string(std::strerror(exec_error)) + " (" + lossy_utf8(keeper.native()) +
                  ")");
  }
  return failed(std::strerror(exec_error));
}

int end_and_reap(const DaemonChild& child) {
  if (child.lifeline >= 0) {
    ::close(child.lifeline);
  } else {
    ::kill(child.pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string describe_wait_status(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = ::sigabbrev_np(signal);
    return "signal " + std::to_string(signal) + (name ? std::string(" (SIG") + name + ")" : "");
  }
  return "wait status " + std::to_string(status);
}

bool pid_alive(std::uint32_t pid) {
  if (pid == 0 || pid > kMaxPid) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

bool is_running_host_daemon(std::uint32_t pid, const fs::path& resolved_exe) {
  if (pid == 0 || pid > kMaxPid || static_cast<pid_t>(pid) == ::getpid()) return false;
  if (resolved_exe.empty()) return false;
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return false;  // Gone, a zombie, or not ours to inspect.
  // After an upgrade the running daemon's file has been replaced, and the
  // kernel reports the old one with this suffix.
  constexpr std::string_view kReplaced = " (deleted)";
  if (std::string_view(exe.native()).ends_with(kReplaced)) {
    exe = exe.native().substr(0, exe.native().size() - kReplaced.size());
  }
  const fs::path resolved = fs::weakly_canonical(resolved_exe, error);
  return !error && resolved == exe;
}

}  // namespace qualmor
