// One WebSocket message as a page (or anything else holding the token) sends
// it to the stand-in daemon. Every reply and notification must be one JSON
// text, and a request with an id must be answered unless its method is the
// silenced one.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "rpc.hpp"
#include "service.hpp"

namespace {

using namespace qualmor::standin;

void require_json_text(const std::string& frame) {
  if (!json::accept(frame)) __builtin_trap();
}

const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    g_autofree char* made = g_dir_make_tmp("standin-fuzz-XXXXXX", nullptr);
    return std::filesystem::path(made);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A fresh service per message: the call log and the session would otherwise
  // grow across millions of inputs, and one message must not steer the next.
  std::filesystem::remove_all(scratch_dir() / "Qualmor");
  HostService service(
      ServiceOptions{scratch_dir() / "Qualmor" / "settings.json", "https://pair.example/p",
                     "fuzz-host", std::chrono::seconds(300), "", ""},
      [](const std::string& frame) { require_json_text(frame); });
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Handled handled = service.handle_frame(text);
  if (handled.reply) require_json_text(*handled.reply);
  for (const auto& frame : handled.broadcasts) require_json_text(frame);
  return 0;
}
