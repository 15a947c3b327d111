// The history files sit in the user's state directory, where any program of
// the user can write: whatever they hold, reading them at start and for the
// dialog gives records or an error text, and the list serialises for the page.
// Input: the content of connections.jsonl, then a NUL byte, then the content
// of open-connection.json.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_state_dir.hpp"
#include "history/history_commands.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qualmor;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\0');
  const fuzz::StateDir state;
  state.put("connections.jsonl", input.substr(0, split));
  if (split != std::string_view::npos) state.put("open-connection.json", input.substr(split + 1));

  ConnectionHistory history{state.path()};
  history.limit_bytes = fuzz::kLimitBytes;
  history.keep_bytes = fuzz::kKeepBytes;
  const Status closed = close_interrupted_connection(history);
  if (!closed.ok() && closed.error().empty()) __builtin_trap();
  const auto listed = connection_history_json(history);
  if (listed.ok()) {
    (void)listed.value().dump(-1, ' ', false, Json::error_handler_t::replace);
  } else if (listed.error().empty()) {
    __builtin_trap();
  }
  return 0;
}
