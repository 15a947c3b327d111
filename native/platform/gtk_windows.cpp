/*
 * Creates the program's windows, each a GTK window around one web view, and carries out operations
 * on them by label. create registers an entry in windows_, connects the signals and loads the
 * page; the other operations look the entry up and return an error, null, false or nothing when it
 * is gone. Signal handlers receive the shell as their data and find the entry through the label
 * stored on the widget or view. An entry lives until the window's destroy signal reaches forget.
 * Host events go only to pages that listen for them, and a new document starts with no listeners.
 */
#include "platform/gtk_windows.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/gobject_ptr.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"
#include "platform/web_context.hpp"

namespace qualmor {
namespace {

constexpr int kMaxCrashReloads = 3;
// In microseconds, the unit of g_get_monotonic_time, which the crash times are taken from.
constexpr gint64 kCrashWindowUs = 60 * G_USEC_PER_SEC;

Error no_window(std::string_view label) {
  return Error{"window '" + std::string(label) + "' not found"};
}

// GDK gives monitor geometry in application pixels, and the record holds it multiplied by the
// scale. A monitor GDK reports as 1920x1080 at x 1920 with scale 2 is recorded as 3840x2160 at x
// 3840. A monitor without a model name gets an empty one.
Monitor monitor_record(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model ? model : "",
                 area.x * scale,
                 area.y * scale,
                 area.width * scale,
                 area.height * scale,
                 static_cast<double>(scale),
                 static_cast<bool>(gdk_monitor_is_primary(monitor))};
}

void make_transparent(GtkWidget* window, WebKitWebView* view) {
  // Transparent pixels need an RGBA visual; without a compositing manager they
  // show black, which is the best X11 can do.
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
  // Stops GTK from painting the theme's background behind the view, which would cover the
  // transparent pixels. The visual above only takes effect on a window that is not yet realized,
  // so this function runs before the window is first shown.
  gtk_widget_set_app_paintable(window, TRUE);
  const GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

void apply_window_settings(GtkWindow* window, const WindowConfig& config, GdkGeometry& hints,
                           GdkWindowHints& hint_mask) {
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  // A minimum applies only when both its width and height are given; one alone is ignored.
  if (config.min_width && config.min_height) {
    hints.min_width = *config.min_width;
    hints.min_height = *config.min_height;
    hint_mask = GDK_HINT_MIN_SIZE;
  }
  if (!config.resizable) {
    // A fixed size through equal minimum and maximum hints: GTK sizes a window
    // marked not resizable by its page's content instead of the size given.
    hints.min_width = hints.max_width = config.width;
    hints.min_height = hints.max_height = config.height;
    // Replaces the mask and the limits set above, so a fixed window ignores its configured
    // minimum. GDK_HINT_MAX_SIZE in the mask is also how set_size later recognises a window of
    // fixed size.
    hint_mask = static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
  }
  if (hint_mask) gtk_window_set_geometry_hints(window, nullptr, &hints, hint_mask);
  if (config.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  gtk_window_set_focus_on_map(window, config.focus);
  gtk_window_set_accept_focus(window, config.focusable);
}

}  // namespace

GtkWindowShell::GtkWindowShell(GtkApplication* app, ContextFactory make_context,
                               BridgeInvoke invoke)
    : app_(app), make_context_(std::move(make_context)), invoke_(std::move(invoke)) {}

GtkWindowShell::~GtkWindowShell() {
  // The windows are not destroyed here and may outlive the shell. Their handlers carry this object
  // as data, so they have to be disconnected or a later signal would call into freed memory.
  for (auto& [label, entry] : windows_) {
    g_signal_handlers_disconnect_by_data(entry.window, this);
    g_signal_handlers_disconnect_by_data(entry.view, this);
  }
}

GtkWindowShell::Entry* GtkWindowShell::find(std::string_view label) {
  auto it = windows_.find(label);
  // The pointer is good only until forget erases the entry, so it must not be used after a call
  // that may destroy the window.
  return it == windows_.end() ? nullptr : &it->second;
}

const GtkWindowShell::Entry* GtkWindowShell::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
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

std::vector<std::string> GtkWindowShell::labels() const {
  std::vector<std::string> out;
  // The labels are copied, so a caller can close windows while going through the list.
  for (const auto& [label, entry] : windows_) out.push_back(label);
  return out;
}

WebKitWebView* GtkWindowShell::create_web_view(const std::string& label) {
  // This reference is dropped when the function returns; the view holds its own through the
  // user-content-manager property and keeps the manager alive.
  GObjectPtr<WebKitUserContentManager> manager(create_bridge_content_manager(label, invoke_));
  // The pages share one web process: every view is related to the first one.
  // Once that view is gone, a view related to the group makes the shared web
  // process crash, so a window created after that gets a process of its own.
  WebKitWebView* related = root_view_;
  // Made with the first view and kept for later ones. A related view takes its context from the
  // view it is related to, so only the unrelated branch below passes it on.
  if (!context_) context_ = make_context_();
  gpointer object = related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                           "user-content-manager", manager.get(), nullptr)
                            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                           "user-content-manager", manager.get(), nullptr);
  auto* view = WEBKIT_WEB_VIEW(object);
  // A plain pointer without a reference: the view already holds the manager, and a reference back
  // would keep both alive forever.
  g_object_set_data(G_OBJECT(manager.get()), "qualmor-view", view);
  // create registers its entry only after this function returns, so windows_ is still empty for
  // the first window. Registering earlier would leave root_view_ unset and give each window a web
  // process of its own.
  if (!related && windows_.empty()) root_view_ = view;

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The pages draw no canvas: without WebGL and accelerated 2D canvas the web
  // process keeps no GL state for them.
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  return view;
}

Status GtkWindowShell::create(const WindowConfig& config) {
  // Entries are keyed by label, so a second window with the same one would overwrite the first
  // entry and leave its window out of reach.
  if (exists(config.label)) return Error{"window '" + config.label + "' already exists"};
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* gtk_window = GTK_WINDOW(widget);
  gtk_window_set_application(gtk_window, app_);
  GdkGeometry hints{};
  GdkWindowHints hint_mask{};
  apply_window_settings(gtk_window, config, hints, hint_mask);

  WebKitWebView* view = create_web_view(config.label);
  if (config.transparent) make_transparent(widget, view);
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
  // Showing a GTK window does not show its children, so the view is shown here once, while the
  // window itself may stay hidden.
  gtk_widget_show(GTK_WIDGET(view));

  // Registered before any signal is connected and before the page loads, because the handlers look
  // the entry up by its label.
  windows_[config.label] = Entry{gtk_window, view, {}, {}, hints, hint_mask, config.close_hides};
  // The object gets its own copy of the label, freed along with it, so handlers can read it
  // without relying on config, which may be gone by then.
  g_object_set_data_full(G_OBJECT(widget), "qualmor-label", g_strdup(config.label.c_str()), g_free);
  g_object_set_data_full(G_OBJECT(view), "qualmor-label", g_strdup(config.label.c_str()), g_free);
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_crash), this);
  g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer self) {
        // A new document has no listeners yet.
        if (event != WEBKIT_LOAD_COMMITTED) return;
        auto* shell = static_cast<GtkWindowShell*>(self);
        auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(v), "qualmor-label"));
        // The listener ids of the previous document go here. Otherwise events would still be
        // delivered on behalf of scripts that no longer run.
        if (Entry* e = shell->find(label)) e->listeners.clear();
      }),
      this);

  const std::string uri = std::string(kAppOrigin) + config.url;
  webkit_web_view_load_uri(view, uri.c_str());
  // The page loads even when the window starts hidden, so it need not begin loading only at the
  // first show.
  if (config.visible) gtk_widget_show(widget);
  return ok_status();
}

Status GtkWindowShell::show(std::string_view label) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  gtk_widget_show(GTK_WIDGET(e->window));
  return ok_status();
}

Status GtkWindowShell::hide(std::string_view label) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  gtk_widget_hide(GTK_WIDGET(e->window));
  return ok_status();
}

bool GtkWindowShell::is_in_view(std::string_view label) const {
  auto state = window_state(label);
  // GTK still counts a minimised window as visible, so both flags are needed. An unknown label is
  // simply not in view.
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
  state.title = title ? title : "";
  state.visible = gtk_widget_get_visible(widget);
  state.focused = gtk_window_is_active(window);
  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  state.maximized = gtk_window_is_maximized(window);
  state.minimized = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
  // Position and size are in application pixels, unlike the monitor records, which are already
  // multiplied by the scale. At scale 2 an x of 100 here matches 200 there; scale_factor is
  // reported for that conversion.
  gtk_window_get_position(window, &state.x, &state.y);
  gtk_window_get_size(window, &state.width, &state.height);
  state.scale_factor = gtk_widget_get_scale_factor(widget);
  return state;
}

Status GtkWindowShell::request_close(std::string_view label) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  // Goes through delete-event like a close from the window manager, so a
  // window that hides on close hides. gtk_window_close ignores a window
  // that was never shown, so that one takes the same rule directly.
  GtkWidget* widget = GTK_WIDGET(e->window);
  if (gtk_widget_get_realized(widget)) {
    // GTK sends the delete event later from its main loop, so the window usually still exists when
    // this returns.
    gtk_window_close(e->window);
  } else if (!on_delete(widget, nullptr, this)) {
    // Destroying the window runs on_destroy and erases the entry, so e must not be used after
    // this.
    gtk_widget_destroy(widget);
  }
  return ok_status();
}

Status GtkWindowShell::minimize(std::string_view label) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  gtk_window_iconify(e->window);
  return ok_status();
}

Status GtkWindowShell::unminimize(std::string_view label) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  gtk_window_deiconify(e->window);
  return ok_status();
}

Status GtkWindowShell::focus(std::string_view label) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  gtk_window_present_with_time(e->window, GDK_CURRENT_TIME);
  return ok_status();
}

Status GtkWindowShell::set_size(std::string_view label, int width, int height) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  // Only windows of fixed size have a maximum. Their limits move to the new size before the
  // resize, since GTK would otherwise hold the window to the old one. For other windows the hints
  // stay as they are.
  if (e->hint_mask & GDK_HINT_MAX_SIZE) {
    e->hints.min_width = e->hints.max_width = width;
    e->hints.min_height = e->hints.max_height = height;
    gtk_window_set_geometry_hints(e->window, nullptr, &e->hints, e->hint_mask);
  }
  gtk_window_resize(e->window, width, height);
  return ok_status();
}

Status GtkWindowShell::set_position(std::string_view label, double x, double y) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  if (!gtk_widget_get_mapped(GTK_WIDGET(e->window))) {
    // Window managers (openbox among them) pull a window that is placed partly
    // off-screen back onto the screen when it maps, unless the position is
    // marked as the user's own choice.
    e->hint_mask = static_cast<GdkWindowHints>(e->hint_mask | GDK_HINT_USER_POS);
    // The flag stays in the entry's mask, so a later set_size on a fixed window passes it on again
    // instead of dropping it.
    gtk_window_set_geometry_hints(e->window, nullptr, &e->hints, e->hint_mask);
  }
  // Rounds to the nearest pixel, halves away from zero: 99.5 becomes 100 and -0.5 becomes -1,
  // where a plain cast would give 99 and 0.
  gtk_window_move(e->window, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  return ok_status();
}

Status GtkWindowShell::set_always_on_top(std::string_view label, bool on_top) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  gtk_window_set_keep_above(e->window, on_top);
  return ok_status();
}

// True under XWayland as well, since GTK then also talks to an X11 display. On a Wayland display a
// client cannot position its own windows, and without a display the answer is false.
bool GtkWindowShell::places_windows() const {
  // By type name: gdkx.h would bring Xlib's macros (Status among them) here.
  GdkDisplay* display = gdk_display_get_default();
  return display && g_strcmp0(G_OBJECT_TYPE_NAME(display), "GdkX11Display") == 0;
}

Status GtkWindowShell::set_visible_area(std::string_view label, int width, int height) {
  Entry* e = find(label);
  if (!e) return no_window(label);
  // Both the drawn and the pointer-taking part: X clips what lies outside.
  const cairo_rectangle_int_t area{0, 0, std::max(width, 0), std::max(height, 0)};
  cairo_region_t* region = cairo_region_create_rectangle(&area);
  gtk_widget_shape_combine_region(GTK_WIDGET(e->window), region);
  gtk_widget_input_shape_combine_region(GTK_WIDGET(e->window), region);
  cairo_region_destroy(region);
  return ok_status();
}

Result<std::optional<Monitor>> GtkWindowShell::current_monitor(std::string_view label) const {
  const Entry* e = find(label);
  if (!e) return no_window(label);
  // A window that was never shown has no place on any monitor yet.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(e->window));
  if (!gdk_window) return std::optional<Monitor>();
  int x = 0, y = 0;
  gtk_window_get_position(e->window, &x, &y);
  // GDK falls back to a nearby monitor when the point lies on none, so a window whose corner is
  // off-screen still gets one.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_window_get_display(gdk_window), x, y);
  return monitor ? std::optional(monitor_record(monitor)) : std::nullopt;
}

Result<std::optional<Monitor>> GtkWindowShell::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // A display may have no primary monitor, as under Wayland; the result is then empty and not an
  // error.
  return monitor ? std::optional(monitor_record(monitor)) : std::nullopt;
}

std::vector<Monitor> GtkWindowShell::available_monitors() const {
  std::vector<Monitor> all;
  GdkDisplay* display = gdk_display_get_default();
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i)
    all.push_back(monitor_record(gdk_display_get_monitor(display, i)));
  return all;
}

void GtkWindowShell::emit(const std::string& event, const Json& payload) {
  if (!is_valid_event_name(event)) return;
  // Built once and sent to every listening page. A page with several listeners for the event still
  // gets a single message.
  const Json message = {{"event", event}, {"payload", payload}};
  for (auto& [label, entry] : windows_) {
    const bool listening = std::any_of(entry.listeners.begin(), entry.listeners.end(),
                                       [&](const auto& l) { return l.second == event; });
    if (listening) deliver_host_event(entry.view, message);
  }
}

long GtkWindowShell::listen(std::string_view label, const std::string& event) {
  Entry* e = find(label);
  // Zero tells the caller that no such window exists. Ids come from one counter shared by all
  // windows, so two windows do not get the same id.
  if (!e) return 0;
  const long id = next_listener_id_++;
  e->listeners[id] = event;
  return id;
}

void GtkWindowShell::unlisten(std::string_view label, long id) {
  if (Entry* e = find(label)) e->listeners.erase(id);
}

void GtkWindowShell::forget(GtkWindow* window) {
  // Searches by window pointer because on_destroy is given only the widget. root_view_ is cleared
  // along with its window, so that create_web_view does not relate a new view to a destroyed one.
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second.window == window) {
      if (it->second.view == root_view_) root_view_ = nullptr;
      windows_.erase(it);
      return;
    }
  }
}

gboolean GtkWindowShell::on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "qualmor-label"));
  const Entry* e = label ? static_cast<GtkWindowShell*>(self)->find(label) : nullptr;
  if (e && e->close_hides) {
    gtk_widget_hide(widget);
    // TRUE stops GTK from going on to destroy the window. With FALSE it does so, and on_destroy
    // then drops the entry. The event is not used, which is why request_close can pass null.
    return TRUE;
  }
  return FALSE;
}

void GtkWindowShell::on_destroy(GtkWidget* widget, gpointer self) {
  static_cast<GtkWindowShell*>(self)->forget(GTK_WINDOW(widget));
}

gboolean GtkWindowShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves responses to WebKit's own handling; only navigations and requests for new windows
  // are decided below.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_uri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The windows never leave the program's pages: a link the user followed to
  // the web, mail or phone goes to the system's opener instead.
  if (uri && is_openable_url(uri) && webkit_navigation_action_is_user_gesture(action)) {
    (void)open_external_url(uri);
  }
  // Whatever was not accepted above is dropped, new windows included, even for one of the
  // program's own pages. A script that navigates without a user gesture therefore opens nothing
  // outside either.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkWindowShell::on_crash(WebKitWebView* view, WebKitWebProcessTerminationReason,
                              gpointer self) {
  auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), "qualmor-label"));
  if (label) static_cast<GtkWindowShell*>(self)->on_web_process_terminated(label);
}

void GtkWindowShell::on_web_process_terminated(const std::string& label) {
  Entry* e = find(label);
  if (!e) return;
  // Reload so the window is not left blank, but give up on a page that keeps
  // crashing its web process.
  const gint64 now = g_get_monotonic_time();
  // Forgets reloads older than the window. After crashes at 0, 10 and 20 seconds, a fourth at 30
  // still finds three times and gives up. Had it come at 65, the first would have expired, leaving
  // two, and the page would be reloaded.
  std::erase_if(e->crash_reloads, [&](gint64 t) { return now - t > kCrashWindowUs; });
  if (static_cast<int>(e->crash_reloads.size()) >= kMaxCrashReloads) {
    log_line("web process of '" + label + "' keeps ending — not reloading again");
    return;
  }
  e->crash_reloads.push_back(now);
  log_line("web process of '" + label + "' ended — reloading");
  webkit_web_view_reload(e->view);
}

}  // namespace qualmor
