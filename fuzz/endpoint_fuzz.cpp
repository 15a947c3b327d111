// The endpoint file is written by whatever process sits in the user's data
// directory: any bytes must give a descriptor or an error text, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "endpoint/endpoint.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = qualmor::parse_endpoint(text);
  // A descriptor must serialise for the page; an error must say something.
  if (parsed.ok()) {
    (void)nlohmann::ordered_json(parsed.value()).dump();
  } else if (parsed.error().empty()) {
    __builtin_trap();
  }
  return 0;
}
