#include "notices/background_notice.hpp"

#include "core/windows.hpp"

namespace qualmor {

bool notify_in_background(const WindowFacility& windows, const NoticeSender& send,
                          const std::string& title, const std::string& body) {
  if (windows.is_in_view(kMainWindow)) return false;
  send(title, body);
  return true;
}

}  // namespace qualmor
