#pragma once

#include <glib.h>

#include <memory>

namespace ostrel {

// Owners for the GLib values that are not GObjects (see GObjectPtr.h for those).

struct GFreeDeleter {
    void operator()(gpointer pointer) const { g_free(pointer); }
};
// A string the caller must g_free ("transfer full" gchar*).
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GBytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GVariantDeleter {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// Takes over a reference the caller holds; a floating one (from g_variant_new_*) is sunk first.
[[nodiscard]] inline GVariantPtr adoptVariant(GVariant* variant)
{
    if (variant && g_variant_is_floating(variant))
        g_variant_ref_sink(variant);
    return GVariantPtr(variant);
}

}
