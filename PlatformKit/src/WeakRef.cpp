/*
 * Keeps a GWeakRef on the heap, since GLib tracks it by address until cleared.
 */
#include <PlatformKit/WeakRef.h>

namespace ostrel {

void WeakRefClear::operator()(GWeakRef* weak) const
{
    g_weak_ref_clear(weak);
    delete weak;
}

WeakRefPtr makeWeakRef(gpointer object)
{
    WeakRefPtr weak(new GWeakRef);
    g_weak_ref_init(weak.get(), object);
    return weak;
}

}
