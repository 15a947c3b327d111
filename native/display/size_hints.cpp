#include "display/size_hints.hpp"

#include <cmath>

namespace qualmor {

void resize_window(GtkWindow* window, SizeHints& hints, int width, int height) {
  GdkGeometry& geometry = hints.geometry;
  if (hints.mask & GDK_HINT_MAX_SIZE) {
    geometry.min_width = geometry.max_width = width;
    geometry.min_height = geometry.max_height = height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, hints.mask);
  }
  gtk_window_resize(window, width, height);
}

void move_window(GtkWindow* window, SizeHints& hints, double x, double y) {
  if (!gtk_widget_get_mapped(GTK_WIDGET(window))) {
    // Window managers (openbox among them) pull a window that is placed
    // partly off-screen back onto the screen when it maps, unless the
    // position is marked as the user's own choice.
    hints.mask = static_cast<GdkWindowHints>(hints.mask | GDK_HINT_USER_POS);
    gtk_window_set_geometry_hints(window, nullptr, &hints.geometry, hints.mask);
  }
  gtk_window_move(window, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

}  // namespace qualmor
