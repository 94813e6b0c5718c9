/*
 * Ties a GObject signal handler to a C++ object, so that destroying or overwriting the object
 * disconnects the handler. It keeps a weak reference and takes a strong one just while it works,
 * so it does not prolong the instance's life. A handler ID of 0, which connectClosure returns on
 * failure, makes an empty connection.
 */
#include <PlatformKit/SignalConnection.h>

namespace ostrel {

SignalConnection::SignalConnection(gpointer instance, gulong handlerID)
    : m_handlerID(handlerID)
{
    if (!instance || handlerID == 0) {
        m_handlerID = 0;
        return;
    }
    m_instance = makeWeakRef(instance);
}

SignalConnection::SignalConnection(SignalConnection&& other) noexcept
    : m_instance(std::move(other.m_instance))
    , m_handlerID(std::exchange(other.m_handlerID, 0))
{
}

SignalConnection& SignalConnection::operator=(SignalConnection&& other) noexcept
{
    if (this != &other) {
        disconnect();
        m_instance = std::move(other.m_instance);
        m_handlerID = std::exchange(other.m_handlerID, 0);
    }
    return *this;
}

SignalConnection::~SignalConnection()
{
    disconnect();
}

void SignalConnection::disconnect()
{
    // Both members are emptied first, because removing the handler can run a destroy callback that
    // leads back here; a second call then finds nothing to do.
    auto instance = std::move(m_instance);
    gulong handlerID = std::exchange(m_handlerID, 0);
    if (!instance)
        return;
    // A finalized object has dropped its handlers already.
    gpointer object = g_weak_ref_get(instance.get());
    if (!object)
        return;
    if (g_signal_handler_is_connected(object, handlerID))
        g_signal_handler_disconnect(object, handlerID);
    g_object_unref(object);
}

bool SignalConnection::isConnected() const
{
    if (!m_instance)
        return false;
    gpointer object = g_weak_ref_get(m_instance.get());
    if (!object)
        return false;
    bool connected = g_signal_handler_is_connected(object, m_handlerID);
    g_object_unref(object);
    return connected;
}

namespace detail {

gulong connectClosure(gpointer instance, const char* detailedSignal, GCallback callback, gpointer data,
    GClosureNotify destroy, bool swapped)
{
    guint signalID = 0;
    GQuark detail = 0;
    if (!instance || !G_IS_OBJECT(instance)
        || !g_signal_parse_name(detailedSignal, G_OBJECT_TYPE(instance), &signalID, &detail, /*force_detail_quark=*/FALSE)) {
        g_warning("connectSignal: no signal \"%s\" on this object", detailedSignal);
        // No closure will take over the data on this path, so it is released here. After a
        // successful connect, GLib calls destroy when the handler goes away.
        destroy(data, nullptr);
        return 0;
    }
    return g_signal_connect_data(instance, detailedSignal, callback, data, destroy,
        swapped ? G_CONNECT_SWAPPED : GConnectFlags(0));
}

}

}
