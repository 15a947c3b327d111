#include "notices/notice_commands.hpp"

#include <utility>

namespace qualmor {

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
