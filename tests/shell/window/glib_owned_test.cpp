// The shell's owners of GLib objects: whatever leaves the scope, an exception
// included, the object is released once, and only the reference handed over.
#include "shell/window/glib_owned.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora::shell {
namespace {

TEST(GlibOwned, AnExceptionLeavingTheScopeReleasesTheHandedOverReference) {
  GObject* kept = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  GObject* dropped = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  gpointer watched = dropped;
  g_object_add_weak_pointer(dropped, &watched);
  EXPECT_THROW(
      {
        const Owned<GObject> held(G_OBJECT(g_object_ref(kept)));
        const Owned<GObject> only(dropped);
        const OwnedText text(g_strdup("texte"));
        const OwnedError error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "échec"));
        throw std::runtime_error("interrompu");
      },
      std::runtime_error);
  EXPECT_EQ(watched, nullptr);
  EXPECT_EQ(kept->ref_count, 1u);
  g_object_unref(kept);
}

}  // namespace
}  // namespace velmora::shell
