#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/window_facility.hpp"

namespace qualmor {

// Records window operations as "op:label" and keeps a set of existing windows.
class FakeWindows : public WindowFacility {
 public:
  std::set<std::string, std::less<>> windows;
  std::set<std::string, std::less<>> visible;
  std::vector<std::string> ops;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  std::string fail_show;  // a label whose show fails

  bool exists(std::string_view label) const override { return windows.count(label) != 0; }
  Status create(const WindowConfig& config) override {
    record("create", config.label);
    windows.insert(config.label);
    if (config.visible) visible.insert(config.label);
    return ok_status();
  }
  Status show(std::string_view label) override {
    record("show", label);
    if (label == fail_show) return Error{"show refused"};
    visible.insert(std::string(label));
    return ok_status();
  }
  Status hide(std::string_view label) override { return simple("hide", label); }
  Status request_close(std::string_view label) override {
    record("close", label);
    if (label == "main") {
      visible.erase(std::string(label));
    } else {
      windows.erase(std::string(label));
    }
    return ok_status();
  }
  Status minimize(std::string_view label) override { return simple("minimize", label); }
  Status unminimize(std::string_view label) override { return simple("unminimize", label); }
  Status focus(std::string_view label) override { return simple("focus", label); }
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    events.emplace_back(event, payload);
  }

 private:
  void record(const char* op, std::string_view label) {
    ops.push_back(std::string(op) + ":" + std::string(label));
  }
  Status simple(const char* op, std::string_view label) {
    record(op, label);
    return ok_status();
  }
};

}  // namespace qualmor
