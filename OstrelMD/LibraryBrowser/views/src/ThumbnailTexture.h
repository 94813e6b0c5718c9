#pragma once

#include <LibraryBrowser/ThumbnailCache.h>

#include <gtk/gtk.h>

namespace ostrel {

// A drawn document picture as a texture GTK can show (transfer full).
inline GdkTexture* textureOf(const ThumbnailImage& image)
{
    GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
    // Cairo's ARGB32 is premultiplied BGRA in memory on little-endian machines.
    GdkTexture* texture = gdk_memory_texture_new(image.width, image.height,
        G_BYTE_ORDER == G_LITTLE_ENDIAN ? GDK_MEMORY_B8G8R8A8_PREMULTIPLIED : GDK_MEMORY_A8R8G8B8_PREMULTIPLIED, bytes,
        static_cast<gsize>(image.stride));
    g_bytes_unref(bytes);
    return texture;
}

}
