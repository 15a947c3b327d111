#include "indicator/placement.hpp"

#include <algorithm>
#include <cmath>

namespace qualmor {

IndicatorPlacement indicator_placement(const Monitor& monitor) {
  // The full monitor rectangle, not the work area: the tab sits on the very edge.
  const double s = monitor.scale_factor;
  const double right = monitor.x / s + monitor.width / s;
  return IndicatorPlacement{right - kIndicatorTab, right - kIndicatorWidth,
                            monitor.y / s + (monitor.height / s) * kIndicatorTop, right, monitor};
}

int indicator_visible_width(const IndicatorPlacement& placement, double x) {
  const long on_monitor = std::lround(placement.monitor_right - x);
  return static_cast<int>(std::clamp<long>(on_monitor, kIndicatorTab, kIndicatorWidth));
}

double ease_out(double t) {
  const double rest = 1.0 - t;
  return 1.0 - rest * rest * rest;
}

std::vector<double> slide_frames(double from, double to) {
  std::vector<double> frames;
  for (int i = 1; i <= kSlideFrames; ++i) {
    const double t = static_cast<double>(i) / kSlideFrames;
    // from + (to − from) can miss `to` by a rounding step; the slide must end on it.
    frames.push_back(i == kSlideFrames ? to : from + ease_out(t) * (to - from));
  }
  return frames;
}

}  // namespace qualmor
