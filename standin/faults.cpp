/*
 * Turns the QUALMOR_STANDIN_* variables into one FaultSwitches value. read_fault_switches fetches
 * each variable through the getenv callback and passes the text to a small parser for its kind.
 * Null and empty text count as unset and log nothing, while a malformed number or an unknown
 * defect name is logged and then treated as unset.
 */
#include "faults.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "standin_log.hpp"

namespace qualmor::standin {
namespace {

std::optional<long> whole_number(const char* name, const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  std::string_view view(text);
  long value = 0;
  auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
  // from_chars reads "10s" as 10 and stops at the "s", so the end check is what rejects it. "-5"
  // parses but fails the sign check, and a number too large for long comes back with ec set.
  if (ec != std::errc() || end != view.data() + view.size() || value < 0) {
    standin_log(std::string("ignoring ") + name + ": not a whole number");
    return std::nullopt;
  }
  return value;
}

std::optional<std::chrono::seconds> seconds_switch(const char* name, const char* text) {
  if (auto n = whole_number(name, text)) return std::chrono::seconds(*n);
  return std::nullopt;
}

BadEndpoint bad_endpoint_switch(const char* text) {
  if (text == nullptr || *text == '\0') return BadEndpoint::none;
  std::string_view value(text);
  if (value == "truncated") return BadEndpoint::truncated;
  if (value == "duplicate") return BadEndpoint::duplicate;
  if (value == "wrongtype") return BadEndpoint::wrongtype;
  standin_log("ignoring QUALMOR_STANDIN_BAD_ENDPOINT: expected truncated, duplicate or wrongtype");
  return BadEndpoint::none;
}

std::string text_switch(const char* text) {
  return text == nullptr ? "" : text;
}

}  // namespace

FaultSwitches read_fault_switches(const std::function<const char*(const char*)>& getenv) {
  FaultSwitches f;
  // Only the exact text "1" turns this on; "true" leaves it off without a log line.
  f.no_endpoint = text_switch(getenv("QUALMOR_STANDIN_NO_ENDPOINT")) == "1";
  if (auto ms = whole_number("QUALMOR_STANDIN_ENDPOINT_DELAY_MS",
                             getenv("QUALMOR_STANDIN_ENDPOINT_DELAY_MS"))) {
    f.endpoint_delay = std::chrono::milliseconds(*ms);
  }
  f.bad_endpoint = bad_endpoint_switch(getenv("QUALMOR_STANDIN_BAD_ENDPOINT"));
  f.ignore_sigterm = text_switch(getenv("QUALMOR_STANDIN_IGNORE_SIGTERM")) == "1";
  // "0" is not the same as unset: it gives an optional holding zero seconds, which still counts as
  // present when tested.
  f.exit_after =
      seconds_switch("QUALMOR_STANDIN_EXIT_AFTER_S", getenv("QUALMOR_STANDIN_EXIT_AFTER_S"));
  f.drop_after =
      seconds_switch("QUALMOR_STANDIN_DROP_AFTER_S", getenv("QUALMOR_STANDIN_DROP_AFTER_S"));
  f.error_method = text_switch(getenv("QUALMOR_STANDIN_ERROR_METHOD"));
  f.silent_method = text_switch(getenv("QUALMOR_STANDIN_SILENT_METHOD"));
  return f;
}

}  // namespace qualmor::standin
