#pragma once

#include "core/json.hpp"
#include "core/result.hpp"

namespace qualmor {

// The answer to one host command as the page's bridge reads it: {"id", "ok"}
// or {"id", "error", "code"}. Every rejection leaves the shell through here,
// so one that arose with no code gets the general one.
Json bridge_reply(const Json& id, const Result<Json>& result);

}  // namespace qualmor
