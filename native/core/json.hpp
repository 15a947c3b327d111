#pragma once

#include <nlohmann/json.hpp>

namespace qualmor {

// The JSON value host commands take and answer with. Ordered, because the
// member order of some answers is part of what the pages read.
using Json = nlohmann::ordered_json;

}  // namespace qualmor
