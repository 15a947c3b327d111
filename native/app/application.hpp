#pragma once

namespace qualmor {

// The program's entry: assembles the application and runs the event loop.
// Never returns; the process ends with the loop.
[[noreturn]] void run();

}  // namespace qualmor
