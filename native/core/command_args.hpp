#pragma once

#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace qualmor {

enum class ArgType { String, Boolean };

// One argument of a host command: the key it is read from and its type.
struct ArgSpec {
  std::string name;
  ArgType type;
};

// Checks that `args` holds every declared argument with its type, or gives
// the invalid-arguments text. Members not declared are left alone: a body may
// read optional ones, checking them itself.
Status check_args(const std::string& command, const std::vector<ArgSpec>& specs, const Json& args);

}  // namespace qualmor
