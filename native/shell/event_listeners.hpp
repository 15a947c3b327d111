#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qualmor {

// Which host events each window's page listens for, by window label. Ids are
// unique across all windows and never reused.
class EventListeners {
 public:
  long add(std::string_view label, const std::string& event);
  void remove(std::string_view label, long id);
  // A new document in the window, or the window gone: nothing listens there.
  void clear(std::string_view label);
  bool listening(std::string_view label, const std::string& event) const;

 private:
  std::map<std::string, std::map<long, std::string>, std::less<>> by_window_;
  long next_id_ = 1;
};

}  // namespace qualmor
