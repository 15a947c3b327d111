#include "tray/tray_icon.hpp"

#include <string>

namespace qualmor {
namespace {

// Goes by the widget name that build_menu() gives each entry; an unknown id changes nothing. The
// list is a fresh copy but its widgets belong to the menu, so only the list is freed.
void set_entry_sensitive(GtkMenu* menu, const char* id, bool sensitive) {
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* item = items; item; item = item->next) {
    if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(item->data)), id) == 0) {
      gtk_widget_set_sensitive(GTK_WIDGET(item->data), sensitive);
    }
  }
  g_list_free(items);
}

// What one menu item's handler needs. `windows` is only borrowed and must outlive the menu; `quit`
// is a copy.
struct MenuChoice {
  std::string id;
  WindowFacility* windows;
  std::function<void()> quit;
};

GObjectPtr<GtkMenu> build_menu(WindowFacility& windows, const std::function<void()>& quit) {
  GtkWidget* menu = gtk_menu_new();
  // A new menu's reference is floating; sinking it makes it one that `owned` can release.
  GObjectPtr<GtkMenu> owned(GTK_MENU(g_object_ref_sink(menu)));
  for (const TrayMenuEntry& entry : kTrayMenu) {
    if (entry.separated) {
      GtkWidget* separator = gtk_separator_menu_item_new();
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), separator);
      gtk_widget_show(separator);
    }
    GtkWidget* item = gtk_menu_item_new_with_label(entry.label);
    // Found again by its id when its sensitivity changes.
    gtk_widget_set_name(item, entry.id);
    // The MenuChoice lives as long as the signal connection: GLib runs the deleter when the
    // handler goes, so nothing else may free it.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          auto* choice = static_cast<MenuChoice*>(data);
          on_tray_menu(choice->id, *choice->windows, choice->quit);
        }),
        new MenuChoice{entry.id, &windows, quit},
        [](gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); }, G_CONNECT_DEFAULT);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
  }
  // Nothing to revoke until the host is paired.
  set_entry_sensitive(owned.get(), kTrayRevokeEntry, false);
  return owned;
}

Result<GObjectPtr<GdkPixbuf>> decode_icon(std::string_view png) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  GError* error = nullptr;
  if (loader &&
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                              &error) &&
      gdk_pixbuf_loader_close(loader.get(), &error)) {
    if (GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get())) {
      // The loader owns the image it returns; the extra reference keeps it once the loader is
      // released.
      return GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(image)));
    }
  }
  // `error` stays null when there was no loader, or when the data ended cleanly but gave no image.
  std::string reason = error ? error->message : "no image";
  g_clear_error(&error);
  // A loader must be closed before its last reference goes, also after a failed write.
  if (loader) gdk_pixbuf_loader_close(loader.get(), nullptr);
  return Error{"tray icon: " + reason};
}

}  // namespace

Status install_tray_icon(TrayRegistry& tray, WindowFacility& windows, std::function<void()> quit) {
  GObjectPtr<GtkMenu> menu = build_menu(windows, quit);
  auto image = decode_icon(tray_icon_png());
  if (!image) return Error{image.error()};
  auto connected = decode_icon(tray_icon_connected_png());
  if (!connected) return Error{connected.error()};
  if (auto added = tray.add(TrayIconSetup{
          kTrayId,
          image.value().get(),
          {{kTrayConnectedImage, connected.value().get()}},
          kTrayTooltipIdle,
          menu.get(),
          [&windows](const TrayIconEvent& event) { on_tray_icon_event(event, windows); }});
      !added) {
    return added;
  }
  // An icon that comes late looks as the pages and the helper have set it meanwhile.
  (void)set_unattended_active(tray, tray.unattended_active);
  set_helper_connected(tray, tray.helper_connected);
  return ok_status();
}

// The image is left alone, as it depends only on the helper. With a helper connected the title
// stays too, but the revoke entry still follows `active`.
Json set_unattended_active(TrayRegistry& tray, bool active) {
  tray.unattended_active = active;
  (void)tray.set_tooltip(kTrayId, tray_look(tray.helper_connected, active).title);
  if (GtkMenu* menu = tray.menu(kTrayId)) set_entry_sensitive(menu, kTrayRevokeEntry, active);
  return Json(nullptr);
}

// When a helper leaves while unattended access is on, this gives the plain image with the
// unattended tooltip, not the idle one.
void set_helper_connected(TrayRegistry& tray, bool connected) {
  tray.helper_connected = connected;
  const TrayLook look = tray_look(connected, tray.unattended_active);
  (void)tray.set_image(kTrayId, look.image);
  (void)tray.set_tooltip(kTrayId, look.title);
}

}  // namespace qualmor
