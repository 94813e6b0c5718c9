/*
 * Lets std::unique_ptr own GLib objects, byte buffers and strings, each released by its matching
 * GLib call.
 */
#pragma once

#include <glib-object.h>

#include <memory>

namespace ostrel::render {

struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};

// Owns one reference to a GObject.
template<typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference without adding one, so a borrowed object needs g_object_ref first.
template<typename T>
GRef<T> adopt(T* object) { return GRef<T>(object); }

struct GBytesUnref {
    void operator()(GBytes* bytes) const
    {
        if (bytes)
            g_bytes_unref(bytes);
    }
};
using BytesRef = std::unique_ptr<GBytes, GBytesUnref>;

struct GFree {
    void operator()(gpointer pointer) const { g_free(pointer); }
};
using GCharRef = std::unique_ptr<char, GFree>;

}
