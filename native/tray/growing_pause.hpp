#pragma once

#include <glib.h>

#include <algorithm>

namespace qualmor {

// The pause before asking a busy peer again: the first, then twice the one
// before, up to the longest.
class GrowingPause {
 public:
  GrowingPause(guint first, guint longest) : first_(first), longest_(longest), next_(first) {}

  guint take() {
    const guint pause = next_;
    next_ = std::min(next_ * 2, longest_);
    return pause;
  }
  void reset() { next_ = first_; }

 private:
  guint first_;
  guint longest_;
  guint next_;
};

}  // namespace qualmor
