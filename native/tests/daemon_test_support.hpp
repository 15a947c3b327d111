#pragma once

// Helpers shared by the daemon test suites: scratch directories, scoped
// environment changes, and running coroutines to completion.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "endpoint/endpoint.hpp"

namespace qualmor {

// Failure messages must not carry the daemon's token.
inline void PrintTo(const EndpointDescriptor& endpoint, std::ostream* out) {
  *out << "{Role=" << endpoint.Role << ", Url=" << endpoint.Url << ", Token=<"
       << endpoint.Token.size() << " chars>, ProcessId=" << endpoint.ProcessId
       << ", SchemaVersion=" << endpoint.SchemaVersion << "}";
}

}  // namespace qualmor

namespace qualmor::test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qualmor-daemon-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& part) const { return path_ / part; }

 private:
  fs::path path_;
};

// Sets (or, with nullopt, unsets) a variable and restores the old value.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    apply(value);
  }
  ~ScopedEnv() { apply(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

inline void write_file(const fs::path& path, const std::string& content,
                       fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  fs::permissions(path, perms);
}

inline std::string endpoint_json(std::uint32_t pid, const std::string& token = "secret") {
  return R"({"Role":"host","Url":"ws://127.0.0.1:9/","Token":")" + token + R"(","ProcessId":)" +
         std::to_string(pid) + R"(,"SchemaVersion":"1"})";
}

template <typename T>
boost::asio::awaitable<std::optional<T>> optional_result(boost::asio::awaitable<T> task) {
  co_return co_await std::move(task);
}

// Runs a coroutine on an executor or execution context and waits for its
// result. (co_spawn's future needs a default-constructible result, which Result
// is not.)
template <typename Where, typename T>
T run(Where&& where, boost::asio::awaitable<T> task) {
  return *boost::asio::co_spawn(where, optional_result(std::move(task)), boost::asio::use_future)
              .get();
}

// Polls `condition` until it holds or `limit` has passed; loaded CI machines
// are slow, so limits are generous.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A process the test starts itself (with arguments), killed and reaped at the end.
class TestProcess {
 public:
  explicit TestProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  // Takes over a child this process started some other way.
  explicit TestProcess(pid_t child) : pid_(child) {}
  ~TestProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;
  pid_t pid() const { return pid_; }

  // True while the process has not exited; reaps it once it has.
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

 private:
  pid_t pid_ = -1;
};

// The children of `pid` (of its first thread), as the kernel lists them.
inline std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> found;
  for (pid_t child; list >> child;) found.push_back(child);
  return found;
}

// The single-letter state from /proc/PID/stat ('Z' for a zombie), or 0 when gone.
inline char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? 0 : text[paren + 2];
}

}  // namespace qualmor::test
