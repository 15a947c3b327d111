#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qualmor {

// The command-line option of a quiet start: no splash, main out of view.
inline constexpr std::string_view kBackgroundOption = "--background";

// Where the desktop looks for the user's autostart entries:
// $XDG_CONFIG_HOME/autostart when that names an absolute path (the base
// directory rules ignore a relative one), else ~/.config/autostart.
Result<std::filesystem::path> autostart_dir(const char* xdg_config_home, const char* home);

// What the entry says. The file is the truth: the desktop's own autostart
// settings switch it off with `Hidden=true` or
// `X-GNOME-Autostart-enabled=false`, and a person may delete it by hand.
// `for_unattended` is the program's own mark that it wrote the entry because
// unattended access was enabled, so that revoking takes away only that.
struct AutostartState {
  bool enabled = false;
  bool for_unattended = false;
};

// The entry's text: `Exec` runs `program` with the background option, and
// `TryExec` names it, so that a removed package leaves no failing start.
// A path no entry can name (not UTF-8, control characters) is an error.
Result<std::string> autostart_entry_text(const std::filesystem::path& program, bool for_unattended);

// Reads an entry's text; one the desktop could not parse starts nothing.
AutostartState parse_autostart_entry(std::string_view text);

// The program's entry `NAME.desktop` in `dir`. The file is reached only
// within the directory and never through a symbolic link: a link in its
// place is refused when read and replaced, not written through.
class AutostartEntry {
 public:
  AutostartEntry(std::filesystem::path dir, const std::string& app_id,
                 std::filesystem::path program)
      : dir_(std::move(dir)), name_(app_id + ".desktop"), program_(std::move(program)) {}

  std::filesystem::path path() const { return dir_ / name_; }

  // What the file says now; no file is off.
  Result<AutostartState> read() const;
  // Writes the entry whole (a temporary file renamed over it), creating the
  // directory when missing.
  Status write(bool for_unattended) const;
  // Removes the entry; a missing one is fine.
  Status remove() const;

 private:
  std::filesystem::path dir_;
  std::string name_;
  std::filesystem::path program_;
};

}  // namespace qualmor
