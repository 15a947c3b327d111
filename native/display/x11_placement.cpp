#include "display/x11_placement.hpp"

namespace qualmor {
namespace {

constexpr const char* kCheckKey = "qualmor-placement-check";
// Long enough for a window manager to act on a request; the check waits for
// the requests of a slide to pause.
constexpr guint kSettleMs = 150;
constexpr int kRetries = 5;

struct PlacementCheck {
  GtkWindow* window = nullptr;
  GdkRectangle place{};
  guint timer = 0;
  int retries = 0;
  gulong on_map = 0;
};

void request(GtkWindow* window, const GdkRectangle& place) {
  gdk_window_move_resize(gtk_widget_get_window(GTK_WIDGET(window)), place.x, place.y, place.width,
                         place.height);
}

// Where the server has the window now, not what GTK last heard of it.
GdkRectangle actual_place(GdkWindow* surface) {
  GdkRectangle now{};
  gdk_window_get_geometry(surface, nullptr, nullptr, &now.width, &now.height);
  gdk_window_get_origin(surface, &now.x, &now.y);
  return now;
}

gboolean on_settled(gpointer data) {
  auto* check = static_cast<PlacementCheck*>(data);
  check->timer = 0;
  GtkWidget* widget = GTK_WIDGET(check->window);
  if (!gtk_widget_get_mapped(widget)) return G_SOURCE_REMOVE;
  const GdkRectangle now = actual_place(gtk_widget_get_window(widget));
  if (gdk_rectangle_equal(&now, &check->place) || check->retries >= kRetries) {
    return G_SOURCE_REMOVE;
  }
  ++check->retries;
  if (now.width != check->place.width || now.height != check->place.height) {
    // After a scale change mutter 48 can take the new size for the old one
    // and pass only the move to the X server, however often it is asked; it
    // reads the size anew when the window maps again.
    GdkWindow* surface = gtk_widget_get_window(widget);
    gdk_window_withdraw(surface);
    gdk_window_show_unraised(surface);
  }
  request(check->window, check->place);
  check->timer = g_timeout_add(kSettleMs, on_settled, check);
  return G_SOURCE_REMOVE;
}

PlacementCheck& check_of(GtkWindow* window) {
  auto* check = static_cast<PlacementCheck*>(g_object_get_data(G_OBJECT(window), kCheckKey));
  if (!check) {
    check = new PlacementCheck{window};
    g_object_set_data_full(G_OBJECT(window), kCheckKey, check, [](gpointer data) {
      auto* check = static_cast<PlacementCheck*>(data);
      if (check->timer) g_source_remove(check->timer);
      delete check;
    });
  }
  return *check;
}

gboolean on_mapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* check = static_cast<PlacementCheck*>(data);
  g_signal_handler_disconnect(widget, check->on_map);
  check->on_map = 0;
  place_exactly(check->window, check->place);
  return FALSE;
}

}  // namespace

void place_when_mapped(GtkWindow* window, const GdkRectangle& place) {
  PlacementCheck& check = check_of(window);
  check.place = place;
  if (!check.on_map)
    check.on_map = g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), &check);
}

void place_exactly(GtkWindow* window, const GdkRectangle& place) {
  request(window, place);
  PlacementCheck& check = check_of(window);
  check.place = place;
  check.retries = 0;
  if (check.timer) g_source_remove(check.timer);
  check.timer = g_timeout_add(kSettleMs, on_settled, &check);
}

}  // namespace qualmor
