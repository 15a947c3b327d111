/*
 * Picks the first real locale from GLib's list, in order of preference, and reshapes it into a
 * language tag.
 */
#include "core/system_locale.hpp"

#include <glib.h>

namespace qualmor {

std::optional<std::string> system_locale() {
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    std::string tag = *name;
    if (tag == "C" || tag == "POSIX" || tag.rfind("C.", 0) == 0) continue;
    // "de_CH.UTF-8" becomes "de_CH" here and "de-CH" below.
    tag = tag.substr(0, tag.find_first_of(".@"));
    for (char& c : tag) {
      if (c == '_') c = '-';
    }
    return tag;
  }
  return std::nullopt;
}

}  // namespace qualmor
