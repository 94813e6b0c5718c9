#pragma once

#include <LibraryBrowser/ThumbnailCache.h>

#include <gtk/gtk.h>

#include <memory>

namespace ostrel {

// A drawn document picture as a texture GTK can show (transfer full). The texture shares the
// picture's pixels, which are never changed once drawn, instead of copying them on the main thread.
inline GdkTexture* textureOf(std::shared_ptr<const ThumbnailImage> picture)
{
    const ThumbnailImage& image = *picture;
    GBytes* bytes = g_bytes_new_with_free_func(image.pixels.data(), image.pixels.size(),
        +[](gpointer held) { delete static_cast<std::shared_ptr<const ThumbnailImage>*>(held); },
        new std::shared_ptr<const ThumbnailImage>(std::move(picture)));
    // Cairo's ARGB32 is premultiplied BGRA in memory on little-endian machines.
    GdkTexture* texture = gdk_memory_texture_new(image.width, image.height,
        G_BYTE_ORDER == G_LITTLE_ENDIAN ? GDK_MEMORY_B8G8R8A8_PREMULTIPLIED : GDK_MEMORY_A8R8G8B8_PREMULTIPLIED, bytes,
        static_cast<gsize>(image.stride));
    g_bytes_unref(bytes);
    return texture;
}

}
