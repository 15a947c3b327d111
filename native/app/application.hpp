#pragma once

namespace qualmor {

// The program's entry: assembles the application and runs the event loop.
// Never returns; the process ends with the loop. Of the arguments only the
// background option counts (a quiet start, as the desktop does it at login).
[[noreturn]] void run(int argc, char** argv);

}  // namespace qualmor
