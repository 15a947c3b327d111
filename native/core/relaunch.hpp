#pragma once

#include <functional>

namespace qualmor {

// Starts the program anew with this process's arguments and ends this process
// with status 0, without waiting for the new one. The program is the AppImage
// named by APPIMAGE when it runs from one, else this executable. `cleanup`
// runs first. When nothing can be started the process still ends with 0.
[[noreturn]] void relaunch_process(const std::function<void()>& cleanup);

}  // namespace qualmor
