/*
 * Keeps the table of windows by label, from create to the destroy signal. A closed window first
 * passes on_delete, which hides it, minimises it or lets it go; on_destroy then calls forget,
 * which removes the entry. root_view_ remembers the view whose web process later views share, and
 * new_page_view and forget keep it current together. Event listeners belong to a page's document,
 * so they are cleared when a new one is committed as well as when the window goes.
 */
#include "shell/gtk_window_shell.hpp"

#include <utility>

#include "core/gobject_ptr.hpp"
#include "core/host_errors.hpp"
#include "shell/crash_reload.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/web_context.hpp"
#include "shell/web_view.hpp"

namespace qualmor {
namespace {

// Null when the object carries no label. The text is the object's own copy, so it does not depend
// on the table entry.
const char* label_of(gpointer object) {
  return static_cast<const char*>(g_object_get_data(G_OBJECT(object), "qualmor-label"));
}

}  // namespace

GtkWindowShell::GtkWindowShell(GtkApplication* app, ContextFactory make_context,
                               BridgeInvoke invoke)
    : app_(app), make_context_(std::move(make_context)), invoke_(std::move(invoke)) {}

// The handlers carry a pointer to this shell and the windows may outlive it: without the
// disconnect, a later destroy signal would call forget on a dead object.
GtkWindowShell::~GtkWindowShell() {
  for (auto& [label, entry] : windows_) {
    g_signal_handlers_disconnect_by_data(entry.window, this);
    g_signal_handlers_disconnect_by_data(entry.view, this);
  }
}

// Null for an unknown label. The pointer leads into the table, so do not use it after anything
// that may destroy the window.
GtkWindowShell::Entry* GtkWindowShell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

const GtkWindowShell::Entry* GtkWindowShell::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

// Opened on first use, also from const methods, and reused from then on.
DisplaySystem& GtkWindowShell::display() const {
  if (!display_) display_ = open_display_system();
  return *display_;
}

bool GtkWindowShell::exists(std::string_view label) const {
  return find(label) != nullptr;
}

GtkWindow* GtkWindowShell::window(std::string_view label) const {
  const Entry* e = find(label);
  return e ? e->window : nullptr;
}

WebKitWebView* GtkWindowShell::web_view(std::string_view label) const {
  const Entry* e = find(label);
  return e ? e->view : nullptr;
}

// Must run before the new window enters windows_, since the empty table is what marks the first
// view.
WebKitWebView* GtkWindowShell::new_page_view(const std::string& label) {
  GObjectPtr<WebKitUserContentManager> manager(create_bridge_content_manager(label, invoke_));
  // The pages share one web process: every view is related to the first one.
  // Once that view is gone, a view related to the group makes the shared web
  // process crash, so a window created after that gets a process of its own.
  WebKitWebView* related = root_view_;
  if (!context_) context_ = make_context_();
  WebKitWebView* view = create_web_view(context_, related, manager.get());
  // A plain pointer without a reference: the view already holds the manager, and a reference back
  // would keep both alive for good.
  g_object_set_data(G_OBJECT(manager.get()), "qualmor-view", view);
  // Say A, B and C are opened in turn. A becomes the root and B joins its process. If A closes
  // before C is made, root_view_ is null but B is still in the table, so C gets its own process
  // and does not become the root. Only once the table is empty can a new view take that place.
  if (!related && windows_.empty()) root_view_ = view;
  g_object_set_data_full(G_OBJECT(view), "qualmor-label", g_strdup(label.c_str()), g_free);
  keep_to_app_pages(view);
  reload_on_crash(view, label);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  return view;
}

Status GtkWindowShell::create(const WindowConfig& table_entry) {
  if (exists(table_entry.label)) {
    return Error{"window '" + table_entry.label + "' already exists", host_error::kWindowFailed};
  }
  const WindowConfig config = fit_to_desktop(table_entry);
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* gtk_window = GTK_WINDOW(widget);
  gtk_window_set_application(gtk_window, app_);
  const SizeHints hints = apply_window_settings(gtk_window, config);
  display().prepare(gtk_window, config);

  WebKitWebView* view = new_page_view(config.label);
  if (config.transparent) make_transparent(widget, view);
  // The container takes over the floating view, so the view goes with its window.
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
  // Showing the window does not show its children, so the view is shown here even if the window
  // stays hidden for now.
  gtk_widget_show(GTK_WIDGET(view));

  // Entered before the signals are connected and the page loads, so that handlers find the window
  // by its label.
  windows_[config.label] = Entry{gtk_window, view, hints, config.close_hides, config.edge_panel};
  g_object_set_data_full(G_OBJECT(widget), "qualmor-label", g_strdup(config.label.c_str()), g_free);
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), this);

  const std::string uri = std::string(kAppOrigin) + config.url;
  webkit_web_view_load_uri(view, uri.c_str());
  if (config.visible) gtk_widget_show(widget);
  return ok_status();
}

void GtkWindowShell::emit(const std::string& event, const Json& payload) {
  if (!is_valid_event_name(event)) return;
  const Json message = {{"event", event}, {"payload", payload}};
  for (auto& [label, entry] : windows_) {
    if (listeners_.listening(label, event)) deliver_host_event(entry.view, message);
  }
}

// Returns 0 for an unknown label, and no listener is added.
long GtkWindowShell::listen(std::string_view label, const std::string& event) {
  return exists(label) ? listeners_.add(label, event) : 0;
}

void GtkWindowShell::unlisten(std::string_view label, long id) {
  listeners_.remove(label, id);
}

void GtkWindowShell::forget(GtkWindow* window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second.window == window) {
      // The root and the listeners are dealt with before the erase, which invalidates the iterator
      // and the label it holds.
      if (it->second.view == root_view_) root_view_ = nullptr;
      listeners_.clear(it->first);
      windows_.erase(it);
      return;
    }
  }
}

// FALSE lets GTK destroy the window, TRUE keeps it.
gboolean GtkWindowShell::on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
  const char* label = label_of(widget);
  auto* shell = static_cast<GtkWindowShell*>(self);
  Entry* e = label ? shell->find(label) : nullptr;
  if (!e) return FALSE;
  // The flag is read and cleared in one step, so it covers one close only. With close_hides false,
  // an edge panel the user closes is hidden, while one closed through request_close is destroyed.
  const bool panel_put_away = e->edge_panel && !std::exchange(e->close_requested, false);
  if (!panel_put_away && !e->close_hides) return FALSE;
  // Asked only when the window would be put away, not when it would be destroyed. If the guard
  // returns true, the window stays as it is.
  if (shell->close_guard_ && shell->close_guard_(label)) return TRUE;
  if (shell->close_minimizes_ && !panel_put_away) {
    shell->display().minimize(GTK_WINDOW(widget));
  } else {
    gtk_widget_hide(widget);
  }
  return TRUE;
}

void GtkWindowShell::on_destroy(GtkWidget* widget, gpointer self) {
  static_cast<GtkWindowShell*>(self)->forget(GTK_WINDOW(widget));
}

// Waits for the commit because a load that fails earlier leaves the old page in place, with its
// listeners still in use.
void GtkWindowShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  // A new document has no listeners yet.
  if (event == WEBKIT_LOAD_COMMITTED)
    static_cast<GtkWindowShell*>(self)->listeners_.clear(label_of(view));
}

}  // namespace qualmor
