#include "shell/window_settings.hpp"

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
