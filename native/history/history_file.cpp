#include "history/history_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.hpp"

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
  std::error_code missing;
  if (!fs::exists(path, missing) && !missing) return std::vector<std::string>{};
  auto content = read_whole_file(path);
  if (!content) return Error{content.error()};
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.value().size()) {
    size_t end = content.value().find('\n', start);
    if (end == std::string::npos) end = content.value().size();
    lines.push_back(content.value().substr(start, end - start));
    start = end + 1;
  }
  return lines;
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
  return write_file_atomically(path, content, 0600);
}

}  // namespace qualmor
