/*
 * Checks that icon images come in the size asked for, with alpha, and that the icon list is
 * complete.
 */
#include "host/linux/app_icon.h"

#include <gtest/gtest.h>

namespace zelk::host {
namespace {

TEST(AppIcon, IsBuiltInAtEverySizeAndScalesForOthers) {
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 20, 40, 512}) {
    GdkPixbuf* image = appIconPixbuf(size);
    ASSERT_NE(image, nullptr) << size;
    EXPECT_EQ(gdk_pixbuf_get_width(image), size);
    EXPECT_EQ(gdk_pixbuf_get_height(image), size);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image));
    // The caller owns each image, as it does the list's elements below.
    g_object_unref(image);
  }
  GList* list = appIconList();
  EXPECT_EQ(g_list_length(list), appIconSizes.size());
  g_list_free_full(list, g_object_unref);
}

}  // namespace
}  // namespace zelk::host
