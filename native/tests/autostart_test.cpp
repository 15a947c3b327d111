/*
 * Exercises the autostart entry from the inside out: the functions that choose its directory,
 * compose its text and parse it back, then the entry as a file, then the calls that switch it on
 * and off for a person or for unattended access. Composed text is read back with GLib's parsers
 * and put before desktop-file-validate. The file tests work below a temporary directory. Within
 * such a test the steps share one file, so each depends on what the step before it left there.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "autostart/autostart_commands.hpp"
#include "autostart/autostart_entry.hpp"
#include "daemon_test_support.hpp"
#include "hostile_files.hpp"

namespace qualmor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a mismatch
// in the comparison.
std::string contents(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces what the file held. The unnamed stream closes at the end of its statement, so the text
// can be read back as soon as this returns.
void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The command line the desktop runs for an entry: the value unescaped as a
// string, then split by the shell rules the desktop entry format takes.
std::vector<std::string> exec_argv(const std::string& text) {
  GKeyFile* file = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr));
  // This call undoes only the key file's string escapes; the quoting is still in the value for the
  // shell parser. It returns a copy, so the key file can be freed first.
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  g_key_file_free(file);
  std::vector<std::string> argv;
  gchar** parsed = nullptr;
  // A missing or unparsable Exec leaves the result empty, and both frees below accept null. Field
  // codes are not expanded here: "%%" would stay two characters, which is why the per cent case is
  // checked on the raw text.
  if (exec && g_shell_parse_argv(exec, nullptr, &parsed, nullptr)) {
    for (gchar** arg = parsed; *arg; ++arg) argv.emplace_back(*arg);
  }
  g_strfreev(parsed);
  g_free(exec);
  return argv;
}

TEST(AutostartDir, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  for (const Case& c : {
           // Only an absolute XDG_CONFIG_HOME is used. Unset, empty and relative values all fall
           // back to .config below HOME.
           Case{"/cfg", "/home/u", "/cfg/autostart"},
           Case{nullptr, "/home/u", "/home/u/.config/autostart"},
           Case{"", "/home/u", "/home/u/.config/autostart"},
           Case{"relative/cfg", "/home/u", "/home/u/.config/autostart"},
       }) {
    auto dir = autostart_dir(c.xdg, c.home);
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(dir.value(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // compile.
  for (const char* home : {static_cast<const char*>(nullptr), "", "home/u"}) {
    EXPECT_EQ(autostart_dir(nullptr, home).error(),
              "cannot find the autostart directory: neither XDG_CONFIG_HOME nor HOME is an "
              "absolute path");
  }
}

TEST(AutostartEntryText, RunsTheProgramInTheBackgroundWhateverItsPath) {
  // The second path holds a space and the characters that stay special inside double quotes, so it
  // must survive two layers of escaping. The third is not ASCII.
  for (const std::string path :
       {"/usr/lib/qualmor-host/qualmor-host", "/opt/My Apps/qualmor \"host\"/$HOME/a\\b`x`",
        "/opt/caf\u00e9/qualmor-host"}) {
    auto text = autostart_entry_text(path, false);
    ASSERT_TRUE(text) << text.error();
    // Comparing the whole list also proves that "/opt/My Apps/..." stays one argument and that
    // nothing follows --background.
    EXPECT_EQ(exec_argv(text.value()), (std::vector<std::string>{path, "--background"})) << path;
  }
  // A per cent sign would be a field code.
  auto text = autostart_entry_text("/opt/100%/qualmor-host", false);
  ASSERT_TRUE(text);
  // Exec takes field codes, so its per cent sign is doubled; TryExec is a plain path and keeps the
  // single one.
  EXPECT_NE(text.value().find("Exec=/opt/100%%/qualmor-host --background\n"), std::string::npos);
  EXPECT_NE(text.value().find("TryExec=/opt/100%/qualmor-host\n"), std::string::npos);
}

TEST(AutostartEntryText, RefusesAPathNoEntryCanName) {
  // A line break, a byte that is not UTF-8, a relative path and an empty one are refused. The
  // message repeats the path as given, so for the empty path it ends after the colon and space.
  for (const std::string& path : {std::string("/opt/a\nb"), std::string("/opt/\xff"),
                                  std::string("relative/qualmor-host"), std::string()}) {
    EXPECT_EQ(autostart_entry_text(path, false).error(),
              "cannot name the program in an autostart entry: " + path);
  }
}

// The desktops' own tool: an entry it rejects may be skipped at login.
TEST(AutostartEntryText, PassesDesktopFileValidate) {
  TempDir temp;
  for (const bool for_unattended : {false, true}) {
    auto text = autostart_entry_text("/opt/My Apps/qualmor-host", for_unattended);
    ASSERT_TRUE(text);
    const fs::path file = temp / "com.qualmor.host.desktop";
    put(file, text.value());
    // The quotes keep the path one shell word, and 2>&1 brings the tool's complaints into the
    // pipe. The tool has to be installed: without it the shell's own error fails the test.
    const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << output;
    // Stricter than the exit status: a mere hint or warning fails the test too.
    EXPECT_EQ(output, "");
  }
}

TEST(ParseAutostartEntry, IsOnUnlessTheDesktopSwitchedItOff) {
  const std::string head = "[Desktop Entry]\nType=Application\nName=Qualmor Host\nExec=x\n";
  struct Case {
    std::string text;
    bool enabled;
    bool for_unattended;
  };
  for (const Case& c : {
           // The two results are independent: an entry switched off still tells that it was
           // written for unattended access. A value that is no boolean, such as "maybe", does not
           // switch the entry off, but a text without the Desktop Entry group counts as off.
           Case{head, true, false},
           Case{head + "X-Qualmor-Unattended=true\n", true, true},
           Case{head + "Hidden=true\n", false, false},
           Case{head + "Hidden=false\n", true, false},
           Case{head + "X-GNOME-Autostart-enabled=false\nX-Qualmor-Unattended=true\n", false, true},
           Case{head + "X-GNOME-Autostart-enabled=true\n", true, false},
           Case{head + "X-GNOME-Autostart-enabled=maybe\n", true, false},
           Case{"not a desktop entry", false, false},
           Case{"[Other]\nExec=x\n", false, false},
       }) {
    const AutostartState state = parse_autostart_entry(c.text);
    EXPECT_EQ(state.enabled, c.enabled) << c.text;
    EXPECT_EQ(state.for_unattended, c.for_unattended) << c.text;
  }
}

class AutostartFile : public ::testing::Test {
 protected:
  // Members are built in this order, and each path needs the one before it. Neither "config" nor
  // "autostart" is created here, so a test that needs the directory makes it or lets write do so.
  TempDir temp;
  fs::path dir = temp / "config" / "autostart";
  AutostartEntry entry{dir, "com.qualmor.host", "/usr/lib/qualmor-host/qualmor-host"};
  fs::path file = dir / "com.qualmor.host.desktop";
};

TEST_F(AutostartFile, WritesWholeIntoAMissingDirectoryAndRemoves) {
  // No file is a normal state, read as switched off and not as an error.
  auto missing = entry.read();
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_FALSE(missing->enabled);
  ASSERT_TRUE(entry.write(true));
  EXPECT_EQ(contents(file),
            autostart_entry_text("/usr/lib/qualmor-host/qualmor-host", true).value());
  EXPECT_EQ(test::mode_of(file), 0600u);
  auto state = entry.read();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->enabled);
  EXPECT_TRUE(state->for_unattended);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  ASSERT_TRUE(entry.remove());
  EXPECT_FALSE(fs::exists(file));
  // Removing an entry that is already gone succeeds.
  EXPECT_TRUE(entry.remove());
}

TEST_F(AutostartFile, NeverFollowsALinkInTheEntrysPlace) {
  const fs::path target = temp / "elsewhere.desktop";
  put(target, "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");
  fs::create_directories(dir);
  fs::create_symlink(target, file);
  EXPECT_EQ(entry.read().error(), "refused " + file.string() + ": a symbolic link");
  // Switched on by unattended access, the link is replaced, its target untouched.
  auto added = autostart_for_unattended(entry);
  // The refused read does not stop this call. Its value tells whether it switched the entry on.
  ASSERT_TRUE(added) << added.error();
  EXPECT_TRUE(added.value());
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(contents(target), "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");
  // Switched off, only the link goes.
  fs::remove(file);
  fs::create_symlink(target, file);
  ASSERT_TRUE(set_autostart(entry, false));
  // symlink_status looks at the link itself; a plain exists would also be false for a link left
  // behind whose target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(AutostartFile, RefusesALinkInTheDirectorysPlace) {
  fs::create_directories(temp / "real");
  // Only the parent is made, leaving the last component free for the link.
  fs::create_directories(dir.parent_path());
  fs::create_symlink(temp / "real", dir);
  // The error names the directory, not the entry, and the empty target shows that nothing was
  // written through the link.
  EXPECT_EQ(entry.write(false).error(), "refused " + dir.string() + ": a symbolic link");
  EXPECT_TRUE(fs::is_empty(temp / "real"));
}

// Revoking takes away what enabling added, and nothing the person set.
TEST_F(AutostartFile, UnattendedAccessTakesBackOnlyWhatItAdded) {
  // Enabling adds the entry; revoking removes it.
  EXPECT_TRUE(autostart_for_unattended(entry).value());
  // True from either call means that it changed the entry, false that it left it alone.
  EXPECT_TRUE(autostart_after_revoke(entry).value());
  EXPECT_FALSE(fs::exists(file));

  // Switched on by hand first: enabling leaves it, revoking too.
  ASSERT_TRUE(set_autostart(entry, true).value().enabled);
  EXPECT_FALSE(autostart_for_unattended(entry).value());
  EXPECT_FALSE(autostart_after_revoke(entry).value());
  EXPECT_TRUE(entry.read()->enabled);

  // Added by enabling, then switched off and on by hand: the person's now.
  ASSERT_TRUE(set_autostart(entry, false));
  EXPECT_TRUE(autostart_for_unattended(entry).value());
  // Switching on an entry that unattended access added is enough to make it the person's, although
  // it was on already.
  ASSERT_TRUE(set_autostart(entry, true));
  EXPECT_FALSE(autostart_after_revoke(entry).value());
  EXPECT_TRUE(fs::exists(file));

  // Switched off in the desktop's own settings: enabling turns it on again.
  put(file, contents(file) + "Hidden=true\n");
  EXPECT_FALSE(entry.read()->enabled);
  // A file that exists but is switched off counts as off, so the call has work to do and returns
  // true.
  EXPECT_TRUE(autostart_for_unattended(entry).value());
  EXPECT_TRUE(entry.read()->enabled);

  // Deleted by hand: nothing to take back.
  fs::remove(file);
  EXPECT_FALSE(autostart_after_revoke(entry).value());
}

TEST_F(AutostartFile, ReportsWhatTheSystemRefuses) {
  // Opening a pipe for reading normally waits for a writer, so the read runs under a time limit
  // instead of hanging the test.
  test::make_fifo(file);
  auto read = test::finished_within([this] { return entry.read(); }, {file});
  ASSERT_TRUE(read) << "reading a pipe in the entry's place blocked";
  EXPECT_EQ(read->error(), "refused " + file.string() + ": not a regular file");
  // This tests the Result itself: revoking must fail here, unlike the successful false it gives
  // when there is nothing to take back.
  EXPECT_FALSE(autostart_after_revoke(entry));
  fs::remove(file);
  if (::geteuid() == 0) return;  // root writes anywhere
  ::chmod(dir.c_str(), 0500);
  // Mode 0500 takes away the right to create files in the directory; the mode is put back
  // afterwards so that the directory can be cleaned up.
  EXPECT_FALSE(set_autostart(entry, true));
  ::chmod(dir.c_str(), 0700);
}

}  // namespace
}  // namespace qualmor
