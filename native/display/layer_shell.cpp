#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>

#include <cmath>

#include "display/monitors.hpp"
#include "display/wayland.hpp"

namespace qualmor {
namespace {

// Wayland with the layer shell (sway, KWin, Hyprland, labwc, river): an edge
// panel is a surface on the overlay layer, anchored to its monitor's right
// edge, above fullscreen windows and on every workspace, without keyboard
// focus. It keeps its full size and slides by its margin; only what shows
// of it takes the pointer.
//
// The surface reaches one indicator's width further left than the page, which
// is drawn right of a transparent strip: wherever the indicator slides to on
// its monitor, the place it left lies inside the surface and is painted anew.
// sway 1.7 repaints a layer surface's old place only on an output at the
// origin of the layout; elsewhere a panel sliding shut left its picture
// behind.
//
// What slides past the monitor's edge is left unpainted: sway 1.10 does not
// cut a layer surface at its output, and showed the panel's folded part on
// the neighbouring monitor, which it then also counted the surface as on.
class LayerShellDisplay final : public WaylandDisplay {
 public:
  DisplaySupport support() const override { return DisplaySupport{true, false}; }

  void prepare(GtkWindow* window, const WindowConfig& config) override {
    WaylandDisplay::prepare(window, config);
    if (!config.edge_panel) return;
    gtk_layer_init_for_window(window);
    gtk_layer_set_namespace(window, "qualmor-host");
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_RIGHT, TRUE);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    // The monitor's full rectangle: panels that reserve space do not push it.
    gtk_layer_set_exclusive_zone(window, -1);
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    // KWin activates a layer surface that is clicked, whatever its keyboard
    // mode, and its keyboard follows the active window. (As a dock it would
    // not, but docks stay below fullscreen windows there.) The panel gives
    // the keyboard back at once: mapped anew it is a new window to KWin,
    // which hands the activation back to the window that had it.
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
    g_signal_connect_after(window, "draw", G_CALLBACK(clear_folded_part), nullptr);
  }

  Status pin_to_edge(GtkWindow* window, SizeHints&, const EdgePin& pin) override {
    // A monitor that has gone leaves the choice to the compositor: the
    // surface must not keep naming an output that no longer exists.
    gtk_layer_set_monitor(window, display_gdk_monitor(pin.monitor));
    // A layer surface is as large as its window asks to be, and a web view
    // asks for nothing: without a size request the surface would be empty.
    const int strip = pin.width;
    if (GtkWidget* page = gtk_bin_get_child(GTK_BIN(window))) {
      gtk_widget_set_margin_start(page, strip);
    }
    gtk_widget_set_size_request(GTK_WIDGET(window), strip + pin.width, pin.height);
    const double s = pin.monitor.scale_factor;
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP,
                         static_cast<int>(std::lround(pin.y - pin.monitor.y / s)));
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_RIGHT, pin.shown - pin.width);
    set_input_area(GTK_WIDGET(window), strip, pin.shown, pin.height);
    g_object_set_data(G_OBJECT(window), kShownRight, GINT_TO_POINTER(strip + pin.shown));
    gtk_widget_queue_draw(GTK_WIDGET(window));
    return ok_status();
  }

  std::optional<Monitor> monitor_of(GtkWindow* window) const override {
    // A layer surface stays on the output it was given, whichever others
    // the compositor says it reaches.
    if (gtk_widget_get_mapped(GTK_WIDGET(window)) && gtk_layer_is_layer_window(window)) {
      if (GdkMonitor* given = still_there(gtk_widget_get_display(GTK_WIDGET(window)),
                                          gtk_layer_get_monitor(window))) {
        return display_monitor_of(given);
      }
    }
    return WaylandDisplay::monitor_of(window);
  }

 private:
  static constexpr char kShownRight[] = "qualmor-shown-right";

  // The monitor, if the display still has it: one unplugged may be gone,
  // and is only compared, never asked.
  static GdkMonitor* still_there(GdkDisplay* display, GdkMonitor* monitor) {
    if (!monitor) return nullptr;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      if (gdk_display_get_monitor(display, i) == monitor) return monitor;
    }
    return nullptr;
  }

  static gboolean clear_folded_part(GtkWidget* widget, cairo_t* cr, gpointer) {
    gpointer right = g_object_get_data(G_OBJECT(widget), kShownRight);
    if (!right) return FALSE;
    const int x = GPOINTER_TO_INT(right);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, x, 0, gtk_widget_get_allocated_width(widget) - x,
                    gtk_widget_get_allocated_height(widget));
    cairo_fill(cr);
    cairo_restore(cr);
    return FALSE;
  }

  static gboolean on_focus_in(GtkWidget* widget, GdkEventFocus*, gpointer) {
    // Not from inside the focus event: GTK is still handling it.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, remap, g_object_ref(widget), g_object_unref);
    return FALSE;
  }

  static gboolean remap(gpointer data) {
    GtkWidget* widget = GTK_WIDGET(data);
    if (gtk_widget_get_visible(widget)) {
      gtk_widget_hide(widget);
      gtk_widget_show(widget);
    }
    return G_SOURCE_REMOVE;
  }

  static void set_input_area(GtkWidget* widget, int x, int width, int height) {
    const cairo_rectangle_int_t area{x, 0, width, height};
    cairo_region_t* region = cairo_region_create_rectangle(&area);
    gtk_widget_input_shape_combine_region(widget, region);
    cairo_region_destroy(region);
  }
};

}  // namespace

const DisplayModule kLayerShellDisplay{
    "wayland-layer-shell",
    [](GdkDisplay* display) { return GDK_IS_WAYLAND_DISPLAY(display) && gtk_layer_is_supported(); },
    [](GdkDisplay*) -> std::unique_ptr<DisplaySystem> {
      return std::make_unique<LayerShellDisplay>();
    },
    wayland_output_name, watch_wayland_connection};

}  // namespace qualmor
