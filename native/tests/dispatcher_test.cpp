/*
 * Checks how a Dispatcher refuses, runs and answers commands, and how bridge_reply turns a Result
 * into the JSON the page gets. The fixture registers main commands, whose answers are there when
 * invoke returns, so tests can look at them straight away. Task commands answer later through
 * GLib's default main context, so the test that adds them has to iterate that context itself until
 * both answers are in.
 */
#include "core/dispatcher.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <optional>

#include "core/bridge_reply.hpp"
#include "core/host_errors.hpp"

namespace qualmor {
namespace {

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    dispatcher.add_main(
        "show_window", {{"label", ArgType::String}},
        [](const Json& args, const Caller&) -> Result<Json> { return Json(args["label"]); });
    dispatcher.add_main("set_unattended_active", {{"active", ArgType::Boolean}},
                        [this](const Json&, const Caller&) -> Result<Json> {
                          ++body_runs;
                          return Json(nullptr);
                        });
    dispatcher.add_main("fails", {}, [](const Json&, const Caller&) -> Result<Json> {
      return Error{"main window not found"};
    });
  }

  // Invokes and counts the answers; main commands answer before returning.
  std::vector<Result<Json>> call(const std::string& name, const Json& args) {
    std::vector<Result<Json>> answers;
    // The callback refers to the local vector, so only main commands may go through here; a task
    // would answer after the vector is gone.
    dispatcher.invoke(name, args, Caller{"main"},
                      [&](Result<Json> result) { answers.push_back(std::move(result)); });
    return answers;
  }

  // Declared ahead of the dispatcher, which is built on it: members are constructed in this order
  // and destroyed in reverse.
  TaskRuntime runtime{1};
  Dispatcher dispatcher{runtime};
  int body_runs = 0;
};

// Each refusal as the page gets it: its text, and its code beside it. A body's
// failure that carries no code gets the general one on its way out.
TEST_F(DispatcherTest, RejectionTextsAndCodes) {
  struct Case {
    const char* command;
    Json args;
    const char* text;
    const char* code;
  };
  const Case cases[] = {
      {"Show_window", Json::object(), "Command Show_window not found", host_error::kUnknownCommand},
      {"show_window", Json::object(),
       "invalid args `label` for command `show_window`: command show_window missing required key "
       "label",
       host_error::kInvalidArgument},
      {"show_window", Json{{"label", 3}},
       "invalid args `label` for command `show_window`: invalid type: number, expected a string",
       host_error::kInvalidArgument},
      {"set_unattended_active", Json{{"active", "true"}},
       "invalid args `active` for command `set_unattended_active`: invalid type: string, expected "
       "a boolean",
       host_error::kInvalidArgument},
      {"fails", Json::object(), "main window not found", host_error::kUnspecified},
  };
  for (const Case& c : cases) {
    auto answers = call(c.command, c.args);
    ASSERT_EQ(answers.size(), 1u) << c.command;
    ASSERT_FALSE(answers[0]) << c.command;
    EXPECT_EQ(bridge_reply(7, answers[0]), (Json{{"id", 7}, {"error", c.text}, {"code", c.code}}))
        << c.command;
  }
  // The string "true" was refused before the body could run. Only set_unattended_active counts its
  // runs, so this covers that command alone.
  EXPECT_EQ(body_runs, 0);
}

// A window may be refused a command; a coded failure keeps its own code.
TEST(BridgeReply, RefusalsAndCodedFailuresKeepTheirCode) {
  TaskRuntime runtime{1};
  Dispatcher guarded(runtime, [](const std::string& command, const Caller&) -> Status {
    return Error{"Command " + command + " not allowed by ACL"};
  });
  std::optional<Result<Json>> answer;
  // quit_app is not registered here, so getting the guard's text instead of "not found" shows that
  // the guard is asked before the name is looked up.
  guarded.invoke("quit_app", Json::object(), Caller{"splash"},
                 [&](Result<Json> result) { answer = std::move(result); });
  ASSERT_TRUE(answer);
  // The guard's error carries no code, yet the reply has kNotAllowed and not the general code. The
  // id comes back as sent, here a string, elsewhere a number.
  EXPECT_EQ(bridge_reply("a", *answer), (Json{{"id", "a"},
                                              {"error", "Command quit_app not allowed by ACL"},
                                              {"code", host_error::kNotAllowed}}));
  EXPECT_EQ(bridge_reply(1, Error{"window 'x' not found", host_error::kWindowNotFound}),
            (Json{{"id", 1}, {"error", "window 'x' not found"}, {"code", "window-not-found"}}));
  EXPECT_EQ(bridge_reply(2, Json(true)), (Json{{"id", 2}, {"ok", true}}));
}

TEST_F(DispatcherTest, ExtraMembersAreIgnored) {
  auto answers = call("show_window", Json{{"label", "main"}, {"other", 1}});
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0]);
  EXPECT_EQ(answers[0].value(), "main");
}

TEST_F(DispatcherTest, TaskAnswersOnceOnTheMainThread) {
  dispatcher.add_task("slow", {}, [](Json) -> boost::asio::awaitable<Result<Json>> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                    std::chrono::milliseconds(20));
    co_await timer.async_wait(boost::asio::use_awaitable);
    co_return Json("done");
  });
  dispatcher.add_task("throws", {}, [](Json) -> boost::asio::awaitable<Result<Json>> {
    throw std::runtime_error("boom");
    // Never reached, but it makes the lambda a coroutine; without it the throw would escape from
    // the call itself and not from the awaited task.
    co_return Json(nullptr);
  });
  GMainContext* context = g_main_context_default();
  std::vector<std::pair<std::string, Result<Json>>> answers;
  GThread* main_thread = g_thread_self();
  for (const char* name : {"slow", "throws"}) {
    // name is copied because the loop variable is gone by the time the answer comes.
    dispatcher.invoke(name, Json::object(), Caller{"main"}, [&, name](Result<Json> result) {
      EXPECT_EQ(g_thread_self(), main_thread);
      answers.emplace_back(name, std::move(result));
    });
  }
  EXPECT_TRUE(answers.empty());  // tasks answer later, not inline
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (answers.size() < 2 && g_get_monotonic_time() < deadline) {
    // Does not block when nothing is pending, so the ten-second deadline is still checked; the 1
    // ms sleep keeps the loop from spinning.
    g_main_context_iteration(context, FALSE);
    g_usleep(1000);
  }
  ASSERT_EQ(answers.size(), 2u);
  // The two tasks may finish in either order, so each answer is matched by name.
  for (auto& [name, result] : answers) {
    if (name == "slow") {
      EXPECT_EQ(result.value(), "done");
    } else {
      EXPECT_EQ(result.error(), "command throws failed: boom");
    }
  }
}

}  // namespace
}  // namespace qualmor
