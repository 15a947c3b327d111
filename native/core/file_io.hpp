#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qualmor {

// A file descriptor closed on every path out.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// How much of a file a reader takes. Every file a program reads comes from a
// place others can write to, so each read says how much its purpose needs:
// a larger file is refused.
struct ReadCap {
  std::size_t max_bytes = 0;
};

// Creates the directory (and missing parents) with the given mode. An existing
// directory is left as it is.
Status ensure_directory(const std::filesystem::path& dir, mode_t mode);

// Writes a file so that a reader sees either the old content or the whole new
// one, also after a crash: a temporary file in the same directory, created
// with `mode` and flushed to disk, then renamed over the target, and the
// directory flushed so that the rename lasts too.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content,
                             mode_t mode);

// The whole content of a regular file of at most `max_bytes`. Opened without
// waiting, so a pipe or device in its place is refused at once ("refused
// PATH: not a regular file") instead of blocking or streaming without end; a
// larger file is refused too. A symbolic link to a regular file is read.
Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes);

// The content of the regular file `name` in the directory open as `dir`,
// reached without following a symbolic link; nothing when there is none.
// `shown` names the file in error texts.
Result<std::optional<std::string>> read_file_at(int dir, const std::string& name,
                                                const std::filesystem::path& shown, ReadCap cap);

// Hands each line of the regular file `name` in the directory open as `dir`
// (reached as `read_file_at` does) to `line`, without its line feed, reading
// the whole file in small pieces: a line longer than `max_line` bytes is
// passed over, so memory stays bounded however large the file. A last line
// without a line feed counts too. False when there is no such file.
Result<bool> for_each_line_at(int dir, const std::string& name, const std::filesystem::path& shown,
                              std::size_t max_line,
                              const std::function<void(std::string_view)>& line);

// Writes all of `data`; false with errno set when the system refuses.
bool write_all(int fd, std::string_view data);

// "WHAT PATH: the system's reason for errno `code`".
Error errno_error(const std::string& what, const std::filesystem::path& path, int code);

}  // namespace qualmor
