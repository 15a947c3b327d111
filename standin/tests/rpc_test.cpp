/*
 * Feeds raw text to the request parser and checks the exact output of the frame builders against
 * JSON-RPC 2.0. Rejected input must carry the right code, the sender's id where one can be
 * recovered, and a readable message. The builder tests mostly compare whole strings, so the order
 * of members counts as well.
 */
#include "rpc.hpp"

#include <gtest/gtest.h>

namespace qualmor::standin {
namespace {

struct RejectCase {
  const char* frame;
  int code;
  // The id the rejection has to echo, or null when the frame gives no usable one.
  json id;
};

TEST(ParseRequest, RejectsMalformedFramesWithTheStandardCodes) {
  // Text that cannot be parsed, including numbers beyond the range of a double such as 1e400,
  // gives a parse error and a null id. Valid JSON that is no proper request gives an invalid
  // request and keeps its id, except that an object as id is replaced by null.
  const RejectCase cases[] = {
      {"{not json", kParseError, nullptr},
      {"", kParseError, nullptr},
      {"\"\xff\"", kParseError, nullptr},  // not UTF-8
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[1e400]})", kParseError, nullptr},
      {R"({"jsonrpc":"2.0","id":-1e309,"method":"ping"})", kParseError, nullptr},
      {"[]", kInvalidRequest, nullptr},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", kInvalidRequest, nullptr},
      {"42", kInvalidRequest, nullptr},
      {R"({"id":3,"method":"ping"})", kInvalidRequest, 3},
      {R"({"jsonrpc":"1.0","id":"a","method":"ping"})", kInvalidRequest, "a"},
      {R"({"jsonrpc":"2.0","id":4})", kInvalidRequest, 4},
      {R"({"jsonrpc":"2.0","id":5,"method":7})", kInvalidRequest, 5},
      {R"({"jsonrpc":"2.0","id":6,"method":"ping","params":"x"})", kInvalidRequest, 6},
      {R"({"jsonrpc":"2.0","id":{"x":1},"method":"ping"})", kInvalidRequest, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    auto parsed = parse_request(c.frame);
    ASSERT_TRUE(std::holds_alternative<Rejected>(parsed));
    const auto& rejected = std::get<Rejected>(parsed);
    EXPECT_EQ(rejected.error.code, c.code);
    EXPECT_EQ(rejected.id, c.id);
    EXPECT_FALSE(rejected.error.message.empty());
    // The JSON library's own exception text must not leak into the message.
    EXPECT_EQ(rejected.error.message.find("[json.exception"), std::string::npos);
  }
}

// A frame of brackets once overflowed the stack when its params were copied.
TEST(ParseRequest, RefusesNestingBeyondTheLimitWithoutRecursing) {
  // The surrounding object adds one level: 60 brackets make 61, within the limit of 64, and 70
  // make 71, beyond it.
  auto frame = [](int levels) {
    return R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}";
  };
  EXPECT_TRUE(std::holds_alternative<Request>(parse_request(frame(60))));
  // The large case would exhaust the stack if the frame were handled recursively.
  for (int levels : {70, 100000}) {
    auto parsed = parse_request(frame(levels));
    ASSERT_TRUE(std::holds_alternative<Rejected>(parsed)) << levels;
    EXPECT_EQ(std::get<Rejected>(parsed).error.code, kParseError);
    EXPECT_EQ(std::get<Rejected>(parsed).error.message,
              "Parse error: nested deeper than 64 levels");
  }
}

TEST(ParseRequest, AcceptsRequestsAndNotifications) {
  auto request = parse_request(R"({"jsonrpc":"2.0","id":9,"method":"fs.setAccess",
                                   "params":{"access":"Full"}})");
  ASSERT_TRUE(std::holds_alternative<Request>(request));
  const auto& r = std::get<Request>(request);
  EXPECT_EQ(r.id, json(9));
  EXPECT_EQ(r.method, "fs.setAccess");
  EXPECT_EQ(r.params["access"], "Full");
  EXPECT_TRUE(r.params_given);

  auto bare = std::get<Request>(parse_request(R"({"jsonrpc":"2.0","id":null,"method":"ping"})"));
  EXPECT_EQ(bare.id, json(nullptr));  // a null id is still a request, not a notification
  EXPECT_EQ(bare.params, json::object());
  EXPECT_FALSE(bare.params_given);

  // Without an id member the optional stays empty, which marks a notification.
  auto note = std::get<Request>(parse_request(R"({"jsonrpc":"2.0","method":"ping"})"));
  EXPECT_FALSE(note.id.has_value());
}

TEST(Frames, CarryTheJsonRpcMembers) {
  EXPECT_EQ(result_frame(1, json{{"pong", true}}),
            R"({"jsonrpc":"2.0","id":1,"result":{"pong":true}})");
  EXPECT_EQ(
      error_frame("x", RpcError{kMethodNotFound, "Method not found: a"}),
      R"({"jsonrpc":"2.0","id":"x","error":{"code":-32601,"message":"Method not found: a"}})");
  // Notifications without params leave the member out entirely.
  EXPECT_EQ(notification_frame("pairing.completed", nullptr),
            R"({"jsonrpc":"2.0","method":"pairing.completed"})");
  EXPECT_EQ(notification_frame("session.refreshed", json{{"pin", "123456"}}),
            R"({"jsonrpc":"2.0","method":"session.refreshed","params":{"pin":"123456"}})");
}

TEST(Frames, SurviveTextThatIsNotUtf8) {
  // The byte 0xff never occurs in UTF-8, and a strict dump would throw on it; the frame must still
  // come out as valid JSON.
  std::string frame = result_frame(1, json{{"deviceName", std::string("host\xff")}});
  EXPECT_TRUE(json::accept(frame));
}

}  // namespace
}  // namespace qualmor::standin
