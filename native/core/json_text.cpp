#include "core/json_text.hpp"

namespace qualmor {

Json parse_page_json(std::string_view text) {
  // The parser itself does not recurse; once the limit is hit it stops
  // keeping values, and the result is thrown away.
  bool too_deep = false;
  Json parsed = Json::parse(
      text,
      [&too_deep](int depth, Json::parse_event_t, Json&) {
        too_deep = too_deep || depth > kMaxJsonDepth;
        return !too_deep;
      },
      /*allow_exceptions=*/false);
  return too_deep ? Json(Json::value_t::discarded) : parsed;
}

}  // namespace qualmor
