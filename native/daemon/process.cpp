#include "daemon/process.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
// no allocation, no locks. Reports a failure as its errno on `report`.
[[noreturn]] void become_daemon(const char* path, char* const argv[], pid_t parent, int report,
                                int fd_limit) {
  // The daemon is a remote-access service: it must not outlive the shell,
  // also when the shell is killed outright and cannot end it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);  // The shell died before the line above.
  // The task runtime's workers run with every signal blocked, and a child
  // inherits the mask: without this the daemon could not be ended by SIGTERM.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int error = 0;
  const int null_in = ::open("/dev/null", O_RDONLY);
  const int null_out = ::open("/dev/null", O_WRONLY);
  if (null_in < 0 || null_out < 0 || ::dup2(null_in, STDIN_FILENO) < 0 ||
      ::dup2(null_out, STDOUT_FILENO) < 0 || ::dup2(null_out, STDERR_FILENO) < 0) {
    error = errno;
  } else {
    // Libraries in this process may hold descriptors without close-on-exec;
    // the daemon must not keep any of them open.
    close_on_exec_from(STDERR_FILENO + 1, fd_limit);
    ::execve(path, argv, environ);
    error = errno;
  }
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

Result<pid_t> spawn_with_null_stdio(const fs::path& program) {
  const auto failed = [&](int code) {
    return Error{"spawn failed (" + lossy_utf8(program.native()) + "): " + std::strerror(code)};
  };
  // Everything the child needs is prepared here: after fork it may not allocate.
  std::string path = program.native();
  char* argv[] = {path.data(), nullptr};
  const pid_t parent = ::getpid();
  const int fd_limit = descriptor_limit();
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return failed(errno);

  const pid_t pid = ::fork();
  if (pid == 0) become_daemon(path.c_str(), argv, parent, report[1], fd_limit);
  const int fork_error = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return failed(fork_error);
  }
  // The pipe closes unread at a successful exec; otherwise it carries errno.
  int exec_error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return failed(exec_error);
  }
  return pid;
}

bool pid_alive(std::uint32_t pid) {
  if (pid == 0 || pid > kMaxPid) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

bool is_running_host_daemon(std::uint32_t pid, const fs::path& resolved_exe) {
  if (pid == 0 || pid > kMaxPid || static_cast<pid_t>(pid) == ::getpid()) return false;
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return false;  // Gone, a zombie, or not ours to inspect.
  // After an upgrade the running daemon's file has been replaced, and the
  // kernel reports the old one with this suffix.
  constexpr std::string_view kReplaced = " (deleted)";
  if (std::string_view(exe.native()).ends_with(kReplaced)) {
    exe = exe.native().substr(0, exe.native().size() - kReplaced.size());
  }
  if (exe.filename() == kDaemonFileName) return true;
  // A daemon chosen through QUALMOR_DAEMON_EXE may carry another name.
  if (resolved_exe.empty()) return false;
  const fs::path resolved = fs::weakly_canonical(resolved_exe, error);
  return !error && resolved == exe;
}

}  // namespace qualmor
