#pragma once

#include <chrono>
#include <vector>

#include "core/window_facility.hpp"
#include "core/windows.hpp"

namespace qualmor {

// The connected indicator (its size in core/windows.hpp): a panel at the
// right edge of its monitor of which only the tab shows while collapsed. The
// display system decides how: a window as wide as what shows, or a wider
// surface of which the rest lies past the edge.
inline constexpr double kIndicatorTop = 0.35;  // of the monitor's height
inline constexpr int kSlideFrames = 12;
inline constexpr std::chrono::milliseconds kSlideFramePause{16};

// Where the indicator goes on a monitor, in logical pixels.
struct IndicatorPlacement {
  double collapsed_x = 0;
  double expanded_x = 0;
  double y = 0;
  double monitor_right = 0;
  Monitor monitor;
};

IndicatorPlacement indicator_placement(const Monitor& monitor);

// How much of the indicator, from its left edge, lies on its monitor when
// its left edge is at `x`: only that part shows and takes the pointer.
int indicator_visible_width(const IndicatorPlacement& placement, double x);

// Cubic ease-out: fast start, gentle landing.
double ease_out(double t);

// The x of each slide frame from `from` to `to`; the last one is `to` exactly.
std::vector<double> slide_frames(double from, double to);

}  // namespace qualmor
