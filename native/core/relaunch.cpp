#include "core/relaunch.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace qualmor {
namespace {

std::string relaunch_target() {
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) return appimage;
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// The arguments this process was started with, without the program name.
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    arguments.push_back(all.substr(start, end - start));
  }
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

}  // namespace

void relaunch_process(const std::function<void()>& cleanup) {
  cleanup();
  const std::string target = relaunch_target();
  if (!target.empty()) {
    std::vector<std::string> arguments = own_arguments();
    arguments.insert(arguments.begin(), target);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Signals blocked on this thread (GLib blocks some) must not carry over.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    (void)posix_spawn(&pid, target.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
  }
  // No destructors: windows, web views and worker threads are still live, and
  // the new process must not wait on their teardown.
  std::_Exit(0);
}

}  // namespace qualmor
