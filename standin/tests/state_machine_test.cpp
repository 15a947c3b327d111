#include <gtest/gtest.h>

#include <regex>

#include "pairing.hpp"
#include "secrets.hpp"
#include "session.hpp"

namespace qualmor::standin {
namespace {

// An absent value fails before it is dereferenced. The length is exact and leading zeros count, so
// "012345" passes for length 6.
bool all_digits(const std::optional<std::string>& text, size_t length) {
  return text && text->size() == length &&
         text->find_first_not_of("0123456789") == std::string::npos;
}

TEST(HostSession, IsNotRegisteredBeforeTheFirstStart) {
  HostSession session;
  // Only "registered" is ruled out, so the test does not fix the name of the initial state.
  EXPECT_NE(session.status().State, "registered");
  EXPECT_FALSE(session.status().SessionId.has_value());
  auto refreshed = session.refresh_pin();
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error(), "No session is running.");
}

TEST(HostSession, StartIssuesFreshCredentialsEachTime) {
  HostSession session;
  SessionStatus first = session.start();
  EXPECT_EQ(first.State, "registered");
  EXPECT_TRUE(all_digits(first.SessionId, 9));
  EXPECT_TRUE(all_digits(first.Pin, 6));
  EXPECT_FALSE(first.PeerConnected);

  // Two sessions in a row sharing both values would mean the old ID and PIN
  // stayed valid; with 10^15 combinations a collision is no real concern.
  SessionStatus second = session.start();
  // Only the pair has to differ; one of the two values may repeat.
  EXPECT_NE(std::make_pair(first.SessionId, first.Pin),
            std::make_pair(second.SessionId, second.Pin));
}

TEST(HostSession, RefreshChangesOnlyThePinAndStopClearsTheCredentials) {
  HostSession session;
  SessionStatus started = session.start();
  auto pin = session.refresh_pin();
  ASSERT_TRUE(pin.ok());
  EXPECT_TRUE(all_digits(pin.value(), 6));
  EXPECT_EQ(session.status().Pin, pin.value());
  EXPECT_EQ(session.status().SessionId, started.SessionId);

  // Two peers show that the session keeps a count, not just a flag, and that stop() clears it to 0
  // in one step rather than lowering it by one.
  session.peer_connected();
  session.peer_connected();
  EXPECT_EQ(session.peer_count(), 2);
  EXPECT_TRUE(session.status().PeerConnected);

  const SessionStatus& stopped = session.stop();
  EXPECT_EQ(stopped.State, "stopped");
  EXPECT_FALSE(stopped.SessionId || stopped.Pin || stopped.PeerConnected);
  EXPECT_EQ(session.peer_count(), 0);
  EXPECT_FALSE(session.refresh_pin().ok());
}

TEST(PairingFlow, OpenOfferCarriesLinkHostAndExpiry) {
  PairingFlow flow;
  auto now = std::chrono::system_clock::from_time_t(1776000000);  // 2026-04-12T13:20:00Z
  // The expiry follows from the time passed in, not from the clock: 13:20:00 plus 300 seconds
  // gives 13:25:00.
  PairingOffer offer =
      flow.open("https://pair.example/p", "desk-7", "dev-1", now, std::chrono::seconds(300));
  EXPECT_EQ(flow.phase(), PairingFlow::Phase::open);
  EXPECT_EQ(offer.pairingUrl, "https://pair.example/p?code=" + flow.code());
  // regex_match covers the whole string, so the code is exactly eight characters, and the digits 0
  // and 1 are not allowed.
  EXPECT_TRUE(std::regex_match(flow.code(), std::regex("[A-Z2-9]{8}")));
  EXPECT_EQ(offer.deviceName, "desk-7");
  EXPECT_EQ(offer.deviceId, "dev-1");
  EXPECT_EQ(offer.expiresAt, "2026-04-12T13:25:00Z");

  std::string first_code = flow.code();
  // Opening again while a pairing is still open is accepted and replaces its code.
  flow.open("https://pair.example/p", "desk-7", "dev-1", now, std::chrono::seconds(300));
  EXPECT_NE(flow.code(), first_code);  // each pairing has its own one-time code
}

// The separator depends on the base: "?code=" when it has no query, as in the test above, and
// "&code=" when it already has one.
TEST(PairingFlow, AppendsTheCodeToABaseThatHasAQuery) {
  EXPECT_EQ(pairing_url("https://x.example/p?lang=de", "AB"),
            "https://x.example/p?lang=de&code=AB");
}

TEST(PairingFlow, OnlyAnOpenPairingCanEnd) {
  using Step = Status (*)(PairingFlow&);
  // Outside the table, which clang-format 14 and 19 would lay out apart.
  const Step confirm = [](PairingFlow& f) { return f.confirm({"u", "n", "e"}); };
  const std::pair<const char*, Step> endings[] = {
      {"confirm", confirm},
      {"fail", [](PairingFlow& f) { return f.fail(); }},
      {"expire", [](PairingFlow& f) { return f.expire(); }},
  };
  auto now = std::chrono::system_clock::now();
  for (const auto& [name, end] : endings) {
    SCOPED_TRACE(name);
    PairingFlow flow;
    Status idle = end(flow);
    ASSERT_FALSE(idle.ok());
    EXPECT_EQ(idle.error(), "No pairing is open.");

    flow.open("b", "d", "i", now, std::chrono::seconds(300));
    EXPECT_TRUE(end(flow).ok());
    EXPECT_FALSE(end(flow).ok());  // a pairing ends once

    flow.open("b", "d", "i", now, std::chrono::seconds(300));
    flow.cancel();
    EXPECT_FALSE(end(flow).ok());
  }
}

TEST(PairingFlow, ConfirmedAccountIsHandedOutOnce) {
  PairingFlow flow;
  EXPECT_FALSE(flow.take_confirmed().has_value());
  flow.open("b", "d", "i", std::chrono::system_clock::now(), std::chrono::seconds(300));
  EXPECT_FALSE(flow.take_confirmed().has_value());  // not confirmed yet
  ASSERT_TRUE(flow.confirm({"u-1", "Ada", "ada@example.com"}).ok());
  EXPECT_EQ(flow.phase(), PairingFlow::Phase::confirmed);
  // The refused expiry must leave the confirmed account in place, because the next step still
  // takes it.
  EXPECT_FALSE(flow.expire().ok());  // a confirmed pairing no longer runs out
  auto account = flow.take_confirmed();
  ASSERT_TRUE(account.has_value());
  EXPECT_EQ(account->name, "Ada");
  EXPECT_FALSE(flow.take_confirmed().has_value());
  // Taking the account is what returns the flow to idle.
  EXPECT_EQ(flow.phase(), PairingFlow::Phase::idle);
}

TEST(Secrets, TokenIs32BytesOfBase64UrlWithoutPadding) {
  std::string token = new_token();
  // 32 bytes are 256 bits; at 6 bits per character that takes 42 full characters and one for the
  // last 4 bits, so 43. Padding would add a 44th.
  EXPECT_TRUE(std::regex_match(token, std::regex("[A-Za-z0-9_-]{43}")));
  EXPECT_NE(token, new_token());
}

TEST(Secrets, TokenComparisonNeedsTheWholeToken) {
  const std::string token = "abcDEF-_123";
  EXPECT_TRUE(tokens_equal(token, "abcDEF-_123"));
  // Covers an empty token, one character too few, one too many, and a difference in the last and
  // in the first character.
  for (const char* wrong : {"", "abcDEF-_12", "abcDEF-_1234", "abcDEF-_124", "bbcDEF-_123"}) {
    EXPECT_FALSE(tokens_equal(token, wrong)) << wrong;
  }
}

}  // namespace
}  // namespace qualmor::standin
