#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "platform/result.hpp"

namespace qualmor::standin {

// Creates the directory (and missing parents) with the given mode. An existing
// directory is left as it is.
Status ensure_directory(const std::filesystem::path& dir, mode_t mode);

// Writes a file so that a reader sees either the old content or the whole new
// one: a temporary file in the same directory, created with `mode`, then
// renamed over the target.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content,
                             mode_t mode);

// The whole content of a file, or the reason it could not be read.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace qualmor::standin
