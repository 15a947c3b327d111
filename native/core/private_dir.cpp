/*
 * Works on files relative to one open directory descriptor, so the directory stays the same one
 * even if its path is later renamed or replaced. PrivateDir::open obtains that descriptor, and the
 * other methods reach files by a name within it. Appending checks the opened file itself before
 * handing it out, while replacing never opens the old file and renames a finished temporary one
 * over it.
 */
#include "core/private_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace qualmor {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;

Error refused(const fs::path& path, const std::string& why) {
  return Error{"refused " + path.string() + ": " + why};
}

// Why an open without following links failed on something that is there.
Error refused_kind(const fs::path& path, int dir, const std::string& name) {
  // This second look only chooses the wording; the open has already failed.
  struct stat info = {};
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return refused(path, "a symbolic link");
  }
  return refused(path, "not a regular file");
}

// Only a plain file of its own may be written: a second link would carry the
// writes to wherever it was made from.
Status check_writable(int fd, const fs::path& path) {
  // Asks the descriptor, not the name, so the file checked is the one that will be written.
  struct stat info = {};
  if (::fstat(fd, &info) != 0) return errno_error("cannot open", path, errno);
  if (!S_ISREG(info.st_mode)) return refused(path, "not a regular file");
  if (info.st_nlink != 1) return refused(path, "linked from elsewhere");
  return ok_status();
}

std::string temp_name(const std::string& name) {
  // One generator per thread, so concurrent calls need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string temp = name + ".";
  // The subtraction leaves out the array's terminating null character.
  for (int i = 0; i < 6; ++i) temp += kChars[random() % (sizeof kChars - 1)];
  return temp;
}

}  // namespace

Result<std::optional<PrivateDir>> PrivateDir::open(const fs::path& dir, bool create) {
  bool created = false;
  if (create) {
    if (auto parents = ensure_directory(dir.parent_path(), 0777); !parents)
      return Error{parents.error()};
    // A directory that already exists leaves `created` false, so its mode is not touched below.
    created = ::mkdir(dir.c_str(), kDirMode) == 0;
    if (!created && errno != EEXIST) return errno_error("cannot create", dir, errno);
  }
  UniqueFd fd{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (!fd && errno == ENOENT && !create) return std::optional<PrivateDir>{};
  // Linux can report a symbolic link as ENOTDIR when O_DIRECTORY and O_NOFOLLOW are combined, so
  // errno alone cannot tell the two cases apart.
  if (!fd && (errno == ELOOP || errno == ENOTDIR)) {
    struct stat info = {};
    const bool link = ::lstat(dir.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    return refused(dir, link ? "a symbolic link" : "not a directory");
  }
  if (!fd) return errno_error("cannot open", dir, errno);
  // The umask may have taken more than the group's and others' bits.
  if (created && ::fchmod(fd.get(), kDirMode) != 0)
    return errno_error("cannot protect", dir, errno);
  return std::optional<PrivateDir>{PrivateDir(dir, std::move(fd))};
}

Result<std::optional<std::string>> PrivateDir::read(const std::string& name, ReadCap cap) const {
  return read_file_at(fd_.get(), name, path(name), cap);
}

Result<bool> PrivateDir::for_each_line(const std::string& name, std::size_t max_line,
                                       const std::function<void(std::string_view)>& line) const {
  return for_each_line_at(fd_.get(), name, path(name), max_line, line);
}

Result<UniqueFd> PrivateDir::open_for_append(const std::string& name) const {
  // O_NONBLOCK keeps the open from waiting on a special file, and O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  UniqueFd fd{::openat(fd_.get(), name.c_str(), kFlags)};
  bool created = false;
  if (!fd && errno == ENOENT) {
    // O_EXCL makes `created` true only when this call made the file, so the fchmod below leaves
    // the mode of an existing one alone.
    fd = UniqueFd{::openat(fd_.get(), name.c_str(), kFlags | O_CREAT | O_EXCL, kFileMode)};
    created = static_cast<bool>(fd);
  }
  if (!fd && (errno == ELOOP || errno == ENXIO || errno == EEXIST)) {
    return refused_kind(path(name), fd_.get(), name);
  }
  if (!fd) return errno_error("cannot open", path(name), errno);
  if (auto plain = check_writable(fd.get(), path(name)); !plain) return Error{plain.error()};
  if (created && ::fchmod(fd.get(), kFileMode) != 0) {
    return errno_error("cannot protect", path(name), errno);
  }
  return fd;
}

Status PrivateDir::replace(const std::string& name, std::string_view content) const {
  std::string temp;
  UniqueFd fd;
  // Only a name already taken leads to another try, with 16 at most; any other error ends the
  // loop.
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    temp = temp_name(name);
    fd = UniqueFd{::openat(fd_.get(), temp.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode)};
    if (!fd && errno != EEXIST) break;
  }
  if (!fd) return errno_error("cannot create temporary file for", path(name), errno);
  // Flushed before the rename, so that a crash does not leave the name pointing at content that
  // never reached the disk.
  bool written =
      ::fchmod(fd.get(), kFileMode) == 0 && write_all(fd.get(), content) && ::fsync(fd.get()) == 0;
  int err = errno;
  // close can report a write error late; it counts only when nothing failed before, so `err` keeps
  // the first cause.
  if (::close(fd.release()) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written || ::renameat(fd_.get(), temp.c_str(), fd_.get(), name.c_str()) != 0) {
    if (written) err = errno;
    ::unlinkat(fd_.get(), temp.c_str(), 0);
    return errno_error("cannot write", path(name), err);
  }
  // A rename is durable only once the directory holding it is flushed.
  (void)::fsync(fd_.get());
  return ok_status();
}

Status PrivateDir::remove(const std::string& name) const {
  if (::unlinkat(fd_.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return errno_error("cannot remove", path(name), errno);
  }
  return ok_status();
}

}  // namespace qualmor
