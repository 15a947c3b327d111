#include "platform/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qualmor {
namespace {

Error errno_error(const std::string& what, const std::filesystem::path& path, int err) {
  return Error{what + " " + path.string() + ": " + std::strerror(err)};
}

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

Status ensure_directory(const std::filesystem::path& dir, mode_t mode) {
  if (dir.empty()) return ok_status();
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // Parents come first: "a/b/c" makes a, then a/b, then a/b/c. EEXIST is how the parts already
    // there are passed over.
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
  const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return ok_status();
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // Read with plain system calls so that a failure part-way through (or a
  // directory in place of the file) is an error, never a shortened content.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_error("cannot open", path, errno);
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return errno_error("cannot read", path, err);
    }
    content.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return content;
}

}  // namespace qualmor
