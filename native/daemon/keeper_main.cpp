// qualmor-keeper LIFELINE REPORT PROGRAM
//
// Runs the host daemon PROGRAM for the shell and makes sure that nothing of
// it outlives the shell. The shell starts one keeper per daemon and holds the
// write end of the pipe whose read end is descriptor LIFELINE here; the pipe
// closes when the shell lets the daemon go and, as the kernel closes every
// descriptor of a process that ends, when the shell ends in any way, SIGKILL
// included. Then the keeper ends the daemon's whole tree.
//
// The daemon runs in a process group of its own, which takes along every
// helper it starts (a wrapper script's daemon, say) that does not leave the
// group; as a subreaper the keeper also adopts whatever the daemon leaves
// orphaned, inside or outside its group, and ends that too. When the daemon
// itself exits the rest of its tree is ended as well, and the keeper exits
// with the daemon's own wait status, so the shell learns how its daemon
// ended. A failure to start the daemon is written as errno to descriptor
// REPORT, which otherwise closes unwritten when the daemon's exec succeeds.
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

extern char** environ;

namespace {

[[noreturn]] void fail_start(int report, int error) {
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

void close_span(int first, int last) {
  if (first > last) return;
  if (::syscall(SYS_close_range, first, static_cast<unsigned>(last), 0) == 0) return;
  // Kernels before 5.9: one call per possible descriptor.
  rlimit limit{};
  const int end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                      ? static_cast<int>(limit.rlim_cur)
                      : 65536;
  for (int fd = first; fd <= last && fd < end; ++fd) ::close(fd);
}

// Standard streams on /dev/null and no descriptor but the two pipes: the
// keeper must not hold the shell's own streams open.
void settle_descriptors(int lifeline, int report) {
  const int null_in = ::open("/dev/null", O_RDONLY);
  const int null_out = ::open("/dev/null", O_WRONLY);
  if (null_in < 0 || null_out < 0 || ::dup2(null_in, STDIN_FILENO) < 0 ||
      ::dup2(null_out, STDOUT_FILENO) < 0 || ::dup2(null_out, STDERR_FILENO) < 0) {
    fail_start(report, errno);
  }
  const int low = std::min(lifeline, report);
  const int high = std::max(lifeline, report);
  close_span(STDERR_FILENO + 1, low - 1);
  close_span(low + 1, high - 1);
  close_span(high + 1, INT_MAX);
  ::fcntl(lifeline, F_SETFD, FD_CLOEXEC);
  ::fcntl(report, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void exec_daemon(char* program, pid_t keeper, int report) {
  ::setpgid(0, 0);
  // Should the keeper be killed outright, the daemon goes with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != keeper) ::_exit(127);
  // The keeper runs with every signal blocked, and a child inherits the
  // mask: the daemon must be reachable by SIGTERM.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  char* argv[] = {program, nullptr};
  ::execve(program, argv, environ);
  fail_start(report, errno);
}

void kill_with_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// SIGKILLs every child of the keeper, each with the process group it may
// lead. False when the children cannot be listed.
bool kill_children() {
  const int list = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
  if (list < 0) return false;
  char buffer[512];
  pid_t pid = 0;
  ssize_t got;
  while ((got = ::read(list, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        pid = pid * 10 + (buffer[i] - '0');
      } else if (pid > 0) {
        kill_with_group(pid);
        pid = 0;
      }
    }
  }
  if (pid > 0) kill_with_group(pid);
  ::close(list);
  return true;
}

// Ends the daemon's group and everything adopted, reaps it all and returns
// the daemon's wait status. The daemon is still unreaped when its group is
// signalled, so the group's id cannot have passed to someone else.
int end_tree(pid_t daemon) {
  kill_with_group(daemon);
  int daemon_status = SIGKILL;  // As waitpid reports a process killed by it.
  for (;;) {
    const bool listed = kill_children();
    int status = 0;
    // What cannot be listed cannot be killed either: then only reap what has ended.
    const pid_t reaped = ::waitpid(-1, &status, listed ? 0 : WNOHANG);
    if (reaped == daemon) daemon_status = status;
    if (reaped > 0 || (reaped < 0 && errno == EINTR)) continue;
    return daemon_status;
  }
}

// Reaps adopted orphans that have ended. True once the daemon has ended; it
// is left unreaped.
bool daemon_ended(pid_t daemon) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
      return false;
    }
    if (info.si_pid == daemon) return true;
    ::waitpid(info.si_pid, nullptr, WNOHANG);
  }
}

// Ends the keeper the way its daemon ended.
[[noreturn]] void exit_as(int status) {
  if (!WIFSIGNALED(status)) ::_exit(WEXITSTATUS(status));
  const int signal = WTERMSIG(status);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
  ::kill(::getpid(), signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int lifeline = std::atoi(argv[1]);
  const int report = std::atoi(argv[2]);
  if (lifeline <= STDERR_FILENO || report <= STDERR_FILENO || lifeline == report) return 2;

  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  settle_descriptors(lifeline, report);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Asked to stop, the keeper ends the tree like a closed lifeline does.
  sigset_t watched;
  sigemptyset(&watched);
  for (const int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&watched, signal);
  const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
  if (signals < 0) fail_start(report, errno);

  const pid_t keeper = ::getpid();
  const pid_t daemon = ::fork();
  if (daemon == 0) exec_daemon(argv[3], keeper, report);
  if (daemon < 0) fail_start(report, errno);
  ::setpgid(daemon, daemon);  // Also here, so no signal to the group can come too early.
  ::close(report);

  pollfd watch[] = {{lifeline, POLLIN, 0}, {signals, POLLIN, 0}};
  for (bool ending = false; !ending;) {
    if (::poll(watch, 2, -1) < 0) {
      ending = errno != EINTR;
      continue;
    }
    ending = watch[0].revents != 0;
    if (watch[1].revents & POLLIN) {
      signalfd_siginfo info[8];
      const ssize_t got = ::read(signals, info, sizeof info);
      for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof info[0]); ++i) {
        ending |= info[i].ssi_signo != SIGCHLD;
      }
    }
    ending |= daemon_ended(daemon);
  }
  exit_as(end_tree(daemon));
}
