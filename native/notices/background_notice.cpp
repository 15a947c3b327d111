#include "notices/background_notice.hpp"

#include "core/windows.hpp"

namespace qualmor {

bool notify_in_background(const WindowFacility& windows, const NoticeSender& send,
                          const std::string& title, const std::string& body) {
  if (windows.is_in_view(kMainWindow)) return false;
  send(title, body);
  return true;
}

void register_notice_commands(Dispatcher& dispatcher, const WindowFacility& windows,
                              NoticeSender send) {
  dispatcher.add_main(
      "notify_in_background", {{"title", ArgType::String}, {"body", ArgType::String}},
      [&windows, send = std::move(send)](const Json& args, const Caller&) -> Result<Json> {
        return Json(notify_in_background(windows, send, args.at("title").get<std::string>(),
                                         args.at("body").get<std::string>()));
      });
}

}  // namespace qualmor
