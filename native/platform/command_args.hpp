#pragma once

#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace qualmor {

enum class ArgType { String, Boolean };

// One argument of a host command: the key it is read from and its type.
struct ArgSpec {
  std::string name;
  ArgType type;
};

// Checks `args` against the command's argument list and returns the decoded
// object (only the declared keys), or the invalid-arguments text.
Result<Json> decode_args(const std::string& command, const std::vector<ArgSpec>& specs,
                         const Json& args);

}  // namespace qualmor
