// Owners for GLib's reference-counted objects and allocated texts, so that every reference the
// shell takes is released on every path.
#pragma once

#include <glib-object.h>

#include <memory>

namespace kestrum::shell {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
// Takes over one reference (a "transfer full" return).
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// The other reference-counted types of GLib and its libraries, each with its own release function
// (GBytes and g_bytes_unref, a user script and webkit_user_script_unref); also transfer full.
template <auto Unref>
struct GRefUnref {
  template <class T>
  void operator()(T* object) const {
    if (object != nullptr) Unref(object);
  }
};
template <class T, auto Unref>
using GRefPtr = std::unique_ptr<T, GRefUnref<Unref>>;
using GBytesPtr = GRefPtr<GBytes, g_bytes_unref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace kestrum::shell
