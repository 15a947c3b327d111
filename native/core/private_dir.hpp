#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_io.hpp"
#include "core/result.hpp"

namespace qualmor {

// A directory the program keeps its own files in, held open so that every
// file in it is reached by name within it and never through a symbolic link:
// a link or a hard link planted in place of one of its files is refused, not
// written through. Modes are set only on what is created here (0700 for the
// directory, 0600 for files); what the user already has keeps its mode.
class PrivateDir {
 public:
  // Opens `dir`, refusing a symbolic link or anything but a directory in its
  // place. With `create` a missing one is made (parents too); without, a
  // missing one gives nothing.
  static Result<std::optional<PrivateDir>> open(const std::filesystem::path& dir, bool create);

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path path(const std::string& name) const { return path_ / name; }

  // The content of the regular file `name`; nothing when there is none.
  Result<std::optional<std::string>> read(const std::string& name, ReadCap cap) const;
  // Each line of the regular file `name` (see `for_each_line_at`); false
  // when there is none.
  Result<bool> for_each_line(const std::string& name, std::size_t max_line,
                             const std::function<void(std::string_view)>& line) const;
  // `name` opened for writing at its end, made (0600) when missing.
  Result<UniqueFd> open_for_append(const std::string& name) const;
  // Replaces `name` whole (a new 0600 file flushed and renamed over it, then
  // the directory flushed), so a reader sees the old or the new content.
  Status replace(const std::string& name, std::string_view content) const;
  // Removes `name` (the link itself if one is there); a missing one is fine.
  Status remove(const std::string& name) const;

 private:
  PrivateDir(std::filesystem::path path, UniqueFd fd)
      : path_(std::move(path)), fd_(std::move(fd)) {}

  std::filesystem::path path_;
  UniqueFd fd_;
};

}  // namespace qualmor
