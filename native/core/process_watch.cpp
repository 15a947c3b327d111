#include "core/process_watch.hpp"

#include <glib-unix.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

namespace qualmor {
namespace {

gboolean on_readable(gint fd, GIOCondition, gpointer data) {
  std::unique_ptr<std::function<void()>> on_exit(static_cast<std::function<void()>*>(data));
  ::close(fd);
  (*on_exit)();
  return G_SOURCE_REMOVE;
}

}  // namespace

void watch_process_exit(pid_t pid, std::function<void()> on_exit) {
  // A pidfd turns readable when its process ends, whoever reaps it; it is
  // opened close-on-exec.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return;
  g_unix_fd_add(pidfd, G_IO_IN, on_readable, new std::function<void()>(std::move(on_exit)));
}

}  // namespace qualmor
