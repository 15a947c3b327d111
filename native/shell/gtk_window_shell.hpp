#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/window_facility.hpp"
#include "display/system.hpp"
#include "shell/bridge.hpp"
#include "shell/event_listeners.hpp"
#include "shell/window_settings.hpp"

namespace qualmor {

// The program's windows, each a GTK window holding one web view of the shared
// web context, registered by label, and the window operations on them.
class GtkWindowShell : public WindowFacility {
 public:
  // The web context is made on the first window, once GTK is initialised.
  using ContextFactory = std::function<WebKitWebContext*()>;
  GtkWindowShell(GtkApplication* app, ContextFactory make_context, BridgeInvoke invoke);
  ~GtkWindowShell() override;

  bool exists(std::string_view label) const override;
  Status create(const WindowConfig& config) override;
  Status show(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status request_close(std::string_view label) override;
  Status minimize(std::string_view label) override;
  Status unminimize(std::string_view label) override;
  Status focus(std::string_view label) override;
  bool is_in_view(std::string_view label) const override;
  Result<WindowState> window_state(std::string_view label) const override;
  Status set_size(std::string_view label, int width, int height) override;
  Status set_position(std::string_view label, double x, double y) override;
  Status set_always_on_top(std::string_view label, bool on_top) override;
  DisplaySupport display_support() const override;
  Status pin_to_edge(std::string_view label, const EdgePin& pin) override;
  Result<std::optional<Monitor>> current_monitor(std::string_view label) const override;
  Result<std::optional<Monitor>> primary_monitor() const override;
  std::vector<Monitor> available_monitors() const override;
  long listen(std::string_view label, const std::string& event) override;
  void unlisten(std::string_view label, long id) override;
  void emit(const std::string& event, const Json& payload) override;

  // While set, closing a window that hides on close minimises it instead:
  // where no tray shows the icon, a hidden window is out of the user's reach.
  void set_close_minimizes(bool minimizes) { close_minimizes_ = minimizes; }

  GtkWindow* window(std::string_view label) const;
  WebKitWebView* web_view(std::string_view label) const;

  // Asked whenever a close that the program did not ask for is about to put
  // a window away, before it goes; true refuses the close and keeps the window
  // as it is. A window that hides on close is hidden (or minimised, above).
  // An edge panel is closed only when the program asks: closed by the desktop
  // (a compositor closes a layer surface whose output went away), it is
  // hidden instead and kept.
  using CloseGuard = std::function<bool(std::string_view label)>;
  void set_close_guard(CloseGuard guard) { close_guard_ = std::move(guard); }

 private:
  struct Entry {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    SizeHints hints;
    bool close_hides = false;
    bool edge_panel = false;
    bool close_requested = false;  // by the program, for an edge panel
  };

  static Error no_window(std::string_view label);
  Entry* find(std::string_view label);
  const Entry* find(std::string_view label) const;
  // Runs `operation` on the window, or fails with "window '{}' not found".
  template <typename F>
  Status on_window(std::string_view label, F&& operation);
  WebKitWebView* new_page_view(const std::string& label);
  void forget(GtkWindow* window);
  // The display GTK opened, known once the first window is made.
  DisplaySystem& display() const;

  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  GtkApplication* app_;
  ContextFactory make_context_;
  WebKitWebContext* context_ = nullptr;
  BridgeInvoke invoke_;
  std::map<std::string, Entry, std::less<>> windows_;
  WebKitWebView* root_view_ = nullptr;  // the view every start-up page is related to
  EventListeners listeners_;
  CloseGuard close_guard_;
  mutable std::unique_ptr<DisplaySystem> display_;
  bool close_minimizes_ = false;
};

}  // namespace qualmor
