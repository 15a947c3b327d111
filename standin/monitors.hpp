#pragma once

#include <string>
#include <vector>

#include "rpc.hpp"

namespace qualmor::standin {

struct MonitorInfo {
  int index = 0;
  std::string name;
  std::string resolution;  // "1920×1080", with the multiplication sign
  bool isPrimary = false;
};

json to_json(const MonitorInfo& monitor);

// The monitors of the X display named by DISPLAY, read afresh on every call so
// a changed layout shows up; one default entry when no display can be opened.
std::vector<MonitorInfo> list_monitors();

}  // namespace qualmor::standin
