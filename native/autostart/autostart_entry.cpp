#include "autostart/autostart_entry.hpp"

#include <glib.h>

#include <optional>

#include "core/private_dir.hpp"

namespace qualmor {
namespace fs = std::filesystem;
namespace {

constexpr char kGroup[] = "Desktop Entry";
// The program's own mark, a key the desktops ignore.
constexpr char kUnattendedKey[] = "X-Qualmor-Unattended";
// An entry is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

// A value as a desktop entry stores a string: backslash escapes.
std::string escape_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

// One argument of an `Exec` line: quoted when it holds a reserved character,
// with `"`, `` ` ``, `$` and `\` escaped inside the quotes, and `%` doubled
// so that it is no field code.
std::string exec_argument(std::string_view arg) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  bool needs_quotes = false;
  for (const char c : arg) {
    if (kReserved.find(c) != std::string_view::npos) needs_quotes = true;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  return needs_quotes ? '"' + quoted + '"' : quoted;
}

bool nameable(const std::string& path) {
  if (!g_utf8_validate(path.c_str(), static_cast<gssize>(path.size()), nullptr)) return false;
  for (const unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return !path.empty() && path.front() == '/';
}

}  // namespace

Result<fs::path> autostart_dir(const char* xdg_config_home, const char* home) {
  if (xdg_config_home && xdg_config_home[0] == '/') return fs::path(xdg_config_home) / "autostart";
  if (home && home[0] == '/') return fs::path(home) / ".config" / "autostart";
  return Error{
      "cannot find the autostart directory: neither XDG_CONFIG_HOME nor HOME is an "
      "absolute path"};
}

Result<std::string> autostart_entry_text(const fs::path& program, bool for_unattended) {
  const std::string path = program.string();
  if (!nameable(path)) {
    return Error{"cannot name the program in an autostart entry: " + path};
  }
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Qualmor Host\n"
      "Comment=Keeps unattended access available after login\n"
      "Icon=com.qualmor.host\n";
  text += "Exec=" + escape_value(exec_argument(path) + " " + std::string(kBackgroundOption)) + "\n";
  text += "TryExec=" + escape_value(path) + "\n";
  text += "Terminal=false\nNoDisplay=true\n";
  if (for_unattended) text += std::string(kUnattendedKey) + "=true\n";
  return text;
}

AutostartState parse_autostart_entry(std::string_view text) {
  GKeyFile* file = g_key_file_new();
  AutostartState state;
  if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr) &&
      g_key_file_has_group(file, kGroup)) {
    // A key that is missing or not a boolean reads as false.
    const auto flag = [file](const char* key) {
      return g_key_file_get_boolean(file, kGroup, key, nullptr) == TRUE;
    };
    const auto said_false = [file](const char* key) {
      GError* error = nullptr;
      const bool value = g_key_file_get_boolean(file, kGroup, key, &error);
      const bool is_false = !error && !value;
      g_clear_error(&error);
      return is_false;
    };
    state.enabled = !flag("Hidden") && !said_false("X-GNOME-Autostart-enabled");
    state.for_unattended = flag(kUnattendedKey);
  }
  g_key_file_free(file);
  return state;
}

Result<AutostartState> AutostartEntry::read() const {
  auto dir = PrivateDir::open(dir_, /*create=*/false);
  if (!dir) return Error{dir.error()};
  if (!dir.value()) return AutostartState{};
  auto text = dir.value()->read(name_, ReadCap{kMaxEntryBytes});
  if (!text) return Error{text.error()};
  if (!text.value()) return AutostartState{};
  return parse_autostart_entry(*text.value());
}

Status AutostartEntry::write(bool for_unattended) const {
  auto text = autostart_entry_text(program_, for_unattended);
  if (!text) return Error{text.error()};
  auto dir = PrivateDir::open(dir_, /*create=*/true);
  if (!dir) return Error{dir.error()};
  return dir.value()->replace(name_, text.value());
}

Status AutostartEntry::remove() const {
  auto dir = PrivateDir::open(dir_, /*create=*/false);
  if (!dir) return Error{dir.error()};
  if (!dir.value()) return ok_status();
  return dir.value()->remove(name_);
}

}  // namespace qualmor
