// Starts the real Qualmor.Host.Daemon with its own data directory and talks to
// it the way the shell and the web UI do: through the endpoint file and the
// token-guarded WebSocket.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <regex>

#include "core/file_io.hpp"
#include "endpoint/endpoint.hpp"
#include "rpc.hpp"
#include "rpc_client.hpp"
#include "test_support.hpp"

namespace qualmor::standin {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using Env = std::vector<std::pair<std::string, std::string>>;

// Upper limit for reading a process's log back into memory.
constexpr std::size_t kLogMaxBytes = 16 * 1024 * 1024;
constexpr auto kPatience = 30s;  // generous: CI machines are shared and slow

// One stand-in process, killed at the end of the test if it still runs.
class Standin {
 public:
  // `xdg` is the XDG_DATA_HOME value, relative to `cwd` when not absolute.
  Standin(const std::filesystem::path& cwd, const std::string& xdg, const Env& env = {})
      : cwd_(cwd), xdg_(xdg), log_(cwd / ("stderr-" + std::to_string(++started_) + ".log")) {
    // No pipes are set up, so the test need not drain any output. Standard error goes to a file
    // that log() can read at any time.
    GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    g_subprocess_launcher_set_cwd(launcher.get(), cwd.c_str());
    // Set on top of the inherited environment, so it replaces a value from the machine running the
    // tests.
    g_subprocess_launcher_setenv(launcher.get(), "XDG_DATA_HOME", xdg.c_str(), TRUE);
    for (const auto& [name, value] : env) {
      g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
    }
    g_subprocess_launcher_set_stderr_file_path(launcher.get(), log_.c_str());
    const char* argv[] = {STANDIN_EXE, nullptr};
    process_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv, nullptr));
    // The callback gets `this`, so the object must stay in place until the process has ended; the
    // destructor waits for that.
    g_subprocess_wait_async(process_.get(), nullptr, on_exit, this);
  }
  ~Standin() {
    // Killing is not enough: the wait lets on_exit run while the object still exists.
    if (!exited_) {
      g_subprocess_force_exit(process_.get());
      spin_until([this] { return exited_; }, kPatience);
    }
  }

  // GLib gives no identifier once the process has ended, so this may be called only while it runs.
  pid_t pid() const { return std::stoi(g_subprocess_get_identifier(process_.get())); }
  std::filesystem::path endpoint_file() const {
    // An absolute `xdg_` replaces `cwd_` when joined, while an empty one adds nothing. With cwd
    // /t, "/t/data" leads to /t/data/Qualmor and "" leads to /t/Qualmor.
    return std::filesystem::path(cwd_) / xdg_ / "Qualmor" / "daemon-host.endpoint";
  }
  std::string log() const {
    // Read anew on each call. A log that cannot be read counts as empty, so waiting can start
    // before the file exists.
    auto text = read_whole_file(log_, kLogMaxBytes);
    return text ? text.value() : "";
  }
  bool wait_for_log(const std::string& line) {
    // Matches any part of the log from its beginning, so text written before the wait started is
    // found as well.
    return spin_until([&] { return log().find(line) != std::string::npos; }, kPatience);
  }
  // The endpoint file once it has been written completely.
  json wait_for_endpoint() {
    json doc;
    spin_until(
        [&] {
          auto text = read_whole_file(endpoint_file(), kEndpointFileMaxBytes);
          // A missing file gives null and half-written JSON gives a discarded value. Neither is an
          // object, so the wait goes on. After a timeout that value is returned, and the tests
          // must check for it.
          doc = text ? json::parse(text.value(), nullptr, false) : json();
          return doc.is_object();
        },
        kPatience);
    return doc;
  }
  std::unique_ptr<RpcClient> connect() {
    json endpoint = wait_for_endpoint();
    auto client =
        RpcClient::connect(endpoint.value("Url", ""), endpoint.value("Token", ""), kPatience);
    // A fatal ASSERT cannot be used in a function that returns a value. The check is recorded
    // here, and the tests stop on the null pointer.
    EXPECT_TRUE(client.ok()) << client.error();
    return client ? std::move(client.value()) : nullptr;
  }
  void signal(int number) { g_subprocess_send_signal(process_.get(), number); }
  bool wait_for_exit() {
    return spin_until([this] { return exited_; }, kPatience);
  }
  bool exited() const { return exited_; }
  GSubprocess* process() const { return process_.get(); }

 private:
  static void on_exit(GObject*, GAsyncResult*, gpointer self) {
    static_cast<Standin*>(self)->exited_ = true;
  }

  std::filesystem::path cwd_;
  std::string xdg_;
  std::filesystem::path log_;
  GObjectPtr<GSubprocess> process_;
  bool exited_ = false;
  // Shared by all instances, so two processes in one directory write stderr-1.log and stderr-2.log
  // instead of the same file.
  static inline int started_ = 0;
};

bool exited_cleanly(const Standin& standin) {
  // The exit status has a meaning only after a normal exit, so that is asked first; death by a
  // signal gives false.
  return g_subprocess_get_if_exited(standin.process()) &&
         g_subprocess_get_exit_status(standin.process()) == 0;
}

json result_of(RpcClient& client, const std::string& method, json params = nullptr) {
  auto response = client.call(method, params, kPatience);
  EXPECT_TRUE(response.ok()) << method << ": " << response.error();
  if (!response) return nullptr;
  // An error answer has no result: the expectation fails and shows the whole response, and the
  // caller gets null.
  EXPECT_TRUE(response->contains("result")) << response->dump();
  return response.value().value("result", json());
}

mode_t mode_of(const std::filesystem::path& path) {
  // Zeroed, so a path that cannot be examined gives mode 0 and fails the comparison instead of
  // comparing garbage.
  struct stat info = {};
  ::stat(path.c_str(), &info);
  // Drops the file type bits: 0100600 becomes 0600.
  return info.st_mode & 0777;
}

class StandinTest : public ::testing::Test {
 protected:
  // Must be declared before `data`, whose initializer uses it. Each test gets its own fixture
  // object and with it a directory of its own.
  TempDir dir;
  std::string data = (dir.path() / "data").string();
};

TEST_F(StandinTest, AnnouncesItselfAndRefusesConnectionsWithoutTheToken) {
  Standin standin(dir.path(), data);
  json endpoint = standin.wait_for_endpoint();
  ASSERT_TRUE(endpoint.is_object());
  EXPECT_EQ(endpoint["Role"], "host");
  // The pattern allows no question mark, so the address in the file must not carry the token in a
  // query.
  EXPECT_TRUE(std::regex_match(endpoint["Url"].get<std::string>(),
                               std::regex(R"(ws://127\.0\.0\.1:[0-9]+/[^?]*)")));
  const std::string token = endpoint["Token"];
  // 32 bytes are 256 bits; at 6 bits a character this takes 43 characters without padding.
  EXPECT_TRUE(std::regex_match(token, std::regex("[A-Za-z0-9_-]{43}")));
  EXPECT_EQ(endpoint["ProcessId"], standin.pid());
  EXPECT_EQ(endpoint["SchemaVersion"], "1");
  EXPECT_EQ(mode_of(standin.endpoint_file()), 0600u);
  EXPECT_EQ(mode_of(standin.endpoint_file().parent_path()), 0700u);

  // No token, one character too few and one too many: near misses on length must be refused just
  // like an absent token.
  for (const std::string& wrong : {std::string(), token.substr(1), token + "x"}) {
    auto refused = RpcClient::connect(endpoint["Url"], wrong, kPatience);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "HTTP 401");
  }
  auto client = standin.connect();
  ASSERT_TRUE(client);
  EXPECT_EQ(result_of(*client, "getStatus")["role"], "host");

  // Waiting for the refusal line first makes sure that the log has recorded a refusal before it is
  // searched for the token.
  EXPECT_TRUE(standin.wait_for_log("refused a connection"));
  EXPECT_EQ(standin.log().find(token), std::string::npos);
}

TEST_F(StandinTest, RunsASessionAndAPairingForEveryConnection) {
  Standin standin(dir.path(), data);
  // Two connections, so the test can tell an answer to the caller from news for everyone.
  auto ui = standin.connect();
  auto indicator = standin.connect();
  ASSERT_TRUE(ui && indicator);

  EXPECT_NE(result_of(*ui, "session.status")["State"], "registered");
  json session = result_of(*ui, "session.start");
  EXPECT_EQ(session["State"], "registered");
  // The caller must get the notifications as well as the bystander, and with the same session data
  // that the call returned.
  for (RpcClient* client : {ui.get(), indicator.get()}) {
    auto started = client->take_notification("session.started");
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(started.value()["params"], session);
    auto credentials = client->take_notification("session.credentials_ready");
    ASSERT_TRUE(credentials.ok()) << credentials.error();
    EXPECT_EQ(credentials.value()["params"]["pin"], session["Pin"]);
  }

  json offer = result_of(*ui, "pairing.start", json::object());
  ASSERT_EQ(offer["success"], true);
  EXPECT_TRUE(indicator->take_notification("pairing.started").ok());

  // A person demoing the flow confirms the pairing from a terminal.
  std::string command = std::string(STANDIN_CTL_EXE) + " sim.completePairing '{\"name\":\"Ada\"}'";
  std::string env_value = "XDG_DATA_HOME=" + data;
  // This list is the child's whole environment, so the control command has to find the daemon
  // through XDG_DATA_HOME alone.
  const char* envp[] = {env_value.c_str(), nullptr};
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  g_autofree char* out = nullptr;
  int status = -1;
  // Blocks without running the main loop. Frames arriving meanwhile are read once
  // take_notification runs it again.
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), const_cast<char**>(envp),
                           G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, nullptr));
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << out;
  EXPECT_EQ(json::parse(out)["success"], true);

  EXPECT_TRUE(ui->take_notification("pairing.completed").ok());
  EXPECT_EQ(result_of(*ui, "unattended.enrol", json::object())["success"], true);
  EXPECT_TRUE(indicator->take_notification("unattended.completed").ok());
  json pairings = result_of(*ui, "unattended.listAccess")["pairings"];
  // Fatal, because the next line reads the first entry. The name given in the terminal must have
  // come through to the list of pairings.
  ASSERT_EQ(pairings.size(), 1u);
  EXPECT_EQ(pairings[0]["name"], "Ada");
}

TEST_F(StandinTest, SettingsSurviveARestartAndShutdownRemovesTheEndpointFile) {
  {
    // The block ends the first process and its client before the second starts on the same data
    // directory.
    Standin first(dir.path(), data);
    auto client = first.connect();
    ASSERT_TRUE(client);
    EXPECT_EQ(result_of(*client, "fs.setAccess", {{"access", "ReadOnly"}})["access"], "ReadOnly");
    EXPECT_EQ(result_of(*client, "clipboard.setEnabled", {{"enabled", false}})["success"], true);
    first.signal(SIGTERM);
    ASSERT_TRUE(first.wait_for_exit());
    EXPECT_TRUE(exited_cleanly(first));
    EXPECT_FALSE(std::filesystem::exists(first.endpoint_file()));
  }
  Standin second(dir.path(), data);
  auto client = second.connect();
  ASSERT_TRUE(client);
  EXPECT_EQ(result_of(*client, "fs.status")["access"], "ReadOnly");
  // False is the value that was set, so a restart that lost the file and fell back to enabled
  // would show up here.
  EXPECT_EQ(result_of(*client, "clipboard.status")["enabled"], false);

  // A file that names another daemon is not this one's to remove.
  json foreign = second.wait_for_endpoint();
  // Process 1 is the system's init, so it cannot be the daemon under test.
  foreign["ProcessId"] = 1;
  ASSERT_TRUE(write_file_atomically(second.endpoint_file(), foreign.dump(), 0600).ok());
  // The first half ended with SIGTERM, so this half covers the other signal for an orderly exit.
  second.signal(SIGINT);
  ASSERT_TRUE(second.wait_for_exit());
  EXPECT_TRUE(exited_cleanly(second));
  EXPECT_TRUE(std::filesystem::exists(second.endpoint_file()));
}

TEST_F(StandinTest, EmptyDataHomeMeansTheWorkingDirectory) {
  Standin standin(dir.path(), "");
  // Checks the path helper itself first; the wait below then shows that the daemon writes to that
  // same place.
  EXPECT_EQ(standin.endpoint_file(), dir.path() / "Qualmor" / "daemon-host.endpoint");
  EXPECT_TRUE(standin.wait_for_endpoint().is_object());
}

TEST_F(StandinTest, ExitsWithStatusOneWhenItCannotWriteItsEndpointFile) {
  // A plain file where the product directory belongs.
  ASSERT_TRUE(ensure_directory(data, 0700).ok());
  // A file of that name keeps the directory from being created, so the endpoint file has nowhere
  // to go.
  ASSERT_TRUE(write_file_atomically(std::filesystem::path(data) / "Qualmor", "", 0600).ok());
  Standin standin(dir.path(), data);
  ASSERT_TRUE(standin.wait_for_exit());
  // Separates an exit with status 1 from a crash, which would end in a signal.
  EXPECT_TRUE(g_subprocess_get_if_exited(standin.process()));
  EXPECT_EQ(g_subprocess_get_exit_status(standin.process()), 1);
}

TEST_F(StandinTest, NoEndpointSwitchKeepsServingWithoutAFile) {
  Standin standin(dir.path(), data, {{"QUALMOR_STANDIN_NO_ENDPOINT", "1"}});
  // Waiting for this line comes first; otherwise the missing file might just mean that the daemon
  // had not got that far yet.
  ASSERT_TRUE(standin.wait_for_log("endpoint file not written"));
  EXPECT_TRUE(standin.wait_for_log("listening on ws://127.0.0.1:"));
  EXPECT_FALSE(std::filesystem::exists(standin.endpoint_file()));
  EXPECT_FALSE(standin.exited());
}

TEST_F(StandinTest, DelaySwitchWritesTheFileLater) {
  // Taken before the process starts, so its start-up time is included. Only a lower bound is
  // checked, and a slow machine cannot break it.
  auto spawned = std::chrono::steady_clock::now();
  Standin standin(dir.path(), data, {{"QUALMOR_STANDIN_ENDPOINT_DELAY_MS", "1500"}});
  ASSERT_TRUE(standin.wait_for_endpoint().is_object());
  EXPECT_GE(std::chrono::steady_clock::now() - spawned, 1500ms);
}

TEST_F(StandinTest, BadEndpointSwitchWritesDefectiveFiles) {
  for (const char* variant : {"truncated", "duplicate", "wrongtype"}) {
    SCOPED_TRACE(variant);
    Standin standin(dir.path(), data, {{"QUALMOR_STANDIN_BAD_ENDPOINT", variant}});
    // The log line is awaited rather than the endpoint, since a truncated file never parses and
    // that wait would run to its timeout.
    ASSERT_TRUE(standin.wait_for_log("endpoint file written"));
    std::string text = read_whole_file(standin.endpoint_file(), kEndpointFileMaxBytes).value();
    json doc = json::parse(text, nullptr, false);
    if (std::string(variant) == "truncated") {
      EXPECT_TRUE(doc.is_discarded());
    } else if (std::string(variant) == "duplicate") {
      // The first and the last place of the key differ only if it occurs more than once. The text
      // is searched because parsing keeps a single member per key.
      EXPECT_NE(text.find("\"Role\""), text.rfind("\"Role\""));
    } else {
      // The regular file has the string "1" here, so a number is the wrong type.
      EXPECT_TRUE(doc["SchemaVersion"].is_number());
    }
    // The next variant uses the same data directory, so this process has to be gone before it
    // starts.
    standin.signal(SIGTERM);
    ASSERT_TRUE(standin.wait_for_exit());
  }
}

TEST_F(StandinTest, IgnoreSigtermSwitchLeavesOnlySigkill) {
  Standin standin(dir.path(), data, {{"QUALMOR_STANDIN_IGNORE_SIGTERM", "1"}});
  // Connecting first makes sure the process is up and serving when the signal is sent.
  auto client = standin.connect();
  ASSERT_TRUE(client);
  standin.signal(SIGTERM);
  // An ignored signal is discarded when sent, so an answer after it proves
  // the process lived through it.
  EXPECT_EQ(result_of(*client, "ping")["pong"], true);
  EXPECT_FALSE(standin.exited());
  // A process cannot ignore this signal, so the test can still end it.
  standin.signal(SIGKILL);
  ASSERT_TRUE(standin.wait_for_exit());
  EXPECT_TRUE(g_subprocess_get_if_signaled(standin.process()));
}

TEST_F(StandinTest, ExitAfterSwitchEndsWithStatusZero) {
  // The process has to end on its own, as the test sends it no signal.
  Standin standin(dir.path(), data, {{"QUALMOR_STANDIN_EXIT_AFTER_S", "1"}});
  ASSERT_TRUE(standin.wait_for_exit());
  EXPECT_TRUE(exited_cleanly(standin));
}

TEST_F(StandinTest, DropAfterSwitchClosesConnectionsAndKeepsServing) {
  Standin standin(
      dir.path(), data,
      {{"QUALMOR_STANDIN_DROP_AFTER_S", "1"}, {"QUALMOR_STANDIN_ERROR_METHOD", "session.start"}});
  auto first = standin.connect();
  ASSERT_TRUE(first);
  // Waiting also runs the main loop, without which the client would not notice the close.
  ASSERT_TRUE(spin_until([&] { return first->closed(); }, kPatience));
  auto second = standin.connect();
  ASSERT_TRUE(second);
  auto failed = second->call("session.start", nullptr, kPatience);
  // An error answer is still an answer, so the call itself succeeds and the failure is read from
  // the "error" member.
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed.value()["error"]["message"], "Simulated failure of session.start");
}

}  // namespace
}  // namespace qualmor::standin
