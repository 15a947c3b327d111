/*
 * Checks how helper connections are recorded on disk, using real files in temporary directories. A
 * connection is noted as open in one file, becomes a line of a second file when it ends, and waits
 * in memory if that line cannot be written. Most tests drive those functions directly, then read
 * the result back through the listing, the raw file content or the file modes. A second history
 * object on the same directory plays the restarted program. The later tests send the same steps
 * through the dispatcher and a GLib main loop, and the last two cover background notices and the
 * tray look.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "daemon_test_support.hpp"
#include "fake_windows.hpp"
#include "history/history_commands.hpp"
#include "history/history_file.hpp"
#include "hostile_files.hpp"
#include "notices/background_notice.hpp"
#include "tray/tray_menu.hpp"

namespace qualmor {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::TempDir;

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened yields an
// empty string rather than an error.
std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces whatever the file held. The temporary stream is closed at the end of its statement, so
// the code under test sees the whole content at once.
void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The record lasts exactly 1000 ms and comes without a line break. Callers add the "\n"
// themselves, and those that compute line sizes add 1 for it.
std::string record_line(std::int64_t start, const char* session) {
  return to_json(ConnectionRecord{start, start + 1000, session, false, EndReason::HelperLeft, 1000})
      .dump();
}

// A history whose file holds about `limit` lines of `line` bytes and is
// trimmed to `keep` of them.
ConnectionHistory history_of_lines(const fs::path& dir, std::size_t line, std::size_t limit,
                                   std::size_t keep) {
  ConnectionHistory history{dir};
  history.limit_bytes = limit * line;
  history.keep_bytes = keep * line;
  return history;
}

// One attended connection from `start` to `end` that the helper left.
testing::AssertionResult connected_and_left(ConnectionHistory& history, const std::string& session,
                                            Moment start, Moment end) {
  // If the start cannot be noted, the end is not attempted, so the reported error is the first
  // one. A connection that was noted but not written therefore fails here too.
  Status noted = note_connected(history, session, false, start);
  if (noted) noted = note_ended(history, EndReason::HelperLeft, end);
  if (!noted) return testing::AssertionFailure() << noted.error();
  return testing::AssertionSuccess();
}

// Keeps the order in which the listing returns the records, which the tests below expect to be
// newest first.
std::vector<std::string> sessions_of(const ConnectionHistory& history) {
  auto records = list_connections(history);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. A failed listing marks the test as failed and yields an empty vector.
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
  // A relative or empty XDG value counts as unset and falls back to the home directory. With
  // neither value there is no directory to name, so the result is an empty path.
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
  // Neither of the two directory levels exists yet, so noting the first connection has to create
  // them.
  ConnectionHistory history{temp / "state" / "qualmor-host"};
  ASSERT_TRUE(note_connected(history, "123456789", true, 1'000).ok());
  EXPECT_EQ(mode_of(history.dir), 0700u);
  EXPECT_EQ(mode_of(history.open_file()), 0600u);
  // A second helper joining belongs to the same connection.
  ASSERT_TRUE(note_connected(history, "other", false, 2'000).ok());
  // Ending by "End session" leaves the open file in place. The outcome call below turns it into a
  // record that carries this time: 61000 - 1000 gives the 60000 ms in the expected line.
  ASSERT_TRUE(note_ended(history, EndReason::EndSession, 61'000).ok());
  EXPECT_TRUE(fs::exists(history.open_file())) << "open until the daemon confirms the stop";
  ASSERT_TRUE(note_end_session_outcome(history, true).ok());
  EXPECT_FALSE(fs::exists(history.open_file()));
  EXPECT_EQ(mode_of(history.file()), 0600u);
  EXPECT_EQ(content_of(history.file()),
            R"({"startedAt":1000,"endedAt":61000,"durationMs":60000,"sessionId":"123456789",)"
            R"("unattended":true,"endReason":"endSession"})"
            "\n");
  // Nothing open: a late "helper left" from another window changes nothing.
  ASSERT_TRUE(note_ended(history, EndReason::HelperLeft, 70'000).ok());
  // The ID "other" is missing because that helper joined while the first connection was still
  // open, which keeps its original ID and start.
  EXPECT_EQ(sessions_of(history), std::vector<std::string>{"123456789"});
}

// The wall clock moved an hour back or a day forward during a connection:
// the labels show what the clock said, the duration what passed, also for a
// connection a killed shell left open.
TEST(ConnectionHistory, DurationsAreWhatPassedWhateverTheWallClockDid) {
  constexpr std::int64_t kHour = 3'600'000, kDay = 24 * kHour, kStart = 1'700'000'000'000;
  struct Case {
    const char* name;
    std::int64_t jump;
  };
  for (const Case& c : {Case{"an hour back", -kHour}, Case{"a day forward", kDay}}) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    ConnectionHistory history{temp.path()};
    // The first number of the Moment is the wall clock, which supplies the labels. The second is a
    // running time that does not jump, which supplies the duration: 30050 - 50 = 30000 ms.
    ASSERT_TRUE(note_connected(history, "1", false, Moment{kStart, 50}).ok());
    ASSERT_TRUE(
        note_ended(history, EndReason::HelperLeft, Moment{kStart + 30'000 + c.jump, 30'050}).ok());
    ASSERT_TRUE(note_connected(history, "2", false, Moment{kStart + 40'000 + c.jump, 40'050}).ok());
    // Session 2 is last seen at running time 70050, so it lasted 70050 - 40050 = 30000 ms. Its
    // wall labels would give 3620000 ms after the jump back and a negative time after the jump
    // forward.
    ASSERT_TRUE(note_still_open(history, Moment{kStart + 60'000, 70'050}).ok());
    // This object has only the files to go on, so the running time measured for session 2 must
    // have been stored in the open file.
    ConnectionHistory next{temp.path()};
    ASSERT_TRUE(close_interrupted_connection(next).ok());
    auto records = list_connections(next);
    // The size is looked at only if the listing succeeded, since a failed result holds no records.
    ASSERT_TRUE(records.ok() && records->size() == 2u);
    std::vector<std::pair<std::string, std::int64_t>> durations;
    for (const auto& record : records.value())
      durations.emplace_back(record.session_id, record.duration_ms);
    // Sorting by session ID makes the comparison independent of the listing order, which is not
    // what this test is about.
    std::sort(durations.begin(), durations.end());
    EXPECT_EQ(durations,
              (std::vector<std::pair<std::string, std::int64_t>>{{"1", 30'000}, {"2", 30'000}}));
    const auto first = std::find_if(records->begin(), records->end(),
                                    [](const auto& record) { return record.session_id == "1"; });
    // The end label is the wall time as it was read, jump included. It is not start plus duration.
    EXPECT_EQ(first->ended_at, kStart + 30'000 + c.jump);
  }
}

// "End session" is recorded only once the daemon confirmed the stop;
// otherwise the connection ends as it did meanwhile, or stays open.
TEST(ConnectionHistory, EndSessionCountsOnlyOnceTheDaemonConfirmedTheStop) {
  using Meanwhile = std::optional<std::pair<EndReason, std::int64_t>>;
  // An empty `recorded` means that no record is written and the connection is still open
  // afterwards.
  struct Case {
    const char* name;
    Meanwhile meanwhile;
    bool confirmed;
    std::optional<std::pair<EndReason, std::int64_t>> recorded;
  };
  // A confirmed stop keeps the time at which the user ended the session: 10000, not the 11000 at
  // which the helper was seen leaving. Without confirmation the later event supplies both reason
  // and time.
  const Case cases[] = {
      {"confirmed, the helper left meanwhile", std::pair(EndReason::HelperLeft, 11'000), true,
       std::pair(EndReason::EndSession, 10'000)},
      {"confirmed", std::nullopt, true, std::pair(EndReason::EndSession, 10'000)},
      {"not confirmed, the helper left", std::pair(EndReason::HelperLeft, 11'000), false,
       std::pair(EndReason::HelperLeft, 11'000)},
      {"not confirmed, the daemon ended by the shell", std::pair(EndReason::DaemonLost, 14'000),
       false, std::pair(EndReason::DaemonLost, 14'000)},
      {"refused and nothing ended", std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    ConnectionHistory history{temp.path()};
    ASSERT_TRUE(note_connected(history, "1", false, 1'000).ok());
    ASSERT_TRUE(note_ended(history, EndReason::EndSession, 10'000).ok());
    // This second end arrives while the stop is still undecided. It must be remembered without
    // closing the connection, as the next check shows.
    if (c.meanwhile) {
      ASSERT_TRUE(note_ended(history, c.meanwhile->first, c.meanwhile->second).ok());
    }
    EXPECT_TRUE(history.open.has_value());
    ASSERT_TRUE(note_end_session_outcome(history, c.confirmed).ok());
    auto records = list_connections(history);
    ASSERT_TRUE(records.ok());
    if (!c.recorded) {
      EXPECT_TRUE(records->empty());
      EXPECT_TRUE(history.open.has_value()) << "the helper is still connected";
      // Nothing was recorded in this case, and calling front() on an empty list would be undefined
      // behaviour.
      continue;
    }
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().end_reason, c.recorded->first);
    EXPECT_EQ(records->front().ended_at, c.recorded->second);
  }
  // The program stopping does not wait for the daemon.
  TempDir temp;
  ConnectionHistory history{temp.path()};
  ASSERT_TRUE(note_connected(history, "1", false, 1'000).ok());
  ASSERT_TRUE(note_ended(history, EndReason::EndSession, 10'000).ok());
  // Unlike the other reasons noted after "End session", ProgramStopped closes the connection at
  // once, without waiting for an outcome call.
  ASSERT_TRUE(note_ended(history, EndReason::ProgramStopped, 12'000).ok());
  EXPECT_FALSE(history.open.has_value());
}

TEST(ConnectionHistory, CorruptAndTornLinesAreSkippedAndNeverSwallowANewRecord) {
  TempDir temp;
  ConnectionHistory history{temp.path()};
  // Between the two good records lie text that is not JSON, a start time of the wrong type, an
  // unknown end reason and a blank line. The last line breaks off and has no line break of its
  // own.
  write_file(history.file(), record_line(1'000, "first") + "\n" + "not json at all\n" +
                                 R"({"startedAt":"yesterday","endedAt":2,"sessionId":"x"})" + "\n" +
                                 R"({"startedAt":5,"endedAt":6,"durationMs":1,)" +
                                 R"("sessionId":"y","unattended":false,"endReason":"bored"})" +
                                 "\n\n" + record_line(3'000, "second") + "\n" +
                                 R"({"startedAt":9000,"endedAt":90)");  // torn by a crash
  EXPECT_EQ(sessions_of(history), (std::vector<std::string>{"second", "first"}));

  // The torn tail must be separated from the new record. Appended directly behind it, "third"
  // would become part of the same unreadable line and be skipped with it.
  ASSERT_TRUE(connected_and_left(history, "third", 10'000, 11'000));
  EXPECT_EQ(sessions_of(history), (std::vector<std::string>{"third", "second", "first"}));
}

TEST(ConnectionHistory, AConnectionLeftOpenByAKilledShellEndsWhenLastKnownOpen) {
  TempDir temp;
  {
    ConnectionHistory killed{temp.path()};
    ASSERT_TRUE(note_connected(killed, "555", false, 1'000).ok());
    // This is the last moment the connection is known to have been open, so the next start uses
    // 31000 as its end.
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
  // The first call removed the open file, so a repeated call finds nothing to close and adds no
  // second record.
  EXPECT_EQ(list_connections(next)->size(), 1u);
}

TEST(ConnectionHistory, AShellKilledBetweenRecordingAndClosingRecordsTheConnectionOnce) {
  TempDir temp;
  ConnectionHistory history{temp.path()};
  ASSERT_TRUE(note_connected(history, "555", false, 1'000).ok());
  // Saved now because ending the connection removes the open file. Writing the same bytes back
  // afterwards recreates the state between the two steps.
  const std::string open_line = content_of(history.open_file());
  ASSERT_TRUE(note_ended(history, EndReason::HelperLeft, 2'000).ok());
  // Killed after the record was on disk, before the open file was removed.
  write_file(history.open_file(), open_line);

  // The leftover open file names a connection that is already in the history. It has to be
  // recognised and removed, keeping HelperLeft instead of adding a second record with
  // ProgramStopped.
  ConnectionHistory next{temp.path()};
  ASSERT_TRUE(close_interrupted_connection(next).ok());
  auto records = list_connections(next);
  ASSERT_TRUE(records.ok());
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(records->front().end_reason, EndReason::HelperLeft);
  EXPECT_FALSE(fs::exists(next.open_file()));
}

// An open record of an older version, which measured on the wall clock only,
// is measured by its labels, whatever they say.
TEST(ConnectionHistory, AnOpenRecordWithoutItsOwnDurationIsMeasuredByItsLabels) {
  struct Case {
    const char* line;
    std::int64_t duration;
  };
  // The first line gives 31000 - 1000 = 30000 ms. In the second the end lies before the start,
  // which counts as 0 and not as a negative time. In the third, subtracting the start from the end
  // would overflow 64 bits, so the order has to be settled without a plain subtraction.
  const std::vector<Case> cases = {
      {R"({"startedAt":1000,"lastSeen":31000,"sessionId":"a","unattended":false})", 30'000},
      {R"({"startedAt":31000,"lastSeen":1000,"sessionId":"b","unattended":false})", 0},
      {R"({"startedAt":9223372036854775807,"lastSeen":-123372,"sessionId":"c","unattended":false})",
       0},
  };
  for (const auto& c : cases) {
    TempDir temp;
    ConnectionHistory history{temp.path()};
    write_file(history.open_file(), c.line);
    // The result is not checked, because a line whose times are refused is also acceptable here.
    // What matters is that the listing still works afterwards.
    close_interrupted_connection(history);
    auto records = list_connections(history);
    ASSERT_TRUE(records.ok()) << c.line;
    if (records->empty()) continue;  // not a time a record may carry
    EXPECT_EQ(records->front().duration_ms, c.duration) << c.line;
  }
}

TEST(ConnectionHistory, AnUnreadableOpenRecordIsDroppedAndHarmsNothing) {
  TempDir temp;
  ConnectionHistory history{temp.path()};
  write_file(history.file(), record_line(1'000, "kept") + "\n");
  // The JSON breaks off in the middle of a key, so neither the session nor its times can be
  // recovered.
  write_file(history.open_file(), R"({"startedAt":5,"lastS)");
  auto closed = close_interrupted_connection(history);
  // The loss is reported once. The file is removed all the same, so the next start does not
  // stumble over it again.
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(),
            "unreadable open connection in " + history.open_file().string() + " dropped");
  EXPECT_FALSE(fs::exists(history.open_file()));
  EXPECT_EQ(sessions_of(history), std::vector<std::string>{"kept"});
}

TEST(ConnectionHistory, TheFileIsTrimmedToTheNewestRecords) {
  TempDir temp;
  // IDs have three digits and times seven, so the lines are equally long and byte limits can be
  // read as line counts: the file may hold ten lines and is cut back to six. The added 1 is the
  // line break.
  auto history = history_of_lines(temp.path(), record_line(1'000'000, "000").size() + 1, 10, 6);
  for (int i = 0; i < 25; ++i) {
    char id[4];
    std::snprintf(id, sizeof id, "%03d", i);
    ASSERT_TRUE(connected_and_left(history, id, 1'000'000 + i, 1'001'000 + i));
    // Checked after each record, because the limit must hold between trims as well and not just at
    // the end.
    ASSERT_LE(fs::file_size(history.file()), history.limit_bytes);
  }
  const auto ids = sessions_of(history);
  // A trim leaves six lines and later records add to them, so there can be more than six but never
  // fewer.
  ASSERT_GE(ids.size(), 6u);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Position 0 must be 24, position 1 must be 23 and so on. A gap would mean that a trim had
    // dropped a record from the middle.
    EXPECT_EQ(std::stoi(ids[i]), 24 - static_cast<int>(i)) << "newest first, none missing";
  }
  EXPECT_EQ(mode_of(history.file()), 0600u);
}

// A trim keeps the newest records that fit and passes over one that cannot be
// kept; a session ID the daemon made overlong is cut before it is stored.
TEST(ConnectionHistory, AnOversizedRecordNeverTakesTheOthersWithIt) {
  TempDir temp;
  const std::size_t line = record_line(1'000, "old").size() + 1;
  // The prepared file is already longer than twelve lines against a limit of eight, so the very
  // first new record forces a trim.
  auto history = history_of_lines(temp.path(), line, 8, 6);
  // An over-long foreign line amid the records, newer than "old".
  write_file(history.file(), record_line(1'000, "old") + "\n" + std::string(10 * line, 'x') + "\n" +
                                 record_line(2'000, "mid") + "\n");
  const std::string huge(300'000, '7');
  ASSERT_TRUE(connected_and_left(history, huge, 3'000, 4'000));
  EXPECT_LE(fs::file_size(history.file()), history.keep_bytes);
  // The foreign line is too big to keep, yet "old", which lies before it, survives. A trim that
  // stopped at the first line that does not fit would lose it.
  EXPECT_EQ(sessions_of(history),
            (std::vector<std::string>{huge.substr(0, kSessionIdMaxBytes), "mid", "old"}));

  // Foreign bytes become U+FFFD, three bytes each, and the bound still holds.
  ASSERT_TRUE(connected_and_left(history, std::string(200, '\xCA'), 5'000, 6'000));
  // The cut falls between characters. Since U+FFFD takes three bytes, the last whole one ends two
  // bytes short of the bound, and a partial one would be invalid UTF-8.
  EXPECT_EQ(sessions_of(history).front().size(), kSessionIdMaxBytes - 2);

  // The list runs from oldest to newest and is filled from the back: "d" fits, "cccccccc" is too
  // long and passed over, "bb" still fits, and "aaaa" would exceed 6. This comes out the same
  // whether or not a line break is counted, and the original order is kept.
  EXPECT_EQ(newest_that_fit({"aaaa", "bb", "cccccccc", "d"}, 6),
            (std::vector<std::string>{"bb", "d"}));
}

// A corrupt line far larger than the file may keep costs no record around it:
// the whole file is read, in pieces, and the trim keeps all that fits.
TEST(ConnectionHistory, AHugeCorruptLineAmongTheRecordsCostsNoneOfThem) {
  TempDir temp;
  ConnectionHistory history{temp.path()};
  std::string content;
  for (int i = 0; i < 100; ++i) {
    // Ten MiB without a line break, placed between records 49 and 50, so that there are good
    // records on both sides of it.
    if (i == 50) content += std::string(10 * 1024 * 1024, '{') + "\n";
    content += record_line(1'000'000 + i, std::to_string(i).c_str()) + "\n";
  }
  write_file(history.file(), content);
  // Adding this record triggers the trim. The 100 earlier records plus this one make the 101
  // expected below, and the size check shows that the huge line is gone.
  ASSERT_TRUE(connected_and_left(history, "new", 2'000'000, 2'001'000));
  const auto ids = sessions_of(history);
  ASSERT_EQ(ids.size(), 101u);
  EXPECT_EQ(ids.front(), "new");
  EXPECT_EQ(ids.back(), "0");
  EXPECT_LE(fs::file_size(history.file()), history.keep_bytes);
}

// Links in place of the state directory or its files are refused: nothing
// outside is appended to, copied in or chmod-ed, and the record waits.
TEST(ConnectionHistory, FollowsNoLinkToAnOutsideFileOrDirectory) {
  TempDir temp;
  const fs::path outside = temp / "outside";
  // Far above the limit of 1024 bytes set below, so following the link would lead to a trim of
  // this file as well as an append.
  const std::string secret(300 * 1024, 's');
  write_file(outside / "secret", secret);
  // 0750 here and 0644 on the file differ from the 0700 and 0600 that the history gives its own
  // paths, so a mode changed through a link would show up.
  fs::permissions(outside, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  fs::permissions(outside / "secret", fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
  struct Case {
    const char* name;
    fs::path dir;
    std::function<void(const ConnectionHistory&)> plant;
    fs::path refused;
  };
  const Case cases[] = {
      {"linked history file", temp / "a",
       [&](const ConnectionHistory& h) {
         fs::create_directories(h.dir);
         fs::create_symlink(outside / "secret", h.file());
       },
       temp / "a" / "connections.jsonl"},
      {"linked state directory", temp / "b",
       [&](const ConnectionHistory& h) { fs::create_symlink(outside, h.dir); }, temp / "b"},
  };
  for (const Case& c : cases) {
    ConnectionHistory history{c.dir};
    history.limit_bytes = 1024;
    history.keep_bytes = 512;
    c.plant(history);
    (void)note_connected(history, "42", false, 1'000);
    const auto ended = note_ended(history, EndReason::HelperLeft, 2'000);
    ASSERT_FALSE(ended.ok()) << c.name;
    // The error names the link itself: the history file in the first case, the directory in the
    // second, where the check must come before any file inside is touched.
    EXPECT_EQ(ended.error(), "refused " + c.refused.string() + ": a symbolic link") << c.name;
    EXPECT_EQ(content_of(outside / "secret"), secret) << c.name;
    EXPECT_EQ(mode_of(outside / "secret"), 0644u) << c.name;
    EXPECT_EQ(mode_of(outside), 0750u) << c.name;
    // Counts the directory entries. The one expected is "secret", so no open file, history file or
    // temporary copy was created through the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1)
        << c.name << ": nothing new outside";
    // Refused is not lost: the record waits, and is listed meanwhile.
    EXPECT_EQ(history.pending.size(), 1u) << c.name;
  }
}

// A pipe among the history files is refused at once, never waited on.
TEST(ConnectionHistory, APipeAmongItsFilesNeverBlocks) {
  TempDir temp;
  ConnectionHistory history{temp / "state"};
  test::make_fifo(history.file());
  test::make_fifo(history.open_file());
  const std::vector<fs::path> fifos{history.file(), history.open_file()};
  const std::string not_regular = ": not a regular file";

  // An empty optional means that the call did not finish in time. The deadline matters because
  // opening a pipe for reading normally waits for a writer.
  auto listed = test::finished_within([&] { return list_connections(history); }, fifos);
  ASSERT_TRUE(listed.has_value()) << "listing blocked";
  ASSERT_FALSE(listed->ok());
  EXPECT_EQ(listed->error(), "refused " + history.file().string() + not_regular);

  auto closed = test::finished_within([&] { return close_interrupted_connection(history); }, fifos);
  ASSERT_TRUE(closed.has_value()) << "the start blocked";
  ASSERT_FALSE(closed->ok());
  EXPECT_EQ(closed->error(), "refused " + history.open_file().string() + not_regular);

  auto noted = test::finished_within(
      [&] {
        (void)note_connected(history, "42", false, 1'000);
        return note_ended(history, EndReason::HelperLeft, 2'000);
      },
      fifos);
  ASSERT_TRUE(noted.has_value()) << "recording blocked";
  ASSERT_FALSE(noted->ok());
  // The error names the history file and not the open file, since that pipe was already replaced
  // when the connection started.
  EXPECT_EQ(noted->error(), "refused " + history.file().string() + not_regular);
  EXPECT_TRUE(fs::is_regular_file(history.open_file())) << "replaced by a file of its own";
}

// A small file system of its own, to be filled up: what a full disk looks like.
class SmallDisk {
 public:
  // Mounting needs privileges. On failure the object is still usable as a plain directory, so a
  // test must look at mounted() before it relies on the size limit.
  SmallDisk() {
    mounted_ = ::mount("tmpfs", temp_.path().c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
  }
  ~SmallDisk() {
    // The destructor body runs before temp_ is destroyed, so the mount is gone before the
    // directory under it is cleaned up. MNT_DETACH lets the unmount succeed even if a file on it
    // is still open.
    if (mounted_) ::umount2(temp_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  fs::path path() const { return temp_.path(); }
  // Call it only when mounted() is true, because the loop ends when a write fails and would
  // otherwise fill the file system below.
  void fill() {
    std::ofstream filler(temp_ / "filler", std::ios::binary);
    const std::string block(1024, 'f');
    // Flushing after each block brings the "no space" error to light here. Left in the stream's
    // buffer, the data could seem written when it was not.
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  void make_room() { fs::remove(temp_ / "filler"); }

 private:
  TempDir temp_;
  bool mounted_ = false;
};

TEST(ConnectionHistory, AConnectionMadeWhileTheDiskIsFullIsWrittenWhenSpaceReturns) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "needs to mount a tmpfs (root)";
  ConnectionHistory history{disk.path() / "qualmor-host"};
  // Created while there is still room, so that the failures below come from writing files and not
  // from a missing directory.
  fs::create_directory(history.dir);
  disk.fill();

  EXPECT_FALSE(note_connected(history, "full", true, 1'000).ok());
  EXPECT_FALSE(note_ended(history, EndReason::HelperLeft, 61'000).ok());
  EXPECT_EQ(sessions_of(history), std::vector<std::string>{"full"}) << "listed while it waits";
  // A retry on a disk that is still full fails again but must not drop the waiting record, which
  // the later steps need.
  EXPECT_FALSE(write_pending(history).ok());
  EXPECT_TRUE(needs_ticks(history)) << "tried again from time to time";

  disk.make_room();
  ASSERT_TRUE(write_pending(history).ok());
  EXPECT_FALSE(needs_ticks(history));
  // The listing also includes waiting records. Emptying that list first proves that "full" now
  // comes from the file.
  history.pending.clear();
  EXPECT_EQ(sessions_of(history), std::vector<std::string>{"full"}) << "on disk";
  const std::string lines = content_of(history.file());
  // One line break means one record: the failed attempts left neither a duplicate nor a partial
  // line behind.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  EXPECT_FALSE(fs::exists(history.open_file()));
}

// Answers of the history's commands come back on the main loop, in the order
// they were asked, once the history's own thread got to them.
class HistoryCommands : public ::testing::Test {
 protected:
  // Turns an asynchronous command into a plain call by running the main loop until its callback
  // has stored the answer. Without an answer the caller gets an error result, so its own ok()
  // check fails instead of reading an empty optional.
  Result<Json> call(const std::string& name, const Json& args) {
    std::optional<Result<Json>> answer;
    dispatcher.invoke(name, args, Caller{"main"}, [&](Result<Json> r) { answer = std::move(r); });
    EXPECT_TRUE(pump_until([&] { return answer.has_value(); })) << name << " unanswered";
    return answer.value_or(Error{"no answer"});
  }
  static bool pump_until(const std::function<bool()>& done) {
    return test::eventually([&] {
      // FALSE means do not wait: each poll handles what is ready and then checks the condition, so
      // the time limit stays with the surrounding helper.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      return done();
    });
  }

  // The order of the members matters. The dispatcher is built from the runtime and the keeper from
  // the directory, and destruction in reverse order removes the directory last.
  TempDir temp;
  TaskRuntime runtime{1};
  Dispatcher dispatcher{runtime};
  HistoryKeeper keeper{ConnectionHistory{temp.path()}};
};

TEST_F(HistoryCommands, ReportArrivalsEndsAndTheListThroughTheDispatcher) {
  register_history_commands(dispatcher, keeper);
  ASSERT_TRUE(call("note_helper_connected", {{"sessionId", "42"}, {"unattended", false}}).ok());
  auto listed = call("list_connection_history", Json::object());
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  // An open connection is listed too, with null as its end, so a list of size 1 alone does not
  // show that anything was recorded as ended.
  EXPECT_TRUE(listed->at(0)["endedAt"].is_null());

  // An unknown reason must be rejected before the history is touched. The listing that follows
  // confirms that the connection did not end.
  auto refused = call("note_helper_disconnected", {{"reason", "bored"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "unknown end reason: bored");
  listed = call("list_connection_history", Json::object());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_TRUE(listed->at(0)["endedAt"].is_null()) << "still open";

  ASSERT_TRUE(call("note_helper_disconnected", {{"reason", "daemonLost"}}).ok());
  listed = call("list_connection_history", Json::object());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0)["endReason"], "daemonLost");
  EXPECT_EQ(listed->at(0)["sessionId"], "42");

  ASSERT_TRUE(call("clear_connection_history", Json::object()).ok());
  EXPECT_TRUE(call("list_connection_history", Json::object())->empty());
}

TEST_F(HistoryCommands, ASlowDiskNeverHoldsUpTheMainThread) {
  register_history_commands(dispatcher, keeper);
  std::promise<void> disk;
  auto answers_disk = disk.get_future().share();
  const auto main_thread = std::this_thread::get_id();
  std::thread::id worked_on;
  // Occupies the history's thread until the promise is fulfilled. The three commands below have to
  // queue behind it, just as they would behind a slow write.
  keeper.run(
      [&](ConnectionHistory&) -> Result<Json> {
        // Written on the history's thread and read on the main thread only after the three later
        // answers have arrived. Those jobs run after this one, so the value is set by then.
        worked_on = std::this_thread::get_id();
        answers_disk.wait();
        return Json(nullptr);
      },
      [](Result<Json>) {});
  std::vector<std::string> answered;
  const auto invoke = [&](const std::string& name, const Json& args) {
    // The name is captured by copy because the callback runs after this call has returned, when
    // the string passed in may no longer exist.
    dispatcher.invoke(name, args, Caller{"main"}, [&, name](Result<Json> r) {
      answered.push_back(name + (r ? "" : " failed"));
    });
  };
  invoke("note_helper_connected", {{"sessionId", "42"}, {"unattended", false}});
  invoke("note_helper_disconnected", {{"reason", "helperLeft"}});
  invoke("list_connection_history", Json::object());
  // Invoking returned although the disk has not answered yet.
  EXPECT_TRUE(answered.empty());
  disk.set_value();
  ASSERT_TRUE(pump_until([&] { return answered.size() == 3; }));
  EXPECT_NE(worked_on, main_thread);
  EXPECT_EQ(answered, (std::vector<std::string>{"note_helper_connected", "note_helper_disconnected",
                                                "list_connection_history"}));
  // The arrival and the departure were handled in order and left one finished record. Handled the
  // other way round, the connection would still be open.
  EXPECT_EQ(call("list_connection_history", Json::object())->size(), 1u);
}

TEST(BackgroundNotice, SentOnlyWhileMainIsOutOfView) {
  FakeWindows windows;
  windows.windows = {"main"};
  std::vector<std::string> sent;
  const NoticeSender send = [&](const std::string& title, const std::string& body) {
    sent.push_back(title + "|" + body);
  };
  // The window exists in both halves of the test and only its visibility changes. While it is
  // visible the call returns false and sends nothing, which is why exactly one notice is expected
  // at the end.
  windows.visible = {"main"};
  EXPECT_FALSE(notify_in_background(windows, send, "Helper connected", "now"));
  windows.visible.clear();
  EXPECT_TRUE(notify_in_background(windows, send, "Helper connected", "now"));
  EXPECT_EQ(sent, std::vector<std::string>{"Helper connected|now"});
}

TEST(TrayLook, ConnectedLookWinsAndTheTooltipReturnsAfter) {
  EXPECT_STREQ(tray_look(true, false).image, "qualmor-host-tray-connected");
  // The escaped bytes are an em dash in UTF-8. The space after \x94 also ends the escape, which
  // would otherwise take in any hex digits that follow.
  EXPECT_STREQ(tray_look(true, true).title, "Qualmor Host \xE2\x80\x94 Helfer verbunden");
  EXPECT_STREQ(tray_look(false, true).image, "qualmor-host-tray");
  // Without a helper the title is the same text that unattended_tooltip gives for the second
  // argument, so the tooltip is right again once the helper has left.
  EXPECT_STREQ(tray_look(false, true).title, unattended_tooltip(true));
  EXPECT_STREQ(tray_look(false, false).title, unattended_tooltip(false));
}

}  // namespace
}  // namespace qualmor
