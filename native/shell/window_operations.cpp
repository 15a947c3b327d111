/*
 * Carries out the commands on a window that is named by its label. Most go through on_window,
 * which turns an unknown label into an error; those with a result of their own do the same lookup
 * themselves. Work that differs between display systems goes to display(), the rest straight to
 * GTK. State is read from GTK on each call and not kept here, so an ok status says that the window
 * was found and asked, not that the window manager has complied.
 */
#include "shell/gtk_window_shell.hpp"

#include <utility>

#include "core/host_errors.hpp"
#include "display/activation.hpp"
#include "display/monitors.hpp"

namespace qualmor {

Error GtkWindowShell::no_window(std::string_view label) {
  return Error{"window '" + std::string(label) + "' not found", host_error::kWindowNotFound};
}

// The operation's own outcome is not reported. It gets the registry's entry itself, not a copy, so
// it may change it. Nothing may touch the entry after the operation has run: request_close can
// destroy the window, which erases the entry.
template <typename F>
Status GtkWindowShell::on_window(std::string_view label, F&& operation) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  std::forward<F>(operation)(*e);
  return ok_status();
}

Status GtkWindowShell::show(std::string_view label) {
  return on_window(label, [this](Entry& e) {
    // The edge panel has a place of its own at its monitor's edge.
    if (!e.edge_panel) display().keep_in_view(e.window, e.hints);
    gtk_widget_show(GTK_WIDGET(e.window));
  });
}

Status GtkWindowShell::hide(std::string_view label) {
  return on_window(label, [](Entry& e) { gtk_widget_hide(GTK_WIDGET(e.window)); });
}

// An unknown label counts as not in view. A window covered by others still counts as in view,
// since only the visible and minimised flags are looked at.
bool GtkWindowShell::is_in_view(std::string_view label) const {
  auto state = window_state(label);
  return state && state->visible && !state->minimized;
}

Result<WindowState> GtkWindowShell::window_state(std::string_view label) const {
  const Entry* e = find(label);
  if (!e) return no_window(label);
  GtkWindow* window = e->window;
  GtkWidget* widget = GTK_WIDGET(window);
  // A window that was never shown has no surface and cannot be minimised.
  GdkWindow* surface = gtk_widget_get_window(widget);
  const char* title = gtk_window_get_title(window);
  WindowState state;
  // GTK returns null for a window without a title, and a std::string must not be built from null.
  state.title = title ? title : "";
  state.visible = gtk_widget_get_visible(widget);
  state.focused = gtk_window_is_active(window);
  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  state.maximized = gtk_window_is_maximized(window);
  // GTK 3 has no query for this on the window itself, unlike for maximised, so the flag comes from
  // the GDK surface.
  state.minimized = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
  gtk_window_get_position(window, &state.x, &state.y);
  gtk_window_get_size(window, &state.width, &state.height);
  state.scale_factor = gtk_widget_get_scale_factor(widget);
  return state;
}

Status GtkWindowShell::request_close(std::string_view label) {
  // Goes through delete-event like a close from the window manager, so a
  // window that hides on close hides. gtk_window_close ignores a window
  // that was never shown, so that one takes the same rule directly.
  return on_window(label, [this](Entry& e) {
    GtkWidget* widget = GTK_WIDGET(e.window);
    // Set before the close starts, because on_delete reads it to tell a close the program asked
    // for from the user putting the edge panel away. Without it, a panel would just be hidden even
    // when its entry does not say that closing hides.
    e.close_requested = true;
    if (gtk_widget_get_realized(widget)) {
      gtk_window_close(e.window);
    } else if (!on_delete(widget, nullptr, this)) {
      // No event is under way here whose default handling would destroy the window, so a FALSE
      // from on_delete is acted on by hand. The entry is gone afterwards.
      gtk_widget_destroy(widget);
    }
  });
}

Status GtkWindowShell::minimize(std::string_view label) {
  return on_window(label, [this](Entry& e) { display().minimize(e.window); });
}

Status GtkWindowShell::unminimize(std::string_view label) {
  return on_window(label, [](Entry& e) { gtk_window_deiconify(e.window); });
}

Status GtkWindowShell::focus(std::string_view label) {
  return on_window(label,
                   [this](Entry& e) { display().present(e.window, take_user_activation()); });
}

Status GtkWindowShell::set_size(std::string_view label, int width, int height) {
  return on_window(label,
                   [width, height](Entry& e) { resize_window(e.window, e.hints, width, height); });
}

Status GtkWindowShell::set_position(std::string_view label, double x, double y) {
  return on_window(label, [x, y](Entry& e) { move_window(e.window, e.hints, x, y); });
}

Status GtkWindowShell::set_always_on_top(std::string_view label, bool on_top) {
  return on_window(label, [on_top](Entry& e) { gtk_window_set_keep_above(e.window, on_top); });
}

DisplaySupport GtkWindowShell::display_support() const {
  return display().support();
}

// Looks the window up itself because on_window would replace the display system's status with ok.
Status GtkWindowShell::pin_to_edge(std::string_view label, const EdgePin& pin) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  return display().pin_to_edge(e->window, e->hints, pin);
}

Result<std::optional<Monitor>> GtkWindowShell::current_monitor(std::string_view label) const {
  const Entry* e = find(label);
  if (!e) return no_window(label);
  return display().monitor_of(e->window);
}

Result<std::optional<Monitor>> GtkWindowShell::primary_monitor() const {
  if (GdkDisplay* display = gdk_display_get_default();
      display && gdk_display_get_primary_monitor(display)) {
    return display_primary_monitor();
  }
  // Wayland names no primary monitor: the one the user has the program on
  // (main, as a rule) stands in, before the display's first.
  for (const auto& [label, e] : windows_) {
    // The first window with a known monitor decides.
    if (auto monitor = display().monitor_of(e.window)) return monitor;
  }
  // Reached when no window has a known monitor, for example before the first window exists.
  return display_primary_monitor();
}

std::vector<Monitor> GtkWindowShell::available_monitors() const {
  return display_monitors();
}

}  // namespace qualmor
