// Records are written next to whatever the file already holds, with a session
// ID the daemon chose: the new record must always be kept, whole and bounded,
// and the file must stay within its limit. Input: a session ID, then a NUL
// byte, then the file's earlier content.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "endpoint/unicode.hpp"
#include "fuzz_state_dir.hpp"
#include "history/connection_history.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qualmor;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\0');
  const fuzz::StateDir state;
  if (split != std::string_view::npos) state.put("connections.jsonl", input.substr(split + 1));

  ConnectionHistory history{state.path()};
  history.limit_bytes = fuzz::kLimitBytes;
  history.keep_bytes = fuzz::kKeepBytes;
  constexpr std::int64_t kStart = 1'700'000'000'000;
  const std::string session(input.substr(0, split));
  if (!note_connected(history, session, true, kStart).ok()) __builtin_trap();
  if (!note_ended(history, EndReason::EndSession, kStart + 5).ok()) __builtin_trap();
  if (!note_end_session_outcome(history, true).ok()) __builtin_trap();

  const std::string content = state.get("connections.jsonl");
  if (content.size() < 2 || content.size() > history.limit_bytes) __builtin_trap();
  const auto last = content.rfind('\n', content.size() - 2);
  const auto record = parse_record(content.substr(last == std::string::npos ? 0 : last + 1));
  if (!record || record->started_at != kStart || record->ended_at != kStart + 5 ||
      record->end_reason != EndReason::EndSession ||
      record->session_id.size() > kSessionIdMaxBytes) {
    __builtin_trap();
  }
  // A well-formed ID within the bound is stored unchanged.
  if (is_valid_utf8(session) && session.size() <= kSessionIdMaxBytes &&
      record->session_id != session) {
    __builtin_trap();
  }
  return 0;
}
