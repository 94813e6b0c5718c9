/*
 * Takes files or text dropped on a widget, turns them into URIs, has them classified and passes
 * the result to the handler given at construction, whose answer decides whether the drop counts as
 * taken. With OSTREL_E2E set, a window action feeds a string array into the same deliver(), so
 * that path can be driven without a pointer. Each way in stops at kMaxOpenItems URIs.
 */
#include <Shell/FileDropTarget.h>

#include <cstdlib>
#include <cstring>

namespace ostrel {

namespace {

constexpr const char* kJourneyDropAction = "journey-drop";
// A list of addresses longer than this is no list a person dropped.
constexpr gsize kMaxDroppedText = 1024 * 1024;

std::vector<std::string> urisOfText(const char* text)
{
    std::vector<std::string> uris;
    // Text of exactly 1048576 bytes is still read; one byte more gives an empty list, which
    // deliver() then refuses.
    if (!text || std::strlen(text) > kMaxDroppedText)
        return uris;
    g_auto(GStrv) lines = g_uri_list_extract_uris(text);
    for (char** line = lines; line && *line && uris.size() < kMaxOpenItems; ++line)
        uris.emplace_back(*line);
    return uris;
}

}

// The journey action on the window, removed again when the drop target goes first.
struct FileDropTarget::JourneyHook {
    JourneyHook(GtkApplicationWindow* owner, GObjectPtr<GSimpleAction> hooked)
        : action(std::move(hooked))
    {
        g_weak_ref_init(&window, owner);
    }
    ~JourneyHook()
    {
        // The action may outlive this hook through the window's reference, and its handler
        // captures the drop target, so the handler is cut first.
        activated.disconnect();
        if (auto* owner = static_cast<GtkApplicationWindow*>(g_weak_ref_get(&window))) {
            // Only this hook's own action is removed; another one registered since under the same
            // name stays.
            if (g_action_map_lookup_action(G_ACTION_MAP(owner), kJourneyDropAction) == G_ACTION(action.get()))
                g_action_map_remove_action(G_ACTION_MAP(owner), kJourneyDropAction);
            g_object_unref(owner);
        }
        g_weak_ref_clear(&window);
    }

    GWeakRef window;
    GObjectPtr<GSimpleAction> action;
    SignalConnection activated;
};

FileDropTarget::FileDropTarget(GtkWidget* widget, Handler handler)
    : m_handler(std::move(handler))
    , m_controller(adoptGObject(gtk_drop_target_new(G_TYPE_INVALID, GDK_ACTION_COPY)))
{
    GType types[] = { GDK_TYPE_FILE_LIST, G_TYPE_STRING };
    gtk_drop_target_set_gtypes(m_controller.get(), types, G_N_ELEMENTS(types));
    m_drop = connectSignal(m_controller.get(), "drop", [this](GtkDropTarget*, const GValue* value, double, double) -> gboolean {
        return deliver(droppedURIs(value));
    });
    // Adding a controller hands one reference to the widget, so an extra one is taken to keep
    // m_controller valid for the destructor.
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(g_object_ref(m_controller.get())));

    if (std::getenv("OSTREL_E2E")) {
        m_realized = connectSignal(widget, "realize", [this] { exposeToJourneys(); });
        // A widget already realized would not emit the signal now, so the action is exposed
        // directly.
        if (gtk_widget_get_realized(widget))
            exposeToJourneys();
    }
}

FileDropTarget::~FileDropTarget()
{
    m_realized.disconnect();
    m_drop.disconnect();
    m_journey.reset();
    auto* controller = GTK_EVENT_CONTROLLER(m_controller.get());
    // The controller has no widget any more if the widget went first.
    if (auto* widget = gtk_event_controller_get_widget(controller))
        gtk_widget_remove_controller(widget, controller);
}

std::vector<std::string> FileDropTarget::droppedURIs(const GValue* value)
{
    std::vector<std::string> uris;
    if (!value)
        return uris;
    if (G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
        auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
        if (!list)
            return uris;
        GSList* files = gdk_file_list_get_files(list);
        for (GSList* entry = files; entry && uris.size() < kMaxOpenItems; entry = entry->next) {
            g_autofree char* uri = g_file_get_uri(G_FILE(entry->data));
            uris.emplace_back(uri);
        }
        // Only the list's links are freed here; the files still belong to the boxed value.
        g_slist_free(files);
        return uris;
    }
    if (G_VALUE_HOLDS_STRING(value))
        return urisOfText(g_value_get_string(value));
    return uris;
}

bool FileDropTarget::deliver(const std::vector<std::string>& uris)
{
    auto items = classifyOpenItems(uris);
    if (items.empty() || !m_handler)
        return false;
    return m_handler(items);
}

void FileDropTarget::exposeToJourneys()
{
    // A widget can be realized more than once; the first hook is kept.
    if (m_journey)
        return;
    auto* root = gtk_widget_get_root(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(m_controller.get())));
    if (!GTK_IS_APPLICATION_WINDOW(root))
        return;
    // One drop target per window answers; the sidebar's and the detail column's do the same.
    if (g_action_map_lookup_action(G_ACTION_MAP(root), kJourneyDropAction))
        return;
    auto action = adoptGObject(g_simple_action_new(kJourneyDropAction, G_VARIANT_TYPE_STRING_ARRAY));
    m_journey = std::make_unique<JourneyHook>(GTK_APPLICATION_WINDOW(root), std::move(action));
    auto* hooked = m_journey->action.get();
    m_journey->activated = connectSignal(hooked, "activate", [this](GSimpleAction*, GVariant* parameter) {
        std::vector<std::string> uris;
        gsize count = 0;
        // The strings belong to the variant, and only the array holding them is freed, so each is
        // copied into uris.
        g_autofree const char** texts = g_variant_get_strv(parameter, &count);
        for (gsize index = 0; index < count && uris.size() < kMaxOpenItems; ++index)
            uris.emplace_back(texts[index]);
        deliver(uris);
    });
    g_action_map_add_action(G_ACTION_MAP(root), G_ACTION(hooked));
}

}
