#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace qualmor {

// The program's state directory: `$XDG_STATE_HOME/qualmor-host` when that
// variable holds an absolute path (a relative one is to be ignored), else
// `~/.local/state/qualmor-host`. Empty when neither is known.
std::filesystem::path state_dir_for(const std::optional<std::string>& xdg_state_home,
                                    const std::optional<std::string>& home);

// Creates the directory (and its parents) and makes it private (0700).
Status ensure_private_dir(const std::filesystem::path& dir);

// Appends one line to a private (0600) file and waits until it is on disk.
// A file left ending in a torn line gets a line feed first, so the torn line
// stays one unreadable line and never swallows the new one.
Status append_line_durably(const std::filesystem::path& path, const std::string& line);

// The file's lines without their line feeds; a missing file has none.
Result<std::vector<std::string>> read_lines(const std::filesystem::path& path);

// Once the file has grown past `limit` bytes, rewrites it with only the
// newest whole lines that fit in `keep` bytes.
Status trim_to_newest(const std::filesystem::path& path, std::size_t limit, std::size_t keep);

}  // namespace qualmor
