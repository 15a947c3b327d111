#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "daemon_test_support.hpp"
#include "fake_windows.hpp"
#include "history/history_commands.hpp"
#include "history/history_file.hpp"
#include "tray/background_notice.hpp"
#include "tray/tray_menu.hpp"

namespace qualmor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string record_line(std::int64_t start, const char* session) {
  return to_json(ConnectionRecord{start, start + 1000, session, false, EndReason::HelperLeft})
      .dump();
}

std::vector<std::string> sessions_of(const ConnectionHistory& history) {
  auto records = list_connections(history);
  EXPECT_TRUE(records.ok()) << (records.ok() ? "" : records.error());
  std::vector<std::string> ids;
  if (records) {
    for (const auto& record : records.value()) ids.push_back(record.session_id);
  }
  return ids;
}

TEST(HistoryFile, StateDirectoryFollowsXdgOnlyWhenAbsolute) {
  struct Case {
    std::optional<std::string> xdg, home;
    fs::path expected;
  };
  const Case cases[] = {
      {"/state", "/home/u", "/state/qualmor-host"},
      {"relative/state", "/home/u", "/home/u/.local/state/qualmor-host"},
      {"", "/home/u", "/home/u/.local/state/qualmor-host"},
      {std::nullopt, "/home/u", "/home/u/.local/state/qualmor-host"},
      {std::nullopt, std::nullopt, fs::path()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(state_dir_for(c.xdg, c.home), c.expected)
        << c.xdg.value_or("<unset>") << " " << c.home.value_or("<unset>");
  }
}

TEST(ConnectionHistory, AConnectionBecomesOnePrivateLineWhenItEnds) {
  TempDir temp;
  ConnectionHistory history{temp / "state" / "qualmor-host"};
  ASSERT_TRUE(note_connected(history, "123456789", true, 1'000).ok());
  EXPECT_EQ(mode_of(history.dir), 0700u);
  EXPECT_EQ(mode_of(history.open_file()), 0600u);
  // A second helper joining belongs to the same connection.
  ASSERT_TRUE(note_connected(history, "other", false, 2'000).ok());
  ASSERT_TRUE(note_ended(history, EndReason::EndSession, 61'000).ok());
  EXPECT_FALSE(fs::exists(history.open_file()));
  EXPECT_EQ(mode_of(history.file()), 0600u);
  EXPECT_EQ(content_of(history.file()),
            R"({"startedAt":1000,"endedAt":61000,"durationMs":60000,"sessionId":"123456789",)"
            R"("unattended":true,"endReason":"endSession"})"
            "\n");
  // Nothing open: a late "helper left" from another window changes nothing.
  ASSERT_TRUE(note_ended(history, EndReason::HelperLeft, 70'000).ok());
  EXPECT_EQ(sessions_of(history), std::vector<std::string>{"123456789"});
}

TEST(ConnectionHistory, CorruptAndTornLinesAreSkippedAndNeverSwallowANewRecord) {
  TempDir temp;
  ConnectionHistory history{temp.path()};
  write_file(history.file(), record_line(1'000, "first") + "\n" + "not json at all\n" +
                                 R"({"startedAt":"yesterday","endedAt":2,"sessionId":"x"})" + "\n" +
                                 R"({"startedAt":5,"endedAt":6,"durationMs":1,)" +
                                 R"("sessionId":"y","unattended":false,"endReason":"bored"})" +
                                 "\n\n" + record_line(3'000, "second") + "\n" +
                                 R"({"startedAt":9000,"endedAt":90)");  // torn by a crash
  EXPECT_EQ(sessions_of(history), (std::vector<std::string>{"second", "first"}));

  ASSERT_TRUE(note_connected(history, "third", false, 10'000).ok());
  ASSERT_TRUE(note_ended(history, EndReason::HelperLeft, 11'000).ok());
  EXPECT_EQ(sessions_of(history), (std::vector<std::string>{"third", "second", "first"}));
}

TEST(ConnectionHistory, AConnectionLeftOpenByAKilledShellEndsWhenLastKnownOpen) {
  TempDir temp;
  {
    ConnectionHistory killed{temp.path()};
    ASSERT_TRUE(note_connected(killed, "555", false, 1'000).ok());
    ASSERT_TRUE(note_still_open(killed, 31'000).ok());
    // The process dies here: nothing closes the record.
  }
  ConnectionHistory next{temp.path()};
  ASSERT_TRUE(close_interrupted_connection(next).ok());
  auto records = list_connections(next);
  ASSERT_TRUE(records.ok());
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(records->front().ended_at, 31'000);
  EXPECT_EQ(records->front().end_reason, EndReason::ProgramStopped);
  EXPECT_FALSE(fs::exists(next.open_file()));
  // Only once.
  ASSERT_TRUE(close_interrupted_connection(next).ok());
  EXPECT_EQ(list_connections(next)->size(), 1u);
}

TEST(ConnectionHistory, AnUnreadableOpenRecordIsDroppedAndHarmsNothing) {
  TempDir temp;
  ConnectionHistory history{temp.path()};
  write_file(history.file(), record_line(1'000, "kept") + "\n");
  write_file(history.open_file(), R"({"startedAt":5,"lastS)");
  auto closed = close_interrupted_connection(history);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(),
            "unreadable open connection in " + history.open_file().string() + " dropped");
  EXPECT_FALSE(fs::exists(history.open_file()));
  EXPECT_EQ(sessions_of(history), std::vector<std::string>{"kept"});
}

TEST(ConnectionHistory, TheFileIsTrimmedToTheNewestRecords) {
  TempDir temp;
  ConnectionHistory history{temp.path()};
  const std::size_t line = record_line(1'000'000, "000").size() + 1;
  history.limit_bytes = 10 * line;
  history.keep_bytes = 6 * line;
  for (int i = 0; i < 25; ++i) {
    char id[4];
    std::snprintf(id, sizeof id, "%03d", i);
    ASSERT_TRUE(note_connected(history, id, false, 1'000'000 + i).ok());
    ASSERT_TRUE(note_ended(history, EndReason::HelperLeft, 1'001'000 + i).ok());
    ASSERT_LE(fs::file_size(history.file()), history.limit_bytes);
  }
  const auto ids = sessions_of(history);
  ASSERT_GE(ids.size(), 6u);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(std::stoi(ids[i]), 24 - static_cast<int>(i)) << "newest first, none missing";
  }
  EXPECT_EQ(mode_of(history.file()), 0600u);
}

TEST(HistoryCommands, ReportArrivalsEndsAndTheListThroughTheDispatcher) {
  TempDir temp;
  TaskRuntime runtime{1};
  Dispatcher dispatcher(runtime);
  ConnectionHistory history{temp.path()};
  register_history_commands(dispatcher, history);
  auto call = [&](const std::string& name, const Json& args) {
    Result<Json> answer = Error{"no answer"};
    dispatcher.invoke(name, args, Caller{"main"}, [&](Result<Json> r) { answer = std::move(r); });
    return answer;
  };

  ASSERT_TRUE(call("note_helper_connected", {{"sessionId", "42"}, {"unattended", false}}).ok());
  auto listed = call("list_connection_history", Json::object());
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_TRUE(listed->at(0)["endedAt"].is_null());

  auto refused = call("note_helper_disconnected", {{"reason", "bored"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "unknown end reason: bored");
  ASSERT_TRUE(history.open.has_value());

  ASSERT_TRUE(call("note_helper_disconnected", {{"reason", "daemonLost"}}).ok());
  listed = call("list_connection_history", Json::object());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0)["endReason"], "daemonLost");
  EXPECT_EQ(listed->at(0)["sessionId"], "42");

  ASSERT_TRUE(call("clear_connection_history", Json::object()).ok());
  EXPECT_TRUE(call("list_connection_history", Json::object())->empty());
}

TEST(BackgroundNotice, SentOnlyWhileMainIsOutOfView) {
  FakeWindows windows;
  windows.windows = {"main"};
  std::vector<std::string> sent;
  const NoticeSender send = [&](const std::string& title, const std::string& body) {
    sent.push_back(title + "|" + body);
  };
  windows.visible = {"main"};
  EXPECT_FALSE(notify_in_background(windows, send, "Helper connected", "now"));
  windows.visible.clear();
  EXPECT_TRUE(notify_in_background(windows, send, "Helper connected", "now"));
  EXPECT_EQ(sent, std::vector<std::string>{"Helper connected|now"});
}

TEST(TrayLook, ConnectedLookWinsAndTheTooltipReturnsAfter) {
  EXPECT_STREQ(tray_look(true, false).image, "qualmor-host-tray-connected");
  EXPECT_STREQ(tray_look(true, true).title, "Qualmor Host \xE2\x80\x94 Helfer verbunden");
  EXPECT_STREQ(tray_look(false, true).image, "qualmor-host-tray");
  EXPECT_STREQ(tray_look(false, true).title, unattended_tooltip(true));
  EXPECT_STREQ(tray_look(false, false).title, unattended_tooltip(false));
}

}  // namespace
}  // namespace qualmor
