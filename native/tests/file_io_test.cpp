#include <gtest/gtest.h>

#include <string>

#include "daemon_test_support.hpp"
#include "platform/file_io.hpp"

namespace qualmor {
namespace {

using test::TempDir;

TEST(FileIo, AWrittenFileReadsBackWholeAcrossManyReads) {
  TempDir dir;
  std::string content(100'000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const auto path = dir.path() / "sub" / "file";
  ASSERT_TRUE(ensure_directory(path.parent_path(), 0700));
  ASSERT_TRUE(write_file_atomically(path, content, 0600));
  EXPECT_EQ(read_whole_file(path).value(), content);
}

TEST(FileIo, WhatCannotBeReadIsAnErrorNeverAnEmptyContent) {
  TempDir dir;
  const auto missing = read_whole_file(dir.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "cannot open " + (dir.path() / "missing").string() + ": No such file or directory");
  const auto directory = read_whole_file(dir.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "cannot read " + dir.path().string() + ": Is a directory");
}

}  // namespace
}  // namespace qualmor
