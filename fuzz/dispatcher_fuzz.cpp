// Host commands arrive from pages as a name and a JSON argument object. The
// input is the name, a newline, then the JSON text; it goes through the real
// command table (window, indicator, tray and daemon commands) with a recording
// window facility. Every invocation must be answered exactly once, and the
// answer must serialise the way the bridge sends it back.
#include <glib.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/config.hpp"
#include "app/window_commands.hpp"
#include "core/dispatcher.hpp"
#include "core/json_text.hpp"
#include "daemon/daemon_commands.hpp"
#include "fake_windows.hpp"
#include "presence/presence_commands.hpp"
#include "tray/tray_commands.hpp"
#include "tray/tray_registry.hpp"

namespace {

using namespace qualmor;

// Tasks answer through the main context; a command that has not answered by
// then never will.
constexpr gint64 kAnswerWait = 5 * G_USEC_PER_SEC;

struct World {
  World() {
    // start_daemon and restart_daemon_in_place must fail at once instead of
    // starting a real daemon: the override names a file that is not there,
    // and no endpoint file can exist in a fresh data directory.
    g_autofree char* dir = g_dir_make_tmp("qualmor-fuzz-XXXXXX", nullptr);
    data_dir = dir;
    setenv("XDG_DATA_HOME", dir, 1);
    setenv("QUALMOR_DAEMON_EXE", (data_dir / "no-daemon").c_str(), 1);
  }
  std::filesystem::path data_dir;
  AppConfig config = build_app_config();
  TaskRuntime runtime{1};
  DaemonState daemon{runtime.executor()};
  TrayRegistry tray;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return -1;
  const std::string name(input.substr(0, newline));
  // The bridge parses the page's message with the same call and refuses what
  // does not parse before any command is looked up.
  const Json args = parse_page_json(input.substr(newline + 1));
  if (args.is_discarded()) return -1;

  // Fresh windows per input, so what one input did cannot steer the next.
  // The indicator window is left out: its slide would spend 200 ms of real
  // frames on every input that reaches it.
  FakeWindows windows;
  windows.windows = {"splash", "main"};
  windows.current = Monitor{"fuzz", 0, 0, 1920, 1080, 1.0, true, ""};
  Dispatcher dispatcher(world.runtime);
  register_window_commands(dispatcher, windows, world.config, {[] {}, [] {}});
  HelperPresence presence(windows, world.tray);
  register_presence_commands(dispatcher, presence);
  register_tray_commands(dispatcher, world.tray);
  register_daemon_commands(dispatcher, world.daemon, [](const std::string&, const Json&) {});

  int answers = 0;
  dispatcher.invoke(name, args, Caller{"main"}, [&answers](Result<Json> result) {
    ++answers;
    Json message = {{"id", 1}};
    if (result) {
      message["ok"] = result.value();
    } else {
      message["error"] = result.error();
    }
    (void)message.dump(-1, ' ', false, Json::error_handler_t::replace);
  });
  const gint64 deadline = g_get_monotonic_time() + kAnswerWait;
  while (answers == 0 && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(100);
  }
  // Anything already queued would be a second answer.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (answers != 1) __builtin_trap();
  return 0;
}
