#include <DocumentView/GStreamerLibrary.h>

#include <PlatformKit/Logger.h>
#include <PlatformKit/OnDemandLibrary.h>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cstdarg>
#include <cstdlib>

// The definitions below take GStreamer's own names and stay inside the program (the library that
// holds them is linked with --exclude-libs): were they exported, GStreamer's calls to its own
// functions would bind to them.

namespace ostrel {

namespace {

// The application source's library, which brings GStreamer's own with it.
OnDemandLibrary& gstreamer()
{
    static OnDemandLibrary library { OSTREL_GSTREAMER_APP_SONAME };
    return library;
}

void* required(const char* name)
{
    void* function = gstreamer().symbol(name);
    if (!function) {
        Logger(LogCategory::app).fault("A library the program needs is not usable: %{public}s", gstreamer().failure().c_str());
        std::abort();
    }
    return function;
}

}

bool GStreamerLibrary::usable()
{
    if (gstreamer().symbol("gst_init_check") && gstreamer().symbol("gst_app_src_push_buffer"))
        return true;
    Logger(LogCategory::app).error("Key sounds are not available: %{public}s", gstreamer().failure().c_str());
    return false;
}

}

#define OSTREL_GST(name) \
    ([] { \
        static const auto function = reinterpret_cast<decltype(&::name)>(ostrel::required(#name)); \
        return function; \
    }())

extern "C" {

gboolean gst_init_check(int* argc, char** argv[], GError** error) { return OSTREL_GST(gst_init_check)(argc, argv, error); }
guint64 gst_util_uint64_scale(guint64 value, guint64 numerator, guint64 denominator) { return OSTREL_GST(gst_util_uint64_scale)(value, numerator, denominator); }

GType gst_bin_get_type() { return OSTREL_GST(gst_bin_get_type)(); }
gboolean gst_bin_add(GstBin* bin, GstElement* element) { return OSTREL_GST(gst_bin_add)(bin, element); }
// As GStreamer's own: each element of the list ending in null, in turn.
void gst_bin_add_many(GstBin* bin, GstElement* first, ...)
{
    va_list rest;
    va_start(rest, first);
    for (GstElement* element = first; element; element = va_arg(rest, GstElement*))
        gst_bin_add(bin, element);
    va_end(rest);
}

GstBuffer* gst_buffer_new_allocate(GstAllocator* allocator, gsize size, GstAllocationParams* params) { return OSTREL_GST(gst_buffer_new_allocate)(allocator, size, params); }
gboolean gst_buffer_map(GstBuffer* buffer, GstMapInfo* info, GstMapFlags flags) { return OSTREL_GST(gst_buffer_map)(buffer, info, flags); }
void gst_buffer_unmap(GstBuffer* buffer, GstMapInfo* info) { OSTREL_GST(gst_buffer_unmap)(buffer, info); }
void gst_mini_object_unref(GstMiniObject* object) { OSTREL_GST(gst_mini_object_unref)(object); }

void gst_bus_set_sync_handler(GstBus* bus, GstBusSyncHandler handler, gpointer data, GDestroyNotify notify) { OSTREL_GST(gst_bus_set_sync_handler)(bus, handler, data, notify); }

GstCaps* gst_caps_new_empty_simple(const char* mediaType) { return OSTREL_GST(gst_caps_new_empty_simple)(mediaType); }
void gst_caps_set_simple_valist(GstCaps* caps, const char* field, va_list values) { OSTREL_GST(gst_caps_set_simple_valist)(caps, field, values); }
// As GStreamer's own: the media type with the fields that follow, up to a null name.
GstCaps* gst_caps_new_simple(const char* mediaType, const char* field, ...)
{
    GstCaps* caps = gst_caps_new_empty_simple(mediaType);
    va_list values;
    va_start(values, field);
    gst_caps_set_simple_valist(caps, field, values);
    va_end(values);
    return caps;
}

GstElement* gst_element_factory_make(const gchar* factory, const gchar* name) { return OSTREL_GST(gst_element_factory_make)(factory, name); }
gboolean gst_element_link(GstElement* source, GstElement* destination) { return OSTREL_GST(gst_element_link)(source, destination); }
// As GStreamer's own: each element to the next, up to a null one; false at the first that fails.
gboolean gst_element_link_many(GstElement* first, GstElement* second, ...)
{
    va_list rest;
    va_start(rest, second);
    gboolean linked = TRUE;
    for (GstElement *from = first, *to = second; to; from = to, to = va_arg(rest, GstElement*)) {
        if (!gst_element_link(from, to)) {
            linked = FALSE;
            break;
        }
    }
    va_end(rest);
    return linked;
}
GstStateChangeReturn gst_element_set_state(GstElement* element, GstState state) { return OSTREL_GST(gst_element_set_state)(element, state); }

gpointer gst_object_ref_sink(gpointer object) { return OSTREL_GST(gst_object_ref_sink)(object); }
void gst_object_unref(gpointer object) { OSTREL_GST(gst_object_unref)(object); }

GType gst_pipeline_get_type() { return OSTREL_GST(gst_pipeline_get_type)(); }
GstBus* gst_pipeline_get_bus(GstPipeline* pipeline) { return OSTREL_GST(gst_pipeline_get_bus)(pipeline); }
GstElement* gst_pipeline_new(const gchar* name) { return OSTREL_GST(gst_pipeline_new)(name); }

GType gst_app_src_get_type() { return OSTREL_GST(gst_app_src_get_type)(); }
GstFlowReturn gst_app_src_push_buffer(GstAppSrc* source, GstBuffer* buffer) { return OSTREL_GST(gst_app_src_push_buffer)(source, buffer); }

}
