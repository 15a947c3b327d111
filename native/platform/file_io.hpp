#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace qualmor {

// Creates the directory (and missing parents) with the given mode. An existing
// directory is left as it is.
Status ensure_directory(const std::filesystem::path& dir, mode_t mode);

// Writes a file so that a reader sees either the old content or the whole new
// one, also after a crash: a temporary file in the same directory, created
// with `mode` and flushed to disk, then renamed over the target, and the
// directory flushed so that the rename lasts too.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content,
                             mode_t mode);

// The whole content of a file, or the reason it could not be read.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace qualmor
