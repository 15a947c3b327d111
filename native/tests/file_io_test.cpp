/*
 * Checks reading and writing of files at two levels: free functions that take any path, and
 * PrivateDir, which works on names inside one directory. The free reader follows symbolic links
 * and judges what they lead to, whereas PrivateDir refuses the link itself. Each test builds its
 * files in a temporary directory of its own and compares contents, permission bits and full error
 * texts. Files that could block or never end are read under a time limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_io.hpp"
#include "core/private_dir.hpp"
#include "daemon_test_support.hpp"
#include "hostile_files.hpp"

namespace qualmor {
namespace {

namespace fs = std::filesystem;
using test::finished_within;
using test::mode_of;
using test::TempDir;

TEST(FileIo, AWrittenFileReadsBackWholeAcrossManyReads) {
  TempDir dir;
  // Since 7 and 256 share no factor, i * 7 runs through all 256 byte values, among them zero and
  // newline. Content handled as text or cut at a zero byte would therefore not compare equal. The
  // cap in the read below is exactly the file's size, which must still be enough.
  std::string content(100'000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const auto path = dir.path() / "sub" / "file";
  ASSERT_TRUE(ensure_directory(path.parent_path(), 0700));
  ASSERT_TRUE(write_file_atomically(path, content, 0600));
  EXPECT_EQ(read_whole_file(path, content.size()).value(), content);
}

TEST(FileIo, WhatCannotBeReadIsAnErrorNeverAnEmptyContent) {
  TempDir dir;
  const auto missing = read_whole_file(dir.path() / "missing", 100);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "cannot open " + (dir.path() / "missing").string() + ": No such file or directory");
  // Linux lets a directory be opened for reading and fails only the read, so the message says
  // "cannot read" where the missing file has "cannot open".
  const auto directory = read_whole_file(dir.path(), 100);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "cannot read " + dir.path().string() + ": Is a directory");
}

// Pipes, devices and oversized files are refused at once: none blocks the
// reader, none streams into memory without end.
TEST(FileIo, OnlyRegularFilesWithinTheCapAreRead) {
  TempDir dir;
  test::make_fifo(dir / "fifo");
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink(dir / "fifo", dir / "to-fifo");
  // The cap is inclusive: with 100 allowed, 100 bytes are read and 101 are refused. A size check
  // alone would not stop /dev/zero, which reports a size of 0, so the kind of file has to be
  // checked as well. Errors name the path that was asked for, not the target of the link.
  test::write_file(dir / "big", std::string(101, 'x'));
  test::write_file(dir / "fits", std::string(100, 'x'));
  fs::create_symlink(dir / "fits", dir / "to-fits");
  struct Case {
    const char* name;
    std::string error;
  };
  const Case cases[] = {
      {"fifo", "not a regular file"},
      {"to-fifo", "not a regular file"},
      {"zero", "not a regular file"},
      {"big", "larger than 100 bytes"},
      {"fits", ""},
      {"to-fits", ""},
  };
  for (const Case& c : cases) {
    const auto path = dir / c.name;
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a plain call
    // could hang the whole test run.
    auto read = finished_within([&] { return read_whole_file(path, 100); }, {dir / "fifo"});
    ASSERT_TRUE(read.has_value()) << c.name << " blocked the reader";
    if (c.error.empty()) {
      EXPECT_EQ(read->value(), std::string(100, 'x')) << c.name;
    } else {
      ASSERT_FALSE(read->ok()) << c.name;
      EXPECT_EQ(read->error(), "refused " + path.string() + ": " + c.error);
    }
  }
}

// Lines are read in pieces far smaller than the file: one that crosses a
// piece's end is whole, one past the limit is passed over, wherever it lies.
TEST(FileIo, ALineFileIsReadWholeInPiecesPassingOverOverlongLines) {
  TempDir dir;
  constexpr std::size_t kMax = 100'000;
  const std::string fits(kMax, 'f');
  const std::string overlong(kMax + 1, 'o');
  // The overlong line is one byte past the limit, and `fits` is exactly at it and must arrive. Two
  // overlong runs in a row make one line of 200,002 bytes, which must be dropped as a whole
  // without its tail turning up as a line. The blank line is passed on as an empty one, and "last"
  // counts although no newline ends it.
  test::write_file(dir / "lines",
                   "first\n" + overlong + "\n" + fits + "\n\n" + overlong + overlong + "\nlast");
  auto opened = PrivateDir::open(dir.path(), /*create=*/false);
  ASSERT_TRUE(opened.ok() && opened.value());
  std::vector<std::string> lines;
  const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
  EXPECT_TRUE(opened.value()->for_each_line("lines", kMax, collect).value());
  EXPECT_EQ(lines, (std::vector<std::string>{"first", fits, "", "last"}));
  // A missing file is not an error here: the call succeeds with false, where an existing file
  // gives true.
  EXPECT_FALSE(opened.value()->for_each_line("missing", kMax, collect).value());
}

// A link planted in place of the program's directory or of one of its files
// is refused: nothing is read, written or chmod-ed through it.
TEST(PrivateDir, NeverReachesAnythingThroughALink) {
  TempDir temp;
  const fs::path outside = temp / "outside";
  test::write_file(outside / "secret", "outside data\n");
  // The modes 0744 and 0644 differ from the 0700 and 0600 that PrivateDir gives to what it
  // creates. Had anything been chmod-ed through a link, the checks further down would see it.
  fs::permissions(outside, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(outside / "secret", fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);

  fs::create_symlink(outside, temp / "linked-dir");
  auto linked = PrivateDir::open(temp / "linked-dir", /*create=*/true);
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error(), "refused " + (temp / "linked-dir").string() + ": a symbolic link");
  EXPECT_EQ(mode_of(outside), 0744u);

  auto made = PrivateDir::open(temp / "state" / "mine", /*create=*/true);
  ASSERT_TRUE(made.ok()) << made.error();
  const PrivateDir& dir = *made.value();
  EXPECT_EQ(mode_of(dir.path()), 0700u);
  fs::create_symlink(outside / "secret", dir.path("file"));
  // A hard link is an ordinary file to every check for symbolic links. What sets it apart is its
  // link count, 2 here, so appending through it would change the outside file unnoticed unless
  // that is refused.
  fs::create_hard_link(outside / "secret", dir.path("hard"));

  const std::string through_link = "refused " + dir.path("file").string() + ": a symbolic link";
  auto read = dir.read("file", ReadCap{1000});
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), through_link);
  // The callback fails the test if it is called at all: a refusal must come before the first line
  // is handed out, not after.
  auto lines = dir.for_each_line("file", 1000, [](std::string_view) { ADD_FAILURE(); });
  ASSERT_FALSE(lines.ok());
  EXPECT_EQ(lines.error(), through_link);
  auto appended = dir.open_for_append("file");
  ASSERT_FALSE(appended.ok());
  EXPECT_EQ(appended.error(), through_link);
  appended = dir.open_for_append("hard");
  ASSERT_FALSE(appended.ok());
  EXPECT_EQ(appended.error(), "refused " + dir.path("hard").string() + ": linked from elsewhere");
  // Replacing puts a file of its own where the link was.
  ASSERT_TRUE(dir.replace("file", "mine\n").ok());
  // These checks belong together: the name now holds a new file with mode 0600, and the former
  // target has kept its content and mode. Writing through the link would have changed the target
  // instead.
  EXPECT_FALSE(fs::is_symlink(dir.path("file")));
  EXPECT_EQ(mode_of(dir.path("file")), 0600u);
  EXPECT_EQ(read_whole_file(outside / "secret", 100).value(), "outside data\n");
  EXPECT_EQ(mode_of(outside / "secret"), 0644u);
}

TEST(PrivateDir, SetsModesOnlyOnWhatItCreates) {
  TempDir temp;
  const fs::path existing = temp / "existing";
  fs::create_directories(existing);
  // The directory gets 0750 and its file 0640, both wider than PrivateDir's own 0700 and 0600.
  // Opening them must neither tighten the modes nor be refused because the group can read; only
  // "new", created by the append, gets 0600.
  fs::permissions(existing, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  test::write_file(existing / "file", "x\n",
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto opened = PrivateDir::open(existing, /*create=*/true);
  ASSERT_TRUE(opened.ok()) << opened.error();
  ASSERT_TRUE(opened.value()->open_for_append("file").ok());
  ASSERT_TRUE(opened.value()->open_for_append("new").ok());
  EXPECT_EQ(mode_of(existing), 0750u);
  EXPECT_EQ(mode_of(existing / "file"), 0640u);
  EXPECT_EQ(mode_of(existing / "new"), 0600u);
}

}  // namespace
}  // namespace qualmor
