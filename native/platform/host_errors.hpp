#pragma once

#include <array>

namespace qualmor::host_error {

// The codes beside the texts of the failures the pages tell apart. The pages
// know the same list (web/foundation/hostErrors.ts); host_errors.json beside
// this file holds it for the tests of both sides, which keeps them alike.

// No daemon executable where the shell looked (or where QUALMOR_DAEMON_EXE
// points): the splash says where it looked and how to point it elsewhere.
inline constexpr const char* kDaemonMissing = "daemon-missing";
// The shell gave up on a daemon that keeps stopping: the pages offer "Try
// again".
inline constexpr const char* kDaemonKeepsStopping = "daemon-keeps-stopping";

inline constexpr std::array kAll = {kDaemonMissing, kDaemonKeepsStopping};

}  // namespace qualmor::host_error
