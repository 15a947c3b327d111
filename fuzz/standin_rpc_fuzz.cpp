// One WebSocket message as a page (or anything else holding the token) sends
// it to the stand-in daemon. Every reply and notification must be one JSON
// text, and a request with an id must be answered unless its method is the
// silenced one.
#include <glib.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "rpc.hpp"
#include "service.hpp"

namespace {

using namespace qualmor::standin;

void require_json_text(const std::string& frame) {
  if (!json::accept(frame)) __builtin_trap();
}

ServiceOptions options() {
  // On tmpfs where there is one: the service syncs its settings to disk on
  // every change of a switch, which on a real disk costs milliseconds.
  static const std::filesystem::path dir = [] {
    const std::string parent =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : g_get_tmp_dir();
    std::string pattern = parent + "/standin-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    return std::filesystem::path(pattern);
  }();
  return ServiceOptions{dir / "settings.json",
                        "https://pair.example/p",
                        "fuzz-host",
                        std::chrono::seconds(300),
                        "",
                        ""};
}

// The settings a first start writes; each message starts from them again, so
// one message's enrolment or switches cannot steer the next. Written back
// plainly: the service's own save syncs to disk, far too slow per input.
void restore_first_settings() {
  static const std::string first = [] {
    HostService made(options(), [](const std::string&) {});
    std::ifstream in(options().settings_file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  std::ofstream(options().settings_file, std::ios::trunc) << first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A fresh service per message: the call log and the session would otherwise
  // grow across millions of inputs.
  restore_first_settings();
  HostService service(options(), [](const std::string& frame) { require_json_text(frame); });
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Handled handled = service.handle_frame(text);
  if (handled.reply) require_json_text(*handled.reply);
  for (const auto& frame : handled.broadcasts) require_json_text(frame);
  return 0;
}
