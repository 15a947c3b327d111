#include "history/history_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qualmor {
namespace fs = std::filesystem;
namespace {

Error os_error(const std::string& what, const fs::path& path, int code) {
  return Error{what + " " + path.string() + ": " + std::strerror(code)};
}

// Closes the descriptor on every path out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Status write_all(int fd, const fs::path& path, std::string_view data) {
  while (!data.empty()) {
    const ssize_t wrote = ::write(fd, data.data(), data.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return os_error("cannot write", path, errno);
    data.remove_prefix(static_cast<size_t>(wrote));
  }
  return ok_status();
}

bool ends_in_torn_line(int fd) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) return false;
  char last = '\n';
  return ::pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

// A rename is durable only once the directory holding it is flushed.
void sync_dir(const fs::path& dir) {
  Fd d{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) (void)::fsync(d.fd);
}

}  // namespace

fs::path state_dir_for(const std::optional<std::string>& xdg_state_home,
                       const std::optional<std::string>& home) {
  if (xdg_state_home && fs::path(*xdg_state_home).is_absolute()) {
    return fs::path(*xdg_state_home) / "qualmor-host";
  }
  if (home && !home->empty()) return fs::path(*home) / ".local" / "state" / "qualmor-host";
  return {};
}

Status ensure_private_dir(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return Error{"cannot create " + dir.string() + ": " + error.message()};
  if (::chmod(dir.c_str(), 0700) != 0) return os_error("cannot protect", dir, errno);
  return ok_status();
}

Status append_line_durably(const fs::path& path, const std::string& line) {
  Fd file{::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600)};
  if (file.fd < 0) return os_error("cannot open", path, errno);
  // A file made by someone else's umask or an older copy is made private too.
  (void)::fchmod(file.fd, 0600);
  std::string data = ends_in_torn_line(file.fd) ? "\n" : "";
  data += line;
  data += '\n';
  if (auto wrote = write_all(file.fd, path, data); !wrote) return wrote;
  if (::fsync(file.fd) != 0) return os_error("cannot flush", path, errno);
  return ok_status();
}

Result<std::vector<std::string>> read_lines(const fs::path& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::vector<std::string>{};
    return os_error("cannot open", path, errno);
  }
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return os_error("cannot read", path, errno);
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

Status replace_file_durably(const fs::path& path, const std::string& content) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    Fd file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (file.fd < 0) return os_error("cannot open", temporary, errno);
    if (auto wrote = write_all(file.fd, temporary, content); !wrote) return wrote;
    if (::fsync(file.fd) != 0) return os_error("cannot flush", temporary, errno);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    return os_error("cannot replace", path, saved);
  }
  sync_dir(path.parent_path());
  return ok_status();
}

Status trim_to_newest(const fs::path& path, std::size_t limit, std::size_t keep) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error || size <= limit) return ok_status();
  auto lines = read_lines(path);
  if (!lines) return Error{lines.error()};
  std::size_t kept_bytes = 0;
  auto first = lines.value().end();
  while (first != lines.value().begin()) {
    const std::size_t next = kept_bytes + std::prev(first)->size() + 1;
    if (next > keep) break;
    kept_bytes = next;
    --first;
  }
  std::string content;
  content.reserve(kept_bytes);
  for (auto it = first; it != lines.value().end(); ++it) content += *it + '\n';
  return replace_file_durably(path, content);
}

}  // namespace qualmor
