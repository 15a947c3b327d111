/*
 * Checks the endpoint file from its text to its place on disk: which JSON is accepted, how a
 * descriptor is written back, which path the environment leads to, and what is refused there. The
 * parsing tests work on strings alone. The path and reading tests set XDG_DATA_HOME and HOME for
 * their own scope, because the functions under test take no path and find it through the
 * environment. Most refusals are compared by their full error text, so a change of wording in the
 * endpoint code has to be made here too.
 */
#include <gtest/gtest.h>

#include "daemon_test_support.hpp"
#include "endpoint/endpoint.hpp"
#include "hostile_files.hpp"

namespace qualmor {
namespace {

namespace fs = std::filesystem;

// One text and whether it must parse. `name` becomes part of the test's name, so it has to be
// unique and made of letters, digits or underscores.
struct FileCase {
  const char* name;
  std::string text;
  bool readable;
};

class EndpointFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(EndpointFile, ParsesOnlyWellFormedFiles) {
  const auto parsed = parse_endpoint(GetParam().text);
  // The error is asked for only when parsing failed, since a parsed result has none to give.
  EXPECT_EQ(parsed.ok(), GetParam().readable) << (parsed.ok() ? "parsed" : parsed.error());
}

const std::string kGood = test::endpoint_json(4242);

// `body` completes `{"Role":"host","Url":"u","Token":"t",` with ProcessId and SchemaVersion.
std::string with(const std::string& body) {
  // The opening part ends in a comma, so `body` must start with a member and bring the closing
  // brace. It may leave members out or repeat one, which is how several of the refused texts are
  // made.
  return R"({"Role":"host","Url":"u","Token":"t",)" + body;
}

// ProcessId must be an integer from 0 to 4294967295, the range of 32 unsigned bits: 4294967296 is
// one too many, and 1.0 and 1e3 are refused for their form although their values are whole. Names
// are matched by case, and the five members must stand in the top-level object. Unknown members
// are ignored whatever their type, yet a repeated name is refused even among them. Whitespace may
// follow the object, but no other text.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndpointFile,
    ::testing::Values(
        FileCase{"Good", kGood, true}, FileCase{"TrailingWhitespace", kGood + "\n \t\r\n", true},
        FileCase{"OtherOrderAndExtras",
                 R"({"SchemaVersion":"1","Extra":{"Role":5,"a":[1,{"b":null}]},"ProcessId":7,)"
                 R"("Token":"t","Url":"u","Role":"host","More":[true,1.5,-3]})",
                 true},
        FileCase{"ProcessIdZero", with(R"("ProcessId":0,"SchemaVersion":"1"})"), true},
        FileCase{"ProcessIdMax", with(R"("ProcessId":4294967295,"SchemaVersion":"1"})"), true},
        FileCase{"Empty", "", false}, FileCase{"CutOff", kGood.substr(0, kGood.size() / 2), false},
        FileCase{"DuplicateMember", with(R"("ProcessId":1,"SchemaVersion":"1","Token":"u"})"),
                 false},
        FileCase{"DuplicateExtraMember", with(R"("ProcessId":1,"SchemaVersion":"1","x":1,"x":2})"),
                 false},
        FileCase{"LowerCaseUrl",
                 R"({"Role":"host","url":"u","Token":"t","ProcessId":1,"SchemaVersion":"1"})",
                 false},
        FileCase{"MissingSchemaVersion", with(R"("ProcessId":1})"), false},
        FileCase{"SchemaVersionNumber", with(R"("ProcessId":1,"SchemaVersion":1})"), false},
        FileCase{"ProcessIdString", with(R"("ProcessId":"1","SchemaVersion":"1"})"), false},
        FileCase{"ProcessIdNegative", with(R"("ProcessId":-1,"SchemaVersion":"1"})"), false},
        FileCase{"ProcessIdFraction", with(R"("ProcessId":1.5,"SchemaVersion":"1"})"), false},
        FileCase{"ProcessIdFloatForm", with(R"("ProcessId":1.0,"SchemaVersion":"1"})"), false},
        FileCase{"ProcessIdExponent", with(R"("ProcessId":1e3,"SchemaVersion":"1"})"), false},
        FileCase{"ProcessIdTooLarge", with(R"("ProcessId":4294967296,"SchemaVersion":"1"})"),
                 false},
        FileCase{"ProcessIdHuge",
                 with(R"("ProcessId":123456789012345678901234567890,"SchemaVersion":"1"})"), false},
        FileCase{"RoleNull",
                 R"({"Role":null,"Url":"u","Token":"t","ProcessId":1,"SchemaVersion":"1"})", false},
        FileCase{"TokenObject",
                 R"({"Role":"h","Url":"u","Token":{},"ProcessId":1,"SchemaVersion":"1"})", false},
        FileCase{"UrlArray",
                 R"({"Role":"h","Url":["u"],"Token":"t","ProcessId":1,"SchemaVersion":"1"})",
                 false},
        FileCase{"TrailingText", kGood + "x", false},
        FileCase{"SecondObject", kGood + kGood, false},
        FileCase{"ByteOrderMark", "\xEF\xBB\xBF" + kGood, false},
        FileCase{"InvalidUtf8InString", with(R"("ProcessId":1,"SchemaVersion":"\xC3\x28"})"),
                 false},
        FileCase{"InvalidUtf8InIgnoredMember",
                 with(R"("ProcessId":1,"SchemaVersion":"1","x":"\xFF"})"), false},
        FileCase{"TopLevelArray", "[" + kGood + "]", false},
        FileCase{"TopLevelString", R"("x")", false},
        FileCase{"MembersOnlyNested", R"({"Inner":)" + kGood + "}", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The input has its members in reverse order with an extra one among them, so the output can match
// only if the order comes from the descriptor. An ordered_json is needed for that, as a plain
// nlohmann::json would sort the names. The largest ProcessId must also come back unchanged, not as
// a negative or rounded number.
TEST(EndpointDescriptorJson, DropsExtrasAndKeepsTheFixedMemberOrder) {
  const auto parsed = parse_endpoint(
      R"({"SchemaVersion":"2","Extra":1,"ProcessId":4294967295,"Token":"tk","Url":"ws://h/","Role":"host"})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(
      nlohmann::ordered_json(parsed.value()).dump(),
      R"({"Role":"host","Url":"ws://h/","Token":"tk","ProcessId":4294967295,"SchemaVersion":"2"})");
}

// The one place the location rule is tested: the shell and the stand-in daemon
// both compute it from the environment they share.
TEST(EndpointPath, FollowsXdgDataHomeThenHomeThenTheWorkingDirectory) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  // A usable XDG_DATA_HOME wins over HOME and is taken without ".local/share", which is added to
  // HOME alone. Thus "rel/data" gives "rel/data/Qualmor/…" and stays relative, while HOME
  // "/home/u" gives "/home/u/.local/share/Qualmor/…". When neither can be used, the path starts
  // with "./".
  const Case cases[] = {
      {"/data", "/home/u", "/data/Qualmor/daemon-host.endpoint"},
      {"/data", std::nullopt, "/data/Qualmor/daemon-host.endpoint"},
      {std::nullopt, "/home/u", "/home/u/.local/share/Qualmor/daemon-host.endpoint"},
      // An empty XDG_DATA_HOME is used as it is: a path relative to the
      // working directory, and HOME is not consulted.
      {"", "/home/u", "Qualmor/daemon-host.endpoint"},
      {"", std::nullopt, "Qualmor/daemon-host.endpoint"},
      {"rel/data", "/home/u", "rel/data/Qualmor/daemon-host.endpoint"},
      {std::nullopt, "", ".local/share/Qualmor/daemon-host.endpoint"},
      {std::nullopt, std::nullopt, "./Qualmor/daemon-host.endpoint"},
      // A value that is not UTF-8 counts as unset.
      {"/data/\xff", "/home/u", "/home/u/.local/share/Qualmor/daemon-host.endpoint"},
      {"\xff", std::nullopt, "./Qualmor/daemon-host.endpoint"},
      {std::nullopt, "/home/\xff", "./Qualmor/daemon-host.endpoint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("XDG_DATA_HOME=" + c.xdg.value_or("<unset>") +
                 " HOME=" + c.home.value_or("<unset>"));
    test::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    test::ScopedEnv home("HOME", c.home);
    // Compared as text, because "./Qualmor" and "Qualmor" name the same directory but come from
    // different rules.
    EXPECT_EQ(endpoint_path().native(), c.expected);
    EXPECT_EQ(product_dir(), endpoint_path().parent_path());
  }
}

// What a daemon that could not write its file is told to the person by.
TEST(EndpointPath, SaysWhyNoDaemonCanWriteThere) {
  test::TempDir scratch;
  test::write_file(scratch / "file", "");
  const std::string base = scratch.path().native();
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> problem;
  };
  // Directories that do not exist yet are no problem. Where a plain file is in the way, the
  // message names both the directory that was wanted and the part of the path that stopped it: for
  // "/file/deeper" that is still "/file".
  const Case cases[] = {
      {base + "/new/data", std::nullopt},
      {base, std::nullopt},
      {base + "/file", "cannot use " + base + "/file/Qualmor for the endpoint file: " + base +
                           "/file: Not a directory"},
      {base + "/file/deeper", "cannot use " + base +
                                  "/file/deeper/Qualmor for the endpoint file: " + base +
                                  "/file: Not a directory"},
  };
  test::ScopedEnv home("HOME", std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.xdg);
    test::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(product_dir_problem(), c.problem);
  }
  // Without either variable the working directory was never chosen: that
  // is said too.
  test::write_file(scratch / "Qualmor", "");
  // The file named "Qualmor" is planted only after the loop, since the case with `base` itself
  // expects that directory to be usable. HOME is still unset from above. The working directory
  // belongs to the whole process, so it is put back before the result is compared. The message
  // gives the full path, although the rule for this case yields "./Qualmor".
  const fs::path before = fs::current_path();
  fs::current_path(scratch.path());
  test::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  const auto problem = product_dir_problem();
  fs::current_path(before);
  EXPECT_EQ(problem, "cannot use " + base + "/Qualmor for the endpoint file: Not a directory" +
                         " (neither XDG_DATA_HOME nor HOME is set)");
}

TEST(ReadEndpoint, ReadsTheFileAtTheEndpointPath) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().native());
  EXPECT_FALSE(read_endpoint().ok());  // Not written yet.

  test::write_file(data / "Qualmor/daemon-host.endpoint", test::endpoint_json(31337, "tok"));
  const auto endpoint = read_endpoint();
  ASSERT_TRUE(endpoint.ok()) << endpoint.error();
  EXPECT_EQ(endpoint.value(), (EndpointDescriptor{"host", "ws://127.0.0.1:9/", "tok", 31337, "1"}));
}

// Whatever sits at the endpoint path, the reader answers at once: a pipe would
// block the start beyond its deadline, a link to /dev/zero would fill memory.
TEST(ReadEndpoint, RefusesAtOnceWhatIsNoEndpointFile) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().native());
  const fs::path path = data / "Qualmor" / "daemon-host.endpoint";
  const fs::path fifo = data / "fifo";
  test::make_fifo(fifo);
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string error;
  };
  const Case cases[] = {
      {"fifo", [&] { test::make_fifo(path); }, "not a regular file"},
      {"link to a fifo", [&] { fs::create_symlink(fifo, path); }, "not a regular file"},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }, "not a regular file"},
      {"oversized",
       [&] {
         // Trailing spaces are allowed in an endpoint file, so this text is well formed and its
         // size is the only reason to refuse it. The padding alone fills the 65536 bytes, and the
         // JSON before it takes the file over the limit.
         test::write_file(path, test::endpoint_json(1) + std::string(kEndpointFileMaxBytes, ' '));
       },
       "larger than 65536 bytes"},
  };
  for (const Case& c : cases) {
    // Removing a link leaves its target alone, so `fifo` is still there for later cases. In the
    // first round there is nothing to remove, which is no error.
    fs::remove(path);
    c.plant();
    // No value means that the read did not finish in time. That is checked first, so a blocked
    // reader is reported as such and not as a wrong error text.
    const auto read = test::finished_within([] { return read_endpoint(); }, {path, fifo});
    ASSERT_TRUE(read.has_value()) << c.name << " blocked the reader";
    ASSERT_FALSE(read->ok()) << c.name;
    EXPECT_EQ(read->error(), "refused " + path.string() + ": " + c.error) << c.name;
  }
}

// Characters with a meaning of their own in a query must not reach the address as they are: a bare
// "&" would end the token, and a "+" is often read as a space. So "+" becomes %2B, "&" becomes %26
// and a space becomes %20.
TEST(DaemonSocketAddress, CarriesTheTokenPercentEncoded) {
  EXPECT_EQ(daemon_socket_address("ws://127.0.0.1:4000/rpc", "a+b/c=d&e f"),
            "ws://127.0.0.1:4000/rpc?token=a%2Bb%2Fc%3Dd%26e%20f");
}

}  // namespace
}  // namespace qualmor
