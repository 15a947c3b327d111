/*
 * Keeps a file of lines durable and bounded. An append flushes its line and gives back the new
 * size, by which a caller can tell when to trim; a trim reads the newest lines, picks those that
 * fit and replaces the whole file. Files are reached by name through a PrivateDir.
 */
#include "history/history_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <iterator>

namespace qualmor {
namespace fs = std::filesystem;
namespace {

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

Result<std::size_t> append_line_durably(const PrivateDir& dir, const std::string& name,
                                        const std::string& line) {
  auto file = dir.open_for_append(name);
  if (!file) return Error{file.error()};
  const int fd = file->get();
  std::string data = ends_in_torn_line(fd) ? "\n" : "";
  data += line;
  data += '\n';
  // Taken before anything is written, so a failed write also undoes the line feed put in front: at
  // 100 bytes, with 40 of 60 written, the file is cut from 140 back to 100.
  const off_t before = ::lseek(fd, 0, SEEK_END);
  if (!write_all(fd, data)) {
    // Saved first, since ftruncate may overwrite errno.
    const int err = errno;
    // A part written before the disk filled up would be a torn line.
    if (before >= 0) (void)::ftruncate(fd, before);
    return errno_error("cannot write", dir.path(name), err);
  }
  if (::fsync(fd) != 0) return errno_error("cannot flush", dir.path(name), errno);
  struct stat info = {};
  if (::fstat(fd, &info) != 0) return errno_error("cannot read", dir.path(name), errno);
  return static_cast<std::size_t>(info.st_size);
}

Result<std::vector<std::string>> read_lines(const PrivateDir& dir, const std::string& name,
                                            std::size_t cap, std::size_t max_line) {
  std::deque<std::string> lines;
  std::size_t bytes = 0;
  auto read = dir.for_each_line(name, max_line, [&](std::string_view line) {
    lines.emplace_back(line);
    bytes += line.size() + 1;
    // With a cap of 10, three lines of 4 bytes count 5, 10, 15, and dropping the oldest gives 10.
    // A single line over the cap empties the queue.
    while (bytes > cap) {
      bytes -= lines.front().size() + 1;
      lines.pop_front();
    }
  });
  if (!read) return Error{read.error()};
  return std::vector<std::string>(std::make_move_iterator(lines.begin()),
                                  std::make_move_iterator(lines.end()));
}

std::vector<std::string> newest_that_fit(const std::vector<std::string>& lines, std::size_t keep) {
  std::vector<std::string> kept;
  std::size_t kept_bytes = 0;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    // kept_bytes never passes keep, so the subtraction cannot wrap. With keep 10 and sizes 3, 8, 4
    // (oldest first), 4 takes 5 bytes, 8 needs 9 and is skipped, and 3 still fits.
    if (it->size() + 1 > keep - kept_bytes) continue;
    kept_bytes += it->size() + 1;
    kept.push_back(*it);
  }
  return {kept.rbegin(), kept.rend()};
}

Status trim_to_newest(const PrivateDir& dir, const std::string& name, std::size_t keep,
                      std::size_t cap, std::size_t max_line) {
  auto lines = read_lines(dir, name, cap, max_line);
  // A failed read returns before the replace, so the file keeps its old content.
  if (!lines) return Error{lines.error()};
  std::string content;
  for (const std::string& line : newest_that_fit(lines.value(), keep)) content += line + '\n';
  return dir.replace(name, content);
}

}  // namespace qualmor
