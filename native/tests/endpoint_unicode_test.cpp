/*
 * Checks strict UTF-8 validation and the lossy conversion that puts U+FFFD in place of ill-formed
 * parts.
 */
#include <gtest/gtest.h>

#include "endpoint/unicode.hpp"

namespace qualmor {
namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain /path"));
  // The literals are split because a hex escape takes in each hex digit that follows: "\x9F"
  // directly before "e" would read as one escape.
  EXPECT_TRUE(
      is_valid_utf8("Gr\xC3\xBC\xC3\x9F"
                    "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"));
  // Covers overlong forms, a surrogate, a value above U+10FFFF, truncated sequences and a lone
  // continuation byte.
  for (const char* bad : {"\xFF", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xC3", "a\xE2\x82", "\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << ::testing::PrintToString(std::string(bad));
  }
}

TEST(Utf8, ReplacesEachMaximalIllFormedPartOnce) {
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(lossy_utf8("ok"), "ok");
  EXPECT_EQ(lossy_utf8("a\xFF"
                       "b"),
            "a" + fffd + "b");
  // A truncated three-byte sequence is one ill-formed part, not two.
  EXPECT_EQ(lossy_utf8("a\xE2\x82"
                       "b"),
            "a" + fffd + "b");
  // A surrogate lead: every byte stands alone.
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), fffd + fffd + fffd);
  EXPECT_EQ(lossy_utf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace qualmor
