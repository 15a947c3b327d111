#include "service.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/file_io.hpp"
#include "rpc.hpp"
#include "rpc_client.hpp"
#include "test_support.hpp"

namespace qualmor::standin {
namespace {

using testing::TempDir;

// Drives a HostService frame by frame, as the socket layer does.
class ServiceTest : public ::testing::Test {
 protected:
  // The path is the same on each call, so a second make() finds what the first service stored.
  ServiceOptions options() const {
    return ServiceOptions{dir.path() / "Qualmor" / "settings.json",
                          "https://pair.example/p",
                          "desk-7",
                          std::chrono::seconds(300),
                          "",
                          ""};
  }
  std::unique_ptr<HostService> make(ServiceOptions opts) {
    // The callback captures the fixture, so a service must not outlive it; tests keep theirs in a
    // local variable.
    return std::make_unique<HostService>(
        std::move(opts), [this](const std::string& frame) { timed.push_back(json::parse(frame)); });
  }
  std::unique_ptr<HostService> make() { return make(options()); }

  // The `result` or `error` member of the answer; notifications land in `sent`.
  json call(HostService& service, const std::string& method, json params = nullptr) {
    json request = {{"jsonrpc", "2.0"}, {"id", ++id}, {"method", method}};
    // Null stands for a call without `params`, which is not the same frame as one with an empty
    // object.
    if (!params.is_null()) request["params"] = params;
    Handled handled = service.handle_frame(request.dump());
    // Cleared on each call, so tests must look at `sent` before they call again.
    sent.clear();
    for (const auto& frame : handled.broadcasts) sent.push_back(json::parse(frame));
    // A plain string that tests can compare with, since a silenced method yields no frame to
    // parse.
    if (!handled.reply) return "no answer";
    json reply = json::parse(*handled.reply);
    EXPECT_EQ(reply["id"], id);
    return reply.contains("error") ? reply["error"] : reply["result"];
  }
  std::vector<std::string> sent_methods() const {
    std::vector<std::string> methods;
    for (const auto& n : sent) methods.push_back(n["method"]);
    return methods;
  }

  TempDir dir;
  int id = 0;
  std::vector<json> sent;   // notifications raised by the last call
  std::vector<json> timed;  // notifications raised outside any call
};

TEST_F(ServiceTest, RefusesUnknownMethodsAndBadParams) {
  auto service = make();
  // Covers missing, mistyped and out-of-range parameters, an array where named ones are expected,
  // and a call that is well formed but impossible in the current state.
  const std::tuple<const char*, json, int> cases[] = {
      {"no.such", nullptr, kMethodNotFound},
      {"clipboard.setEnabled", json::object(), kInvalidParams},
      {"fileTransfer.setEnabled", json{{"enabled", "yes"}}, kInvalidParams},
      {"fs.setAccess", json{{"access", 1}}, kInvalidParams},
      {"unattended.revokeAccess", json::object(), kInvalidParams},
      {"sim.emit", json{{"params", {}}}, kInvalidParams},
      {"sim.setPeerCount", json{{"count", -1}}, kInvalidParams},
      {"sim.peerFlap", json::object(), kInvalidParams},
      {"sim.peerFlap", json{{"count", 0}}, kInvalidParams},
      {"ping", json::array({1}), kInvalidParams},
      {"session.refreshPin", nullptr, kServerError},
  };
  for (const auto& [method, params, code] : cases) {
    SCOPED_TRACE(method);
    json error = call(*service, method, params);
    EXPECT_EQ(error["code"], code);
    EXPECT_FALSE(error["message"].get<std::string>().empty());
  }
  EXPECT_EQ(call(*service, "session.refreshPin")["message"], "No session is running.");
}

TEST_F(ServiceTest, SessionLifecycleAnswersThenAnnounces) {
  auto service = make();
  EXPECT_NE(call(*service, "session.status")["State"], "registered");

  json started = call(*service, "session.start");
  EXPECT_EQ(started["State"], "registered");
  EXPECT_EQ(started["PeerConnected"], false);
  // The order counts: clients learn of the session before its credentials.
  ASSERT_EQ(sent_methods(),
            (std::vector<std::string>{"session.started", "session.credentials_ready"}));
  EXPECT_EQ(sent[0]["params"], started);
  EXPECT_EQ(sent[1]["params"],
            (json{{"sessionId", started["SessionId"]}, {"pin", started["Pin"]}}));

  call(*service, "session.refreshPin");
  ASSERT_EQ(sent_methods(), std::vector<std::string>{"session.refreshed"});
  json pin = sent[0]["params"]["pin"];
  // The PIN sent out has to be the one now stored, not merely a new one.
  EXPECT_EQ(call(*service, "session.status")["Pin"], pin);

  call(*service, "sim.peerConnect");
  EXPECT_EQ(sent_methods(),
            (std::vector<std::string>{"session.peer_connected", "host.peer_count_changed"}));
  EXPECT_EQ(sent[1]["params"]["count"], 1);
  EXPECT_EQ(call(*service, "session.status")["PeerConnected"], true);

  // Two rounds of four notifications make eight. A helper is already connected here, yet a
  // departure clears the connection altogether, so none is left at the end.
  call(*service, "sim.peerFlap", {{"count", 2}});
  const std::vector<std::string> pair{"session.peer_connected", "host.peer_count_changed",
                                      "session.peer_disconnected", "host.peer_count_changed"};
  std::vector<std::string> two_pairs = pair;
  two_pairs.insert(two_pairs.end(), pair.begin(), pair.end());
  EXPECT_EQ(sent_methods(), two_pairs);
  EXPECT_EQ(call(*service, "session.status")["PeerConnected"], false);
  // The flapping left nobody connected, and session.stop announces a disconnect only when somebody
  // is.
  call(*service, "sim.peerConnect");

  // Stopping cuts the helper off before the session reports itself stopped.
  call(*service, "session.stop");
  EXPECT_EQ(sent_methods(),
            (std::vector<std::string>{"session.peer_disconnected", "host.peer_count_changed",
                                      "session.stopped"}));
  EXPECT_EQ(sent[2]["params"]["State"], "stopped");
  EXPECT_EQ(sent[2]["params"]["SessionId"], nullptr);
}

TEST_F(ServiceTest, ClientNotificationsRunWithoutAnAnswer) {
  auto service = make();
  Handled handled = service->handle_frame(R"({"jsonrpc":"2.0","method":"session.start"})");
  EXPECT_FALSE(handled.reply.has_value());
  // session.started and session.credentials_ready still go out; only the answer is dropped.
  EXPECT_EQ(handled.broadcasts.size(), 2u);
  EXPECT_EQ(call(*service, "session.status")["State"], "registered");
}

TEST_F(ServiceTest, SettingsSurviveARestart) {
  std::string device_id;
  {
    auto service = make();
    EXPECT_EQ(call(*service, "clipboard.setEnabled", {{"enabled", false}})["success"], true);
    EXPECT_EQ(call(*service, "fileTransfer.setEnabled", {{"enabled", false}})["success"], true);
    EXPECT_EQ(call(*service, "fs.setAccess", {{"access", "Full"}}),
              (json{{"success", true}, {"access", "Full"}}));
    // A refused level leaves the stored one in place, and the answer says which that is.
    json refused = call(*service, "fs.setAccess", {{"access", "Everything"}});
    EXPECT_EQ(refused["success"], false);
    EXPECT_EQ(refused["access"], "Full");
    // Kept to compare after the restart: the device ID has to outlive both the pairing and the
    // service.
    device_id = call(*service, "pairing.start", json::object())["deviceId"];
  }
  // Built only after the first service is gone, so what it knows of the changes comes from the
  // file.
  auto service = make();
  json clipboard = call(*service, "clipboard.status");
  EXPECT_EQ(clipboard["enabled"], false);
  EXPECT_EQ(clipboard["available"], true);
  json transfer = call(*service, "fileTransfer.status");
  EXPECT_EQ(transfer["enabled"], false);
  EXPECT_FALSE(transfer["receiveDir"].get<std::string>().empty());
  EXPECT_EQ(call(*service, "fs.status")["access"], "Full");
  EXPECT_EQ(call(*service, "pairing.start", json::object())["deviceId"], device_id);

  auto mode = std::filesystem::status(options().settings_file).permissions();
  // Masking with `all` limits the comparison to the nine access bits: the owner may read and
  // write, nobody else has access.
  EXPECT_EQ(mode & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ServiceTest, CorruptSettingsAreReplacedByDefaults) {
  // Broken JSON, a wrong root type, an unknown word, a wrong value type and a bad list entry, so
  // each round meets a single defect.
  const char* corrupt[] = {"{", "[]", R"({"fsAccess":"Everything"})",
                           R"({"clipboardEnabled":"yes"})", R"({"pairings":[1]})"};
  for (const char* content : corrupt) {
    SCOPED_TRACE(content);
    std::filesystem::create_directories(options().settings_file.parent_path());
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the service reads it.
    std::ofstream(options().settings_file) << content;
    auto service = make();
    EXPECT_EQ(call(*service, "fs.status")["access"], "Off");
    EXPECT_EQ(call(*service, "clipboard.status")["enabled"], true);
    EXPECT_EQ(call(*service, "unattended.status")["enrolled"], false);
    // The defaults must have been written back without any setting being changed.
    auto replaced = read_whole_file(options().settings_file, 1024 * 1024);
    ASSERT_TRUE(replaced.ok());
    json saved = json::parse(replaced.value());
    EXPECT_EQ(saved["fsAccess"], "Off");
    EXPECT_TRUE(saved["pairings"].empty());
  }
}

TEST_F(ServiceTest, PairingThenEnrolmentGrantsUnattendedAccess) {
  auto service = make();
  json offer = call(*service, "pairing.start", json::object());
  EXPECT_EQ(offer["success"], true);
  EXPECT_EQ(offer["deviceName"], "desk-7");
  // rfind() with position 0 matches only at the start, so this tests a prefix.
  EXPECT_EQ(offer["pairingUrl"].get<std::string>().rfind("https://pair.example/p?code=", 0), 0u);
  ASSERT_EQ(sent_methods(), std::vector<std::string>{"pairing.started"});
  EXPECT_EQ(sent[0]["params"]["deviceName"], "desk-7");

  // Enrolling too early is an ordinary answer with `success` false, not an RPC error, and
  // announces nothing.
  json early = call(*service, "unattended.enrol", json::object());
  EXPECT_EQ(early["success"], false);  // nobody has confirmed yet
  EXPECT_TRUE(sent.empty());

  call(*service, "sim.completePairing", {{"name", "Ada"}, {"email", "ada@example.com"}});
  EXPECT_EQ(sent_methods(), std::vector<std::string>{"pairing.completed"});
  EXPECT_EQ(call(*service, "unattended.enrol", json::object())["success"], true);
  EXPECT_EQ(sent_methods(), std::vector<std::string>{"unattended.completed"});
  EXPECT_EQ(call(*service, "unattended.status")["enrolled"], true);

  json pairings = call(*service, "unattended.listAccess")["pairings"];
  ASSERT_EQ(pairings.size(), 1u);
  EXPECT_EQ(pairings[0]["name"], "Ada");
  EXPECT_EQ(pairings[0]["email"], "ada@example.com");
  EXPECT_FALSE(pairings[0]["linkedAt"].get<std::string>().empty());

  // An unknown ID is reported through `success` and must leave the real entry alone, which the
  // next call relies on.
  EXPECT_EQ(call(*service, "unattended.revokeAccess", {{"pairingId", "nope"}})["success"], false);
  // Removing the last paired user ends unattended access altogether.
  EXPECT_EQ(
      call(*service, "unattended.revokeAccess", {{"pairingId", pairings[0]["id"]}})["success"],
      true);
  EXPECT_EQ(sent_methods(), std::vector<std::string>{"host.unattended_revoked"});
  EXPECT_EQ(call(*service, "unattended.status")["enrolled"], false);
  EXPECT_TRUE(call(*service, "unattended.listAccess")["pairings"].empty());
}

TEST_F(ServiceTest, LocalRevocationForgetsTheEnrolment) {
  {
    auto service = make();
    call(*service, "pairing.start", json::object());
    call(*service, "sim.completePairing");
    call(*service, "unattended.enrol", json::object());
  }
  auto service = make();
  EXPECT_EQ(call(*service, "unattended.status")["enrolled"], true);
  call(*service, "unattended.revoke-local");
  EXPECT_EQ(sent_methods(), std::vector<std::string>{"unattended.revoked-local"});
  // Made while the previous service still exists, so the enrolment must have been removed from the
  // file at the time of the call and not on destruction.
  auto reloaded = make();
  EXPECT_EQ(call(*reloaded, "unattended.status")["enrolled"], false);
}

TEST_F(ServiceTest, PairingEndsBySimulationOrCancel) {
  auto service = make();
  call(*service, "pairing.start", json::object());
  call(*service, "sim.failPairing", {{"message", "Declined on the phone"}});
  ASSERT_EQ(sent_methods(), std::vector<std::string>{"pairing.failed"});
  EXPECT_EQ(sent[0]["params"]["message"], "Declined on the phone");

  // Reopened for each case, since the simulated endings need an open pairing.
  call(*service, "pairing.start", json::object());
  call(*service, "sim.expirePairing");
  ASSERT_EQ(sent_methods(), std::vector<std::string>{"pairing.expired"});
  EXPECT_EQ(sent[0]["params"]["reason"], "timeout");

  call(*service, "pairing.start", json::object());
  call(*service, "pairing.cancel");
  // After a cancel there is nothing left to confirm, so the simulated phone gets an error.
  EXPECT_EQ(call(*service, "sim.completePairing")["message"], "No pairing is open.");
}

TEST_F(ServiceTest, OpenPairingRunsOut) {
  ServiceOptions opts = options();
  // Short enough to run out during the test; the 30 seconds below are only the limit for a slow
  // machine.
  opts.pairing_lifetime = std::chrono::seconds(1);
  auto service = make(opts);
  call(*service, "pairing.start", json::object());
  // The timer needs the main loop to run, and its notification arrives through the callback, so
  // `timed` is watched and not `sent`.
  ASSERT_TRUE(spin_until([&] { return !timed.empty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(timed[0], (json{{"jsonrpc", "2.0"},
                            {"method", "pairing.expired"},
                            {"params", {{"reason", "timeout"}}}}));
  EXPECT_EQ(call(*service, "sim.completePairing")["code"], kServerError);
}

TEST_F(ServiceTest, FaultSwitchesFailOrSilenceOneMethod) {
  ServiceOptions opts = options();
  opts.error_method = "session.start";
  opts.silent_method = "ping";
  auto service = make(opts);
  json error = call(*service, "session.start");
  EXPECT_EQ(error,
            (json{{"code", kServerError}, {"message", "Simulated failure of session.start"}}));
  EXPECT_TRUE(sent.empty());
  // Still idle, which shows that the failing method was answered without being run.
  EXPECT_EQ(call(*service, "session.status")["State"], "idle");
  EXPECT_EQ(call(*service, "ping"), "no answer");
}

TEST_F(ServiceTest, RecordsEveryCallAndEmitsAnything) {
  auto service = make();
  call(*service, "ping");
  call(*service, "sim.emit", {{"method", "capture.started"}, {"params", {{"fps", 30}}}});
  EXPECT_EQ(sent,
            std::vector<json>{(json{
                {"jsonrpc", "2.0"}, {"method", "capture.started"}, {"params", {{"fps", 30}}}})});
  call(*service, "sim.emit", {{"method", "host.primary_promoted"}});
  EXPECT_FALSE(sent.at(0).contains("params"));

  json calls = call(*service, "sim.calls")["calls"];
  // One ping, two emits and sim.calls itself, which is recorded before it is run.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0]["method"], "ping");
  EXPECT_EQ(calls[0]["params"], nullptr);  // sent without params
  EXPECT_EQ(calls[1]["params"]["method"], "capture.started");
  EXPECT_EQ(calls[3]["method"], "sim.calls");
  // Calls within the same millisecond share a time, so equality is allowed.
  EXPECT_LE(calls[0]["receivedAtMs"].get<int64_t>(), calls[3]["receivedAtMs"].get<int64_t>());
}

TEST_F(ServiceTest, ReportsRoleUptimeAndMonitors) {
  auto service = make();
  json status = call(*service, "getStatus");
  EXPECT_EQ(status["role"], "host");
  EXPECT_GE(status["uptimeSeconds"].get<double>(), 0.0);
  json monitors = call(*service, "monitor.list")["monitors"];
  ASSERT_FALSE(monitors.empty());
  for (const auto& m : monitors) {
    EXPECT_TRUE(m["index"].is_number_integer());
    // The resolution is written with the multiplication sign U+00D7, not the letter x.
    EXPECT_NE(m["resolution"].get<std::string>().find("\u00d7"), std::string::npos);
    EXPECT_TRUE(m["isPrimary"].is_boolean());
  }
}

}  // namespace
}  // namespace qualmor::standin
