#include "core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace qualmor {
namespace {

Error refused(const std::filesystem::path& path, const std::string& why) {
  return Error{"refused " + path.string() + ": " + why};
}

Status check_regular(int fd, const std::filesystem::path& shown) {
  struct stat info = {};
  if (::fstat(fd, &info) != 0) return errno_error("cannot read", shown, errno);
  if (S_ISDIR(info.st_mode)) return errno_error("cannot read", shown, EISDIR);
  if (!S_ISREG(info.st_mode)) return refused(shown, "not a regular file");
  return ok_status();
}

// Reads the open file `fd` in pieces of `buffer`'s size into `piece`, until
// its end or until `piece` says to stop.
Status read_pieces(int fd, const std::filesystem::path& shown,
                   const std::function<bool(std::string_view)>& piece) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return ok_status();
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno_error("cannot read", shown, errno);
    }
    if (!piece(std::string_view(buffer, static_cast<std::size_t>(got)))) return ok_status();
  }
}

// Reads the open file `fd` under `cap`. The size is checked before and while
// reading: a file that grows meanwhile is still read only to the cap.
Result<std::string> read_capped(int fd, const std::filesystem::path& shown, ReadCap cap) {
  if (auto regular = check_regular(fd, shown); !regular) return Error{regular.error()};
  std::string content;
  auto read = read_pieces(fd, shown, [&](std::string_view piece) {
    content.append(piece.substr(0, cap.max_bytes + 1 - content.size()));
    return content.size() <= cap.max_bytes;
  });
  if (!read) return Error{read.error()};
  if (content.size() > cap.max_bytes) {
    return refused(shown, "larger than " + std::to_string(cap.max_bytes) + " bytes");
  }
  return content;
}

// Opens without waiting: a FIFO with no writer would otherwise block here.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens the file `name` in the directory open as `dir` for reading, without
// following a symbolic link; an empty descriptor when there is no such file.
Result<UniqueFd> open_at(int dir, const std::string& name, const std::filesystem::path& shown) {
  UniqueFd fd{::openat(dir, name.c_str(), kReadFlags | O_NOFOLLOW)};
  if (!fd && errno == ENOENT) return UniqueFd{};
  if (!fd && errno == ELOOP) return refused(shown, "a symbolic link");
  if (!fd) return errno_error("cannot open", shown, errno);
  return fd;
}

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Error errno_error(const std::string& what, const std::filesystem::path& path, int code) {
  return Error{what + " " + path.string() + ": " + std::strerror(code)};
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

Status ensure_directory(const std::filesystem::path& dir, mode_t mode) {
  if (dir.empty()) return ok_status();
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
      return errno_error("cannot create directory", partial, errno);
    }
  }
  return ok_status();
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view content,
                             mode_t mode) {
  std::string temp = path.string() + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno_error("cannot create temporary file for", path, errno);
  // mkstemp creates 0600 already; fchmod makes the requested mode explicit.
  bool written = ::fchmod(fd, mode) == 0 && write_all(fd, content) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    if (written) err = errno;
    ::unlink(temp.c_str());
    return errno_error("cannot write", path, err);
  }
  // A rename is durable only once the directory holding it is flushed.
  const UniqueFd dir{::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir) (void)::fsync(dir.get());
  return ok_status();
}

Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
  const UniqueFd fd{::open(path.c_str(), kReadFlags)};
  if (!fd) return errno_error("cannot open", path, errno);
  return read_capped(fd.get(), path, ReadCap{max_bytes});
}

Result<std::optional<std::string>> read_file_at(int dir, const std::string& name,
                                                const std::filesystem::path& shown, ReadCap cap) {
  const auto fd = open_at(dir, name, shown);
  if (!fd) return fd.failure();
  if (!fd.value()) return std::optional<std::string>{};
  auto content = read_capped(fd->get(), shown, cap);
  if (!content) return Error{content.error()};
  return std::optional<std::string>{std::move(content).value()};
}

Result<bool> for_each_line_at(int dir, const std::string& name, const std::filesystem::path& shown,
                              std::size_t max_line,
                              const std::function<void(std::string_view)>& line) {
  const auto fd = open_at(dir, name, shown);
  if (!fd) return fd.failure();
  if (!fd.value()) return false;
  if (auto regular = check_regular(fd->get(), shown); !regular) return Error{regular.error()};
  std::string partial;
  bool overlong = false;  // The line under way has passed `max_line`: skipped.
  const auto take = [&](std::string_view part, bool ends) {
    if (!overlong && partial.size() + part.size() <= max_line) {
      partial.append(part);
    } else {
      overlong = true;
      partial.clear();
    }
    if (!ends) return;
    if (!overlong) line(partial);
    partial.clear();
    overlong = false;
  };
  auto read = read_pieces(fd->get(), shown, [&](std::string_view piece) {
    for (std::size_t end; (end = piece.find('\n')) != std::string_view::npos;) {
      take(piece.substr(0, end), true);
      piece.remove_prefix(end + 1);
    }
    take(piece, false);
    return true;
  });
  if (!read) return Error{read.error()};
  if (!partial.empty()) line(partial);
  return true;
}

}  // namespace qualmor
