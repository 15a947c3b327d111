/*
 * Subclasses GtkApplication to override two GApplication hooks. In the launching process
 * add_platform_data puts the startup id and token from the environment into the data sent along;
 * in the running instance before_emit reads them back under the same keys and notes them, before
 * the activation itself is handled. Both then call the parent's version, which class_init saved.
 */
#include "shell/desktop_application.hpp"

#include "display/activation.hpp"

namespace qualmor {
namespace {

void (*parent_before_emit)(GApplication*, GVariant*) = nullptr;
void (*parent_add_platform_data)(GApplication*, GVariantBuilder*) = nullptr;

void add_platform_data(GApplication* app, GVariantBuilder* builder) {
  if (const char* id = g_getenv("DESKTOP_STARTUP_ID"); id && *id) {
    g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(id));
  }
  if (const char* token = g_getenv("XDG_ACTIVATION_TOKEN"); token && *token) {
    g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(token));
  }
  parent_add_platform_data(app, builder);
}

void before_emit(GApplication* app, GVariant* platform_data) {
  const char* id = nullptr;
  const char* token = nullptr;
  // Borrowed from platform_data, not to be freed; a missing key leaves its pointer null.
  g_variant_lookup(platform_data, "desktop-startup-id", "&s", &id);
  g_variant_lookup(platform_data, "activation-token", "&s", &token);
  if (id || token) {
    // The startup id's time is on the X server's clock; a token stands on its own.
    UserActivation activation = activation_from_startup_id(id ? id : "");
    if (token) activation.token = token;
    note_user_activation(std::move(activation));
  }
  parent_before_emit(app, platform_data);
}

void class_init(gpointer klass, gpointer) {
  auto* app_class = G_APPLICATION_CLASS(klass);
  // The class starts as a copy of the parent's, so these slots hold the parent's functions until
  // overwritten; saved later, the overrides would call themselves.
  parent_before_emit = app_class->before_emit;
  parent_add_platform_data = app_class->add_platform_data;
  app_class->before_emit = before_emit;
  app_class->add_platform_data = add_platform_data;
}

GType desktop_application_type() {
  // Registered once, since a type name can be taken only once; the sizes are the parent's because
  // no fields are added.
  static const GType type = g_type_register_static_simple(
      GTK_TYPE_APPLICATION, "QualmorDesktopApplication", sizeof(GtkApplicationClass), class_init,
      sizeof(GtkApplication), nullptr, G_TYPE_FLAG_NONE);
  return type;
}

}  // namespace

GtkApplication* create_desktop_application(const char* id, GApplicationFlags flags) {
  return GTK_APPLICATION(
      g_object_new(desktop_application_type(), "application-id", id, "flags", flags, nullptr));
}

}  // namespace qualmor
