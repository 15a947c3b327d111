#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qualmor {
namespace {

std::string nested(int levels) {
  return R"({"command":"show_window","args":)" + std::string(levels, '[') +
         std::string(levels, ']') + "}";
}

TEST(PageJson, ParsesMessagesUpToTheDepthLimit) {
  const auto message =
      parse_page_json(R"({"id":1,"command":"show_window","args":{"label":"main"}})");
  ASSERT_TRUE(message.is_object());
  EXPECT_EQ(message["args"]["label"], "main");
  // The object itself is level 0, the args array level 1.
  EXPECT_FALSE(parse_page_json(nested(kMaxJsonDepth)).is_discarded());
}

// A message of brackets once reached code that copies and writes documents
// recursively, which overflows the stack long before the text is too large.
TEST(PageJson, DiscardsWhatIsMalformedOrTooDeep) {
  const std::string cases[] = {
      nested(kMaxJsonDepth + 1),
      nested(200000),
      R"({"command":"show_window","args":{"label":"main"})",
      R"({"command":"show_window","args":[1e400]})",
      "\xff",
      "",
  };
  for (const auto& text : cases) {
    EXPECT_TRUE(parse_page_json(text).is_discarded()) << text.substr(0, 80);
  }
}

}  // namespace
}  // namespace qualmor
