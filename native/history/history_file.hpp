#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/private_dir.hpp"
#include "core/result.hpp"

namespace qualmor {

// The program's state directory: `$XDG_STATE_HOME/qualmor-host` when that
// variable holds an absolute path (a relative one is to be ignored), else
// `~/.local/state/qualmor-host`. Empty when neither is known.
std::filesystem::path state_dir_for(const std::optional<std::string>& xdg_state_home,
                                    const std::optional<std::string>& home);

// Appends one line to `name` in `dir` (made 0600 when new) and waits until it
// is on disk; gives the file's size after it. A file left ending in a torn
// line gets a line feed first, so the torn line stays one unreadable line and
// never swallows the new one.
Result<std::size_t> append_line_durably(const PrivateDir& dir, const std::string& name,
                                        const std::string& line);

// The newest lines of `name` in `dir` without their line feeds, oldest first,
// that add up (each with its line feed) to at most `cap` bytes; a missing
// file has none. The whole file is read, in pieces: a line longer than
// `max_line` is passed over and the lines around it still count.
Result<std::vector<std::string>> read_lines(const PrivateDir& dir, const std::string& name,
                                            std::size_t cap, std::size_t max_line);

// The newest of `lines` (oldest first) whose sizes, each with its line feed,
// add up to at most `keep` bytes, oldest first. A line too large to keep is
// passed over and the older ones still count.
std::vector<std::string> newest_that_fit(const std::vector<std::string>& lines, std::size_t keep);

// Rewrites `name` with `newest_that_fit` its lines (`read_lines` with `cap`
// and `max_line`).
Status trim_to_newest(const PrivateDir& dir, const std::string& name, std::size_t keep,
                      std::size_t cap, std::size_t max_line);

}  // namespace qualmor
