#pragma once

#include <glib-object.h>

#include <memory>

namespace qualmor::standin {

// Owns one GObject reference, so no path out of a function leaks it.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

}  // namespace qualmor::standin
