#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/window_facility.hpp"

namespace qualmor {

// Records window operations as "op:label" and keeps a set of existing windows.
class FakeWindows : public WindowFacility {
 public:
  std::set<std::string, std::less<>> windows;
  std::set<std::string, std::less<>> visible;
  std::vector<std::string> ops;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  std::set<std::string, std::less<>> close_hides;  // as created from the table
  std::string fail_show;                           // a label whose show fails
  // Geometry: the last size, every move, the keep-above flag, the monitors.
  std::pair<int, int> size;
  std::vector<std::pair<double, double>> moves;
  bool on_top = false;
  std::optional<Monitor> current, primary;
  // With monitors listed, the current monitor is the one holding the origin
  // of the window's last position, as on a real desktop.
  std::vector<Monitor> monitors;
  // A window's own monitor, where the test puts it (main's, as a rule).
  std::map<std::string, Monitor, std::less<>> on_monitor;
  // Every edge pin, and what the display supports.
  std::vector<EdgePin> pins;
  DisplaySupport support{true, true};
  // Operation name → the error text it fails with ("set_size", "current_monitor"…).
  std::map<std::string, std::string, std::less<>> failures;
  // At -1 the limit is off, since no size equals it. With 2, two moves succeed and the third is
  // refused. pin_to_edge compares the same limit with the number of pins, and each pin also adds a
  // move.
  int moves_before_failure = -1;  // set_position fails once this many moves succeeded
  // What a window reports beyond its visibility, which follows `visible`.
  std::map<std::string, WindowState, std::less<>> states;
  // Host-event subscriptions: id → (label, event).
  std::map<long, std::pair<std::string, std::string>> listeners;
  long next_listener_id = 1;

  bool exists(std::string_view label) const override { return windows.count(label) != 0; }
  Status create(const WindowConfig& config) override {
    record("create", config.label);
    windows.insert(config.label);
    if (config.visible) visible.insert(config.label);
    if (config.close_hides) close_hides.insert(config.label);
    return ok_status();
  }
  Status show(std::string_view label) override {
    record("show", label);
    if (label == fail_show) return Error{"show refused"};
    visible.insert(std::string(label));
    return ok_status();
  }
  Status hide(std::string_view label) override {
    visible.erase(std::string(label));
    return simple("hide", label);
  }
  Status request_close(std::string_view label) override {
    record("close", label);
    if (close_hides.count(label)) {
      visible.erase(std::string(label));
    } else {
      windows.erase(std::string(label));
    }
    return ok_status();
  }
  Status minimize(std::string_view label) override { return simple("minimize", label); }
  Status unminimize(std::string_view label) override { return simple("unminimize", label); }
  Status focus(std::string_view label) override { return simple("focus", label); }
  bool is_in_view(std::string_view label) const override { return visible.count(label) != 0; }
  Result<WindowState> window_state(std::string_view label) const override {
    if (!exists(label)) return no_window(label);
    auto it = states.find(label);
    WindowState state = it == states.end() ? WindowState{} : it->second;
    state.visible = is_in_view(label);
    return state;
  }
  Status set_size(std::string_view label, int width, int height) override {
    if (auto failed = failure("set_size", label)) return *failed;
    size = {width, height};
    return ok_status();
  }
  Status set_position(std::string_view label, double x, double y) override {
    if (static_cast<int>(moves.size()) == moves_before_failure) return Error{"move refused"};
    if (auto failed = failure("set_position", label)) return *failed;
    moves.emplace_back(x, y);
    return ok_status();
  }
  Status set_always_on_top(std::string_view label, bool value) override {
    if (auto failed = failure("set_always_on_top", label)) return *failed;
    on_top = value;
    return ok_status();
  }
  DisplaySupport display_support() const override { return support; }
  // Pins like an X11 display: the window is what shows, at the monitor's edge.
  Status pin_to_edge(std::string_view label, const EdgePin& pin) override {
    if (static_cast<int>(pins.size()) == moves_before_failure) return Error{"move refused"};
    if (auto failed = failure("pin_to_edge", label)) return *failed;
    pins.push_back(pin);
    size = {pin.shown, pin.height};
    moves.emplace_back(edge_pin_left(pin), pin.y);
    return ok_status();
  }
  Result<std::optional<Monitor>> current_monitor(std::string_view label) const override {
    if (failures.count("current_monitor")) return Error{failures.at("current_monitor")};
    if (!exists(label)) return no_window(label);
    if (auto it = on_monitor.find(label); it != on_monitor.end()) {
      return std::optional<Monitor>(it->second);
    }
    if (monitors.empty() || moves.empty()) return current;
    const auto [x, y] = moves.back();
    for (const Monitor& m : monitors) {
      if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) {
        return std::optional<Monitor>(m);
      }
    }
    return current;
  }
  Result<std::optional<Monitor>> primary_monitor() const override {
    if (failures.count("primary_monitor")) return Error{failures.at("primary_monitor")};
    return primary;
  }
  std::vector<Monitor> available_monitors() const override { return monitors; }
  long listen(std::string_view label, const std::string& event) override {
    if (!exists(label)) return 0;
    const long id = next_listener_id++;
    listeners[id] = {std::string(label), event};
    return id;
  }
  void unlisten(std::string_view label, long id) override {
    auto it = listeners.find(id);
    if (it != listeners.end() && it->second.first == label) listeners.erase(it);
  }
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    events.emplace_back(event, payload);
  }

 private:
  static Error no_window(std::string_view label) {
    return Error{"window '" + std::string(label) + "' not found"};
  }
  void record(const char* op, std::string_view label) {
    ops.push_back(std::string(op) + ":" + std::string(label));
  }
  // Records the operation, then looks for an injected error. An empty optional tells the caller to
  // carry on and apply its change; a value is the error to return unchanged.
  std::optional<Status> failure(const char* op, std::string_view label) {
    record(op, label);
    auto it = failures.find(op);
    if (it == failures.end()) return std::nullopt;
    return Status(Error{it->second});
  }
  // For operations whose whole effect here is the entry in ops; the visible set stays as it is.
  Status simple(const char* op, std::string_view label) {
    record(op, label);
    return ok_status();
  }
};

}  // namespace qualmor
