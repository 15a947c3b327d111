#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "core/host_errors.hpp"
#include "daemon/resolve.hpp"
#include "daemon_test_support.hpp"

namespace qualmor {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Turns a path or an error into one string, so that a table row can state either as plain text.
std::string describe(const Result<fs::path>& found) {
  return found ? found->native() : "error: " + found.error();
}

// When started with this variable set, the binary prints what the real
// resolver finds and exits before any test runs; the symbolic-link case below
// starts a copy of this binary that way.
const bool kProbeMode = [] {
  // Runs while globals are initialised, before main, so no test output mixes with the path that
  // the parent process reads.
  if (std::getenv("QUALMOR_RESOLVE_PROBE") == nullptr) return false;
  ::unsetenv("QUALMOR_DAEMON_EXE");
  // With the override removed, the answer depends on where the running copy lies.
  const auto found = resolve_daemon_exe();
  std::printf("%s", describe(found).c_str());
  // _Exit does not flush streams, so without this the printed path could be lost.
  std::fflush(stdout);
  std::_Exit(0);
}();

// Shell at <root>/repo/x1/x2/x3/x4/x5/bin/qualmor-host, so that six levels
// above its directory is <root>/repo.
constexpr const char* kShell = "repo/x1/x2/x3/x4/x5/bin/qualmor-host";
constexpr const char* kBin = "repo/x1/x2/x3/x4/x5/bin/";
// Under repo, the sixth directory above bin after x5, x4, x3, x2 and x1.
constexpr const char* kDevBase = "repo/src/daemon/Qualmor.Host.Daemon/bin/Debug/";

// An absent override means the variable is not set; an empty one means it is set to nothing. The
// two differ: OverrideEmpty expects an error although a bundled daemon is there.
struct Layout {
  const char* name;
  std::vector<std::string> files;           // Relative to the scratch root.
  std::vector<std::string> dirs;            // Directories to create.
  std::optional<std::string> override_rel;  // QUALMOR_DAEMON_EXE, made absolute unless empty.
  std::string expected;  // Relative path found, or "error: TEXT" ("{root}" expands).
};

// The marker {root} is six characters long. The search starts again from the front after each
// replacement, so root must not contain the marker itself.
std::string expand(std::string text, const fs::path& root) {
  for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root);
  return text;
}

class ResolveLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(ResolveLayout, FindsTheExpectedCandidate) {
  const Layout& layout = GetParam();
  TempDir root;
  for (const auto& file : layout.files) test::write_file(root / file, "#!/bin/sh\n");
  for (const auto& dir : layout.dirs) fs::create_directories(root / dir);
  std::optional<std::string> override_value;
  if (layout.override_rel) {
    // An empty override stays empty: joined to root it would name the scratch directory, which
    // exists.
    override_value = layout.override_rel->empty() ? "" : (root / *layout.override_rel).native();
  }

  const auto found = resolve_daemon_exe_from(override_value, root / kShell);

  const std::string got = describe(found);
  // Paths are compared as text and not normalised, so a result that tidied away bin/.. would fail.
  const std::string want = layout.expected.starts_with("error: ")
                               ? expand(layout.expected, root.path())
                               : (root / layout.expected).native();
  EXPECT_EQ(got, want);
}

const std::string kBundled = std::string(kBin) + "Qualmor.Host.Daemon";
const std::string kResources = std::string(kBin) + "../Resources/Qualmor.Host.Daemon";
const std::string kSidecar = std::string(kBin) + "../Resources/_up_/sidecar/Qualmor.Host.Daemon";
const std::string kDevWindows =
    std::string(kDevBase) + "net8.0-windows10.0.19041.0/Qualmor.Host.Daemon";
const std::string kDevPortable = std::string(kDevBase) + "net8.0/Qualmor.Host.Daemon";

// Rows with two candidates show which one wins. Together they give the order: override, beside the
// shell, Resources, sidecar, development build for Windows, portable development build. An
// override that names nothing ends the search, while a directory is accepted. The row names become
// test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ResolveLayout,
    ::testing::Values(
        Layout{"OverrideWinsOverPackaged",
               {"custom/daemon", kBundled},
               {},
               "custom/daemon",
               "custom/daemon"},
        Layout{"OverrideMissingIsAnErrorEvenWithPackaged",
               {kBundled},
               {},
               "custom/missing",
               "error: QUALMOR_DAEMON_EXE points to non-existent file: {root}/custom/missing"},
        Layout{"OverrideEmpty",
               {kBundled},
               {},
               "",
               "error: QUALMOR_DAEMON_EXE points to non-existent file: "},
        Layout{"OverrideDirectoryIsReturned", {}, {"custom/dir"}, "custom/dir", "custom/dir"},
        Layout{"BundledBeatsResources", {kBundled, kResources}, {}, {}, kBundled},
        Layout{"ResourcesKeepsDotDot", {kResources, kSidecar}, {}, {}, kResources},
        Layout{"SidecarOnly", {kSidecar}, {}, {}, kSidecar},
        Layout{"PackagedBeatsDevelopment", {kSidecar, kDevWindows}, {}, {}, kSidecar},
        Layout{"DevWindowsFrameworkWins", {kDevWindows, kDevPortable}, {}, {}, kDevWindows},
        Layout{"DevPortableFramework", {kDevPortable}, {}, {}, kDevPortable},
        Layout{"NothingFound",
               {},
               {},
               {},
               "error: daemon exe not found. Looked at:\n"
               "  bundled: {root}/" +
                   kBundled + "\n  dev:     {root}/" + kDevWindows +
                   "\n  Set QUALMOR_DAEMON_EXE to override."}),
    [](const auto& info) { return std::string(info.param.name); });

// The shell's directory /a/b/c/d/e has five directories above it: /a/b/c/d, /a/b/c, /a/b, /a and
// /. That is one too few, so the search ends with an error about the repository root. With f
// added, the sixth is / and the development path begins at /src.
TEST(ResolveDaemonExe, NeedsSixAncestorsAboveTheShellDirectory) {
  EXPECT_EQ(resolve_daemon_exe_from(std::nullopt, fs::path("/a/b/c/d/e/qualmor-host")).error(),
            "cannot resolve repo root from pondra exe path");
  // One level deeper the file-system root is the repository root.
  EXPECT_EQ(resolve_daemon_exe_from(std::nullopt, fs::path("/a/b/c/d/e/f/qualmor-host")).error(),
            "daemon exe not found. Looked at:\n"
            "  bundled: /a/b/c/d/e/f/Qualmor.Host.Daemon\n"
            "  dev:     /src/daemon/Qualmor.Host.Daemon/bin/Debug/net8.0-windows10.0.19041.0/"
            "Qualmor.Host.Daemon\n"
            "  Set QUALMOR_DAEMON_EXE to override.");
}

// The shell's path can itself be an error, whose text must come back unchanged.
TEST(ResolveDaemonExe, ReportsAMissingShellPath) {
  EXPECT_EQ(resolve_daemon_exe_from(std::nullopt, Error{"no /proc/self/exe available. Is /proc "
                                                        "mounted?"})
                .error(),
            "no /proc/self/exe available. Is /proc mounted?");
  EXPECT_EQ(resolve_daemon_exe_from(std::nullopt, fs::path("/")).error(),
            "pondra exe has no parent");
}

// The splash tells a daemon that is not there by the code beside the text;
// a path it could not even compare is another failure.
TEST(ResolveDaemonExe, EveryMissingDaemonCarriesItsCode) {
  test::TempDir root;
  struct Case {
    const char* name;
    Result<fs::path> found;
    std::string code;
  };
  const Case cases[] = {
      {"override missing", resolve_daemon_exe_from((root / "missing").native(), root / kShell),
       host_error::kDaemonMissing},
      {"not beside the shell", resolve_daemon_exe_from(std::nullopt, root / kShell),
       host_error::kDaemonMissing},
      {"no parent", resolve_daemon_exe_from(std::nullopt, fs::path("/")),
       host_error::kDaemonMissing},
      {"no repository root", resolve_daemon_exe_from(std::nullopt, fs::path("/a/qualmor-host")),
       host_error::kDaemonMissing},
      {"no shell path", resolve_daemon_exe_from(std::nullopt, Error{"no /proc/self/exe"}), ""},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.found.ok()) << c.name;
    EXPECT_EQ(c.found.failure().code, c.code) << c.name;
  }
}

// The pages read the same codes: both sides check their list against the one
// file that holds it.
TEST(HostErrors, TheCodesAreTheListThePagesRead) {
  std::ifstream file(std::string(QUALMOR_SOURCE_DIR) + "/native/core/host_errors.json");
  const auto listed = nlohmann::json::parse(file);
  std::vector<std::string> ours(host_error::kAll.begin(), host_error::kAll.end());
  EXPECT_EQ(listed.get<std::vector<std::string>>(), ours);
  // Every code the header defines is in that list, so none can reach a page
  // without the pages' tests knowing it.
  std::ifstream header(std::string(QUALMOR_SOURCE_DIR) + "/native/core/host_errors.hpp");
  const std::string text((std::istreambuf_iterator<char>(header)),
                         std::istreambuf_iterator<char>());
  const std::regex defined(R"re(constexpr const char\* k\w+ = "([^"]+)")re");
  int seen = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), defined), end; it != end; ++it, ++seen) {
    EXPECT_NE(std::find(ours.begin(), ours.end(), (*it)[1].str()), ours.end()) << (*it)[1];
  }
  EXPECT_EQ(seen, static_cast<int>(ours.size()));
}

// The path is deep enough to pass the six-level check, so the error lists the places searched,
// with \xff shown as U+FFFD.
TEST(ResolveDaemonExe, ShowsUndecodablePathBytesAsReplacementCharacters) {
  const auto found =
      resolve_daemon_exe_from(std::nullopt, fs::path("/a/b/c/d/e/\xff/qualmor-host"));
  EXPECT_NE(found.error().find("  bundled: /a/b/c/d/e/\xEF\xBF\xBD/Qualmor.Host.Daemon\n"),
            std::string::npos);
}

// The person asked for one daemon: no other starts in its place, and the
// start says why.
TEST(ResolveDaemonExe, OverrideThatIsNotUtf8FailsAndSaysWhy) {
  // The byte \xe9 announces a longer UTF-8 sequence, but the m after it does not continue one, so
  // it is shown as a single replacement character.
  test::ScopedEnv override_exe("QUALMOR_DAEMON_EXE", "/opt/d\xe9mon");
  ::testing::internal::CaptureStderr();
  const auto found = resolve_daemon_exe();
  // Ends the capture right after the call, so the log holds what the resolver wrote and can be
  // compared in full.
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(describe(found), "error: QUALMOR_DAEMON_EXE is not valid UTF-8: /opt/d\uFFFDmon");
  EXPECT_EQ(log,
            "[pondra] QUALMOR_DAEMON_EXE is not valid UTF-8: /opt/d\uFFFDmon \u2014 not starting "
            "any other daemon in its place\n");
}

// The shell found through a symbolic link in another directory looks beside
// the real file, not beside the link.
TEST(ResolveDaemonExe, LooksBesideTheRealExecutableNotTheLink) {
  TempDir root;
  const auto self = current_exe_path();
  ASSERT_TRUE(self.ok()) << self.error();
  const fs::path real = root / "real/shell";
  fs::create_directories(real.parent_path());
  // A copy, so that the test decides which files lie beside the program.
  fs::copy_file(self.value(), real);
  test::write_file(root / "real/Qualmor.Host.Daemon", "");
  // A daemon lies beside the link too, so the wrong lookup would also succeed and just the printed
  // path tells them apart.
  test::write_file(root / "link/Qualmor.Host.Daemon", "");
  fs::create_symlink(real, root / "link/shell");

  // The child inherits this variable; without it the copy would run the whole test suite. This
  // process read the variable at start-up and is not affected.
  test::ScopedEnv probe("QUALMOR_RESOLVE_PROBE", "1");
  FILE* out = ::popen((root / "link/shell").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string printed;
  char buffer[512];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
    printed.append(buffer, got);
  ::pclose(out);
  // The probe prints no line break, so the output must equal the path exactly.
  EXPECT_EQ(printed, (root / "real/Qualmor.Host.Daemon").native());
}

}  // namespace
}  // namespace qualmor
