#pragma once

#include <array>

namespace qualmor::host_error {

// The codes beside the texts of the shell's failures: every rejection a page
// gets carries one. Two name the failures the pages tell apart; the others
// name the family a failure comes from, and the bridge gives `kUnspecified`
// to any that still has none. The pages know the same list
// (web/foundation/host.ts); host_errors.json beside this file holds it for
// the tests of both sides, which keeps them alike.

// No daemon executable where the shell looked (or where QUALMOR_DAEMON_EXE
// points): the splash says where it looked and how to point it elsewhere.
inline constexpr const char* kDaemonMissing = "daemon-missing";
// The shell gave up on a daemon that keeps stopping: the pages offer "Try
// again".
inline constexpr const char* kDaemonKeepsStopping = "daemon-keeps-stopping";

// The dispatcher's own refusals: no such command, the window may not invoke
// it, its arguments are missing or of the wrong type.
inline constexpr const char* kUnknownCommand = "unknown-command";
inline constexpr const char* kNotAllowed = "not-allowed";
inline constexpr const char* kInvalidArgument = "invalid-argument";
// Window commands: no window by that label, or an operation on one failed.
inline constexpr const char* kWindowNotFound = "window-not-found";
inline constexpr const char* kWindowFailed = "window-failed";
// Starting or stopping the daemon failed: it could not be spawned, wrote no
// endpoint file in time or ended before writing it.
inline constexpr const char* kDaemonFailed = "daemon-failed";
// Reading or writing the connection history, or the autostart entry, failed.
inline constexpr const char* kHistoryFailed = "history-failed";
inline constexpr const char* kAutostartFailed = "autostart-failed";
// Any other failure.
inline constexpr const char* kUnspecified = "unspecified";

inline constexpr std::array kAll = {kDaemonMissing,   kDaemonKeepsStopping, kUnknownCommand,
                                    kNotAllowed,      kInvalidArgument,     kWindowNotFound,
                                    kWindowFailed,    kDaemonFailed,        kHistoryFailed,
                                    kAutostartFailed, kUnspecified};

}  // namespace qualmor::host_error
