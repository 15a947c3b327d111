#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/window_config.hpp"
#include "display/size_hints.hpp"

namespace qualmor {

// Applies a window-table entry's title, size, size limits, placement and
// flags to a new GTK window; returns the size hints it set.
SizeHints apply_window_settings(GtkWindow* window, const WindowConfig& config);

// Lets the desktop show through where the page draws nothing.
void make_transparent(GtkWidget* window, WebKitWebView* view);

}  // namespace qualmor
