#pragma once

// A scratch state directory per fuzz input, on a memory file system where
// there is one, so the history targets run at a useful speed.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qualmor::fuzz {

// Small limits, so that trimming is reached with short inputs.
inline constexpr std::size_t kLimitBytes = 4096;
inline constexpr std::size_t kKeepBytes = 3072;

class StateDir {
 public:
  StateDir() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "qualmor-history-fuzz-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~StateDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  StateDir(const StateDir&) = delete;
  StateDir& operator=(const StateDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void put(const char* name, std::string_view content) const {
    std::ofstream(path_ / name, std::ios::binary).write(content.data(), content.size());
  }
  std::string get(const char* name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

}  // namespace qualmor::fuzz
