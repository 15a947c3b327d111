/*
 * Keeps, per window label, a map from listener id to event name, which `listening` searches by
 * event. Two listeners for one event are separate entries, so removing one leaves the window
 * listening.
 */
#include "shell/event_listeners.hpp"

#include <algorithm>

namespace qualmor {

long EventListeners::add(std::string_view label, const std::string& event) {
  const long id = next_id_++;
  auto it = by_window_.find(label);
  if (it == by_window_.end())
    it = by_window_.emplace(std::string(label), std::map<long, std::string>()).first;
  it->second[id] = event;
  return id;
}

void EventListeners::remove(std::string_view label, long id) {
  // An unknown label or id is ignored, so a removal arriving after `clear` does no harm; ids are
  // not reused, so it cannot hit a newer listener.
  if (auto it = by_window_.find(label); it != by_window_.end()) it->second.erase(id);
}

void EventListeners::clear(std::string_view label) {
  if (auto it = by_window_.find(label); it != by_window_.end()) by_window_.erase(it);
}

bool EventListeners::listening(std::string_view label, const std::string& event) const {
  auto it = by_window_.find(label);
  return it != by_window_.end() &&
         std::any_of(it->second.begin(), it->second.end(),
                     [&](const auto& listener) { return listener.second == event; });
}

}  // namespace qualmor
