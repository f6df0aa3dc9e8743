#pragma once

// The program's icon, drawn once as SVG (app_icon.svg) and rendered at build time into the
// sizes below, which are built into the program. The tray and the window take it from here;
// the install puts the same images into the hicolor theme as "com.ovk.zelk".

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>

namespace zelk::host {

inline constexpr std::array<int, 8> appIconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// A new reference to the icon at `size` pixels square: the built-in image of that size, or
// the next larger one scaled down. Never null.
GdkPixbuf* appIconPixbuf(int size);

// Every built-in size, for gtk_window_set_icon_list; free with g_list_free_full(list,
// g_object_unref).
GList* appIconList();

}  // namespace zelk::host
