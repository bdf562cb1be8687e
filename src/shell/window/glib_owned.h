// Owners for what GLib, GTK and WebKit hand over with a reference: each frees
// its object when it goes out of scope, on every path out (an exception
// included), so no free is written by hand.
//
// - Owned<T>: a GObject (a widget's style provider, a pixbuf, a stream, the
//   web context...), released with g_object_unref.
// - OwnedText: a string allocated by GLib (g_free).
// - OwnedArray<T>: an array of records allocated by GLib (g_free), such as
//   the keymap entries GDK hands over.
// - OwnedError: a GError filled by a failing call (g_error_free).
// - OwnedEvent: a GDK event (gdk_event_free, which also drops the reference
//   it holds on its window).
// - OwnedBytes, OwnedUserScript, OwnedScriptDialog: the boxed types of GLib
//   and WebKit, each released by its own unref.
#pragma once

#include <gdk/gdk.h>
#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace velmora::shell {

// A deleter calling `release`; the owner never calls it on null.
template <auto release>
struct GlibRelease {
  template <typename T>
  void operator()(T* object) const {
    release(object);
  }
};

template <typename T>
using Owned = std::unique_ptr<T, GlibRelease<g_object_unref>>;
using OwnedText = std::unique_ptr<gchar, GlibRelease<g_free>>;
template <typename T>
using OwnedArray = std::unique_ptr<T[], GlibRelease<g_free>>;
using OwnedError = std::unique_ptr<GError, GlibRelease<g_error_free>>;
using OwnedEvent = std::unique_ptr<GdkEvent, GlibRelease<gdk_event_free>>;
using OwnedBytes = std::unique_ptr<GBytes, GlibRelease<g_bytes_unref>>;
using OwnedUserScript = std::unique_ptr<WebKitUserScript, GlibRelease<webkit_user_script_unref>>;
using OwnedScriptDialog = std::unique_ptr<WebKitScriptDialog, GlibRelease<webkit_script_dialog_unref>>;

}  // namespace velmora::shell
