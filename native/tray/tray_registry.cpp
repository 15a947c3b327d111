#include "tray/tray_registry.hpp"

#include <dlfcn.h>
#include <glib/gstdio.h>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "core/main_thread.hpp"
#include "display/activation.hpp"

namespace qualmor {
namespace {

// libayatana-appindicator-glib (GMenu and GAction) is not among them: it
// exports the menu only as a GMenuModel (org.gtk.Menus), which the panels
// that read the item's menu over dbusmenu (Plasma, GNOME's AppIndicator
// extension, waybar) do not show.
constexpr const char* kLibraries[] = {"libayatana-appindicator3.so.1", "libappindicator3.so.1"};
constexpr const char* kCategoryApplicationStatus = "ApplicationStatus";
constexpr int kStatusActive = 1;
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPathPrefix = "/org/ayatana/NotificationItem/";

}  // namespace

// The few AppIndicator entry points the tray uses, resolved from the library.
struct AppIndicatorApi {
  void* library = nullptr;
  GType (*get_type)() = nullptr;
  void (*set_status)(gpointer, int) = nullptr;
  void (*set_menu)(gpointer, GtkMenu*) = nullptr;
  void (*set_title)(gpointer, const char*) = nullptr;
  void (*set_icon_full)(gpointer, const char*, const char*) = nullptr;
};

namespace {

template <typename F>
bool resolve(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

Result<std::unique_ptr<AppIndicatorApi>> load_app_indicator() {
  std::string reason;
  for (const char* name : kLibraries) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      reason = dlerror();
      continue;
    }
    auto api = std::make_unique<AppIndicatorApi>();
    api->library = library;
    if (resolve(library, "app_indicator_get_type", api->get_type) &&
        resolve(library, "app_indicator_set_status", api->set_status) &&
        resolve(library, "app_indicator_set_menu", api->set_menu) &&
        resolve(library, "app_indicator_set_title", api->set_title) &&
        resolve(library, "app_indicator_set_icon_full", api->set_icon_full)) {
      return api;
    }
    reason = std::string(name) + " lacks the AppIndicator functions";
    dlclose(library);
  }
  return Error{reason};
}

Status save_png(GdkPixbuf* image, const std::string& file) {
  GError* error = nullptr;
  if (!gdk_pixbuf_save(image, file.c_str(), "png", &error, nullptr)) {
    std::string text = error->message;
    g_clear_error(&error);
    return Error{text};
  }
  return ok_status();
}

// The icon images go to the indicator as files in a theme directory of our
// own: StatusNotifierItem hosts look icons up by name.
Result<std::string> write_icon_theme(const TrayIconSetup& setup) {
  const std::string dir = std::string(g_get_user_runtime_dir()) + "/qualmor-host/tray";
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    return Error{"cannot create " + dir + ": " + g_strerror(errno)};
  }
  if (auto saved = save_png(setup.image, dir + "/" + setup.id + ".png"); !saved) {
    return Error{saved.error()};
  }
  for (const auto& [name, image] : setup.other_images) {
    if (auto saved = save_png(image, dir + "/" + name + ".png"); !saved)
      return Error{saved.error()};
  }
  return dir;
}

}  // namespace

namespace {

using IconHandler = std::function<void(const TrayIconEvent&)>;

// What the D-Bus filter needs of an icon. GDBus runs filters on its worker
// thread and may still run one after it was removed, so the filter owns this
// (GDBus frees it once no filter call can come) and reaches the icon's
// handler only through a lease taken on the main thread.
struct ActivationFilter {
  std::string item_path;
  std::weak_ptr<IconHandler> handler;
};

// The item methods AppIndicator leaves unimplemented, as icon events: hosts
// fall back to opening the menu on a left click when Activate fails, so
// answering it keeps the menu on the context click and gives the left click
// to the program; hosts that cannot show menus (swaybar) call ContextMenu on
// a right click instead.
std::optional<TrayIconEvent> item_event(const char* member) {
  using Kind = TrayIconEvent::Kind;
  if (g_strcmp0(member, "Activate") == 0) {
    return TrayIconEvent{Kind::Click, TrayIconEvent::Button::Left, true};
  }
  if (g_strcmp0(member, "ContextMenu") == 0)
    return TrayIconEvent{Kind::ContextMenu, TrayIconEvent::Button::Right, true};
  return std::nullopt;
}

// Plasma on Wayland hands the item an activation token from the compositor,
// for the click, just before it calls Activate: the window the click brings
// forward may take the focus only with it.
std::optional<std::string> activation_token(const char* member, GDBusMessage* message) {
  GVariant* body = g_dbus_message_get_body(message);
  if (g_strcmp0(member, "ProvideXdgActivationToken") != 0 || !body ||
      !g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
    return std::nullopt;
  }
  const char* token = nullptr;
  g_variant_get(body, "(&s)", &token);
  return std::string(token);
}

// Answers those methods for the item. Runs on GDBus's worker thread.
GDBusMessage* on_item_message(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                              gpointer data) {
  const auto* filter = static_cast<const ActivationFilter*>(data);
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
      g_strcmp0(g_dbus_message_get_interface(message), kItemInterface) != 0 ||
      filter->item_path != g_dbus_message_get_path(message)) {
    return message;
  }
  const char* member = g_dbus_message_get_member(message);
  const std::optional<TrayIconEvent> event = item_event(member);
  const std::optional<std::string> token = activation_token(member, message);
  if (!event && !token) return message;
  GObjectPtr<GDBusMessage> reply(g_dbus_message_new_method_reply(message));
  g_dbus_connection_send_message(connection, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                 nullptr);
  g_object_unref(message);
  if (token) {
    // Posted before the Activate that follows, so main comes forward with it.
    post_to_main([token = *token] { note_user_activation(UserActivation{0, token}); });
  } else {
    // The icon may be removed before the main loop runs this: then it is dropped.
    post_to_main_leased(filter->handler,
                        [event = *event](const IconHandler& handler) { handler(event); });
  }
  return nullptr;
}

}  // namespace

// One icon: the indicator object and what the StatusNotifierItem host's
// primary activation (a left click) is delivered to.
struct TrayRegistry::Icon {
  GObjectPtr<GObject> indicator;
  // Declared after the indicator, which it needs until it is gone.
  std::unique_ptr<ItemRegistration> registration;
  GObjectPtr<GtkMenu> menu;
  std::shared_ptr<IconHandler> on_icon;
  GDBusConnection* bus = nullptr;
  guint filter = 0;

  ~Icon() {
    if (filter) g_dbus_connection_remove_filter(bus, filter);
    if (bus) g_object_unref(bus);
  }
};

TrayRegistry::TrayRegistry(ItemRegistrationTiming timing) : timing_(timing) {}

TrayRegistry::~TrayRegistry() {
  icons_.clear();
  if (api_) dlclose(api_->library);
}

Status TrayRegistry::add(const TrayIconSetup& setup) {
  if (!api_) {
    auto loaded = load_app_indicator();
    if (!loaded) return Error{loaded.error()};
    api_ = std::move(loaded).value();
  }
  auto theme = write_icon_theme(setup);
  if (!theme) return Error{theme.error()};

  auto icon = std::make_unique<Icon>();
  // Made as app_indicator_new_with_path() makes it, which in
  // libayatana-appindicator 0.5.94 (Debian 13's) also logs that the library
  // is deprecated in favour of the glib one, unsuited here (above).
  icon->indicator.reset(G_OBJECT(g_object_new(
      api_->get_type(), "id", setup.id.c_str(), "category", kCategoryApplicationStatus, "icon-name",
      setup.id.c_str(), "icon-theme-path", theme.value().c_str(), nullptr)));
  if (!icon->indicator) return Error{"the tray indicator could not be created"};
  icon->menu.reset(GTK_MENU(g_object_ref(setup.menu)));
  // The item has no tooltip of its own; hosts show its title instead.
  api_->set_title(icon->indicator.get(), setup.tooltip.c_str());
  api_->set_menu(icon->indicator.get(), setup.menu);
  api_->set_status(icon->indicator.get(), kStatusActive);

  GCharPtr clean_id(
      g_strcanon(g_strdup(setup.id.c_str()), G_CSET_A_2_Z G_CSET_a_2_z G_CSET_DIGITS "_", '_'));
  const std::string item_path = std::string(kItemPathPrefix) + clean_id.get();
  icon->registration =
      std::make_unique<ItemRegistration>(icon->indicator.get(), theme.value(), item_path, timing_);
  icon->on_icon = std::make_shared<IconHandler>(setup.on_icon);
  icon->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (icon->bus) {
    icon->filter = g_dbus_connection_add_filter(
        icon->bus, on_item_message, new ActivationFilter{item_path, icon->on_icon},
        [](gpointer data) { delete static_cast<ActivationFilter*>(data); });
  }
  icons_[setup.id] = std::move(icon);
  return ok_status();
}

bool TrayRegistry::set_tooltip(std::string_view id, const std::string& text) {
  auto it = icons_.find(id);
  if (it == icons_.end()) return false;
  api_->set_title(it->second->indicator.get(), text.c_str());
  return true;
}

GtkMenu* TrayRegistry::menu(std::string_view id) const {
  auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second->menu.get();
}

bool TrayRegistry::set_image(std::string_view id, const std::string& name) {
  auto it = icons_.find(id);
  if (it == icons_.end()) return false;
  api_->set_icon_full(it->second->indicator.get(), name.c_str(), nullptr);
  return true;
}

}  // namespace qualmor
