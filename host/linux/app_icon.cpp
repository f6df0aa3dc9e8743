#include "host/linux/app_icon.h"

#include <gio/gio.h>

#include <string>

extern "C" GResource* zelk_app_icon_get_resource(void);

namespace zelk::host {
namespace {

GdkPixbuf* builtInImage(int size) {
  const std::string path = "/com/ovk/zelk/icon/" + std::to_string(size) + ".png";
  GBytes* bytes = g_resource_lookup_data(zelk_app_icon_get_resource(), path.c_str(),
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return nullptr;
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  GdkPixbuf* image = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  return image;
}

}  // namespace

GdkPixbuf* appIconPixbuf(int size) {
  for (const int builtIn : appIconSizes) {
    if (builtIn < size && builtIn != appIconSizes.back()) continue;
    GdkPixbuf* image = builtInImage(builtIn);
    // The images are rendered into the program by the build; one that does not load is a
    // broken build, not a state the program could work around.
    g_assert(image != nullptr);
    if (builtIn == size) return image;
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_HYPER);
    g_object_unref(image);
    return scaled;
  }
  return nullptr;  // not reached: the loop ends at the largest size
}

GList* appIconList() {
  GList* list = nullptr;
  for (const int size : appIconSizes) list = g_list_append(list, appIconPixbuf(size));
  return list;
}

}  // namespace zelk::host
