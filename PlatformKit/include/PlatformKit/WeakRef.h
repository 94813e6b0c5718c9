#pragma once

#include <glib-object.h>

#include <memory>

namespace ostrel {

// A weak reference to a GObject: it never keeps the object, and g_weak_ref_get() gives the
// object (with a reference the caller drops) while it lives, null once it is gone.
struct WeakRefClear {
    void operator()(GWeakRef* weak) const;
};
using WeakRefPtr = std::unique_ptr<GWeakRef, WeakRefClear>;

// A weak reference to `object`, which may be null.
WeakRefPtr makeWeakRef(gpointer object);

}
