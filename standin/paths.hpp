#pragma once

#include <filesystem>

namespace qualmor::standin {

// Where the shell looks for the endpoint file. The shell passes the daemon
// nothing, so both sides must compute this identically from the inherited
// environment and working directory: XDG_DATA_HOME unchanged (even empty or
// relative), else HOME/.local/share, else ".".
std::filesystem::path data_base_dir();
std::filesystem::path product_dir();
std::filesystem::path endpoint_path();

// The stand-in's own state (settings, enrolment, device id), kept beside the
// endpoint file so a test's private XDG_DATA_HOME isolates both.
std::filesystem::path settings_path();

}  // namespace qualmor::standin
