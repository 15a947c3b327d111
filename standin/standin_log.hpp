#pragma once

#include <string_view>

namespace qualmor::standin {

// One diagnostic line on standard error, prefixed "[standin] " so the
// stand-in's lines are told apart from the shell's "[pondra] " ones when both
// write to the same terminal. Never pass the daemon token here.
void standin_log(std::string_view text);

}  // namespace qualmor::standin
