#pragma once

#include <glib-object.h>

#include <cstddef>
#include <utility>

namespace ostrel {

// Owns one reference to a GObject and drops it on destruction. Move-only: a second owner takes
// its own reference through share() or GObjectPtr::ref(). Main thread only, like the objects.
//
// adopt() takes over a reference the caller already holds ("transfer full"). A floating
// reference (a fresh GtkWidget, any GInitiallyUnowned) is sunk, so it becomes the one we own.
// ref() adds a reference to an object someone else owns ("transfer none"), e.g. a GtkWindow,
// which GTK keeps in its own list of toplevels.
template<typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    GObjectPtr(std::nullptr_t) { }
    GObjectPtr(GObjectPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GObjectPtr& operator=(GObjectPtr&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    [[nodiscard]] static GObjectPtr adopt(T* object)
    {
        if (object && g_object_is_floating(object))
            g_object_ref_sink(object);
        return GObjectPtr(object);
    }
    [[nodiscard]] static GObjectPtr ref(T* object)
    {
        if (object)
            g_object_ref_sink(object);
        return GObjectPtr(object);
    }

    // A second owner of the same object.
    [[nodiscard]] GObjectPtr share() const { return ref(m_object); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Hands the reference to the caller, who must drop it.
    [[nodiscard]] T* release() { return std::exchange(m_object, nullptr); }

    // Drops the current reference and owns `adopted` instead (which must not be floating).
    void reset(T* adopted = nullptr)
    {
        if (auto* old = std::exchange(m_object, adopted))
            g_object_unref(old);
    }

    friend bool operator==(const GObjectPtr& left, const GObjectPtr& right) { return left.m_object == right.m_object; }
    friend bool operator==(const GObjectPtr& left, std::nullptr_t) { return left.m_object == nullptr; }

private:
    explicit GObjectPtr(T* object)
        : m_object(object)
    {
    }

    T* m_object = nullptr;
};

template<typename T>
[[nodiscard]] GObjectPtr<T> adoptGObject(T* object) { return GObjectPtr<T>::adopt(object); }

template<typename T>
[[nodiscard]] GObjectPtr<T> refGObject(T* object) { return GObjectPtr<T>::ref(object); }

}
