#include "platform/window_settings.hpp"

#include <cmath>

namespace qualmor {

SizeHints apply_window_settings(GtkWindow* window, const WindowConfig& config) {
  SizeHints hints;
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  if (config.min_width && config.min_height) {
    hints.geometry.min_width = *config.min_width;
    hints.geometry.min_height = *config.min_height;
    hints.mask = GDK_HINT_MIN_SIZE;
  }
  if (!config.resizable) {
    // A fixed size through equal minimum and maximum hints: GTK sizes a window
    // marked not resizable by its page's content instead of the size given.
    hints.geometry.min_width = hints.geometry.max_width = config.width;
    hints.geometry.min_height = hints.geometry.max_height = config.height;
    hints.mask = static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
  }
  if (hints.mask) gtk_window_set_geometry_hints(window, nullptr, &hints.geometry, hints.mask);
  if (config.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  gtk_window_set_focus_on_map(window, config.focus);
  gtk_window_set_accept_focus(window, config.focusable);
  return hints;
}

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

void make_transparent(GtkWidget* window, WebKitWebView* view) {
  // Transparent pixels need an RGBA visual; without a compositing manager they
  // show black, which is the best X11 can do.
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
  gtk_widget_set_app_paintable(window, TRUE);
  const GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

}  // namespace qualmor
