#pragma once

// Things others can leave where the program reads and writes its files: pipes,
// devices, links. A reader that blocks on one must fail the test, not hang it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <vector>

namespace qualmor::test {

inline void make_fifo(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat info = {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// `work()`'s result when it comes within `limit`. Otherwise nothing, after
// `fifos` were opened and closed for writing, which lets a reader blocked on
// one of them go on.
template <typename F>
auto finished_within(F work, const std::vector<std::filesystem::path>& fifos,
                     std::chrono::milliseconds limit = std::chrono::seconds(5))
    -> std::optional<decltype(work())> {
  auto future = std::async(std::launch::async, std::move(work));
  if (future.wait_for(limit) == std::future_status::ready) return future.get();
  for (const auto& fifo : fifos) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  future.wait();
  return std::nullopt;
}

}  // namespace qualmor::test
