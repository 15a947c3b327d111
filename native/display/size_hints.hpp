#pragma once

#include <gtk/gtk.h>

namespace qualmor {

// The size hints a window was given, kept so that later changes (a new fixed
// size, the user-position flag) add to them instead of replacing them.
struct SizeHints {
  GdkGeometry geometry{};
  GdkWindowHints mask{};
};

// Resizes a window; a fixed-size window keeps its fixed size, now the new one.
void resize_window(GtkWindow* window, SizeHints& hints, int width, int height);

// Moves a window to a position in logical pixels, also one partly off-screen.
void move_window(GtkWindow* window, SizeHints& hints, double x, double y);

}  // namespace qualmor
