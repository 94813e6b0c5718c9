#include <LibraryBrowser/LibraryCardsView.h>

#include "DocumentRowItem.h"

#include <PlatformKit/Outcome.h>

namespace ostrel {

namespace {

constexpr int cardWidth = 140;
constexpr int cardHeight = 180;

struct CardWidgets {
    GtkWidget* picture;
    GtkWidget* placeholder;
    GtkWidget* name;
    // Stops the picture load of the document last bound to this card.
    std::optional<std::stop_source> loading;
};

GdkTexture* textureOf(const ThumbnailImage& image)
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

struct LibraryCardsView::Binding {
    LibraryCardsView* view;
};

const char* LibraryCardsView::placeholderIcon(const LibraryDocument& document)
{
    if (document.remote)
        return "vcs-branch-symbolic";
    if (document.state == PointerState::missing)
        return "dialog-warning-symbolic";
    return "text-x-generic-symbolic";
}

LibraryCardsView::LibraryCardsView(LibraryListPipeline& pipeline, std::function<std::vector<LibraryDocument>()> documents,
    ThumbnailLoader& thumbnails, Locate locate)
    : m_pipeline(pipeline)
    , m_documents(std::move(documents))
    , m_thumbnails(thumbnails)
    , m_locate(std::move(locate))
    , m_store(GObjectPtr<GListStore>::adopt(g_list_store_new(documentRowItemType())))
{
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    auto setup = +[](GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        GtkWidget* frame = gtk_overlay_new();
        gtk_widget_set_size_request(frame, cardWidth, cardHeight);
        auto* widgets = new CardWidgets { gtk_picture_new(), gtk_image_new(), gtk_label_new(nullptr), std::nullopt };
        gtk_image_set_pixel_size(GTK_IMAGE(widgets->placeholder), 28);
        gtk_overlay_set_child(GTK_OVERLAY(frame), widgets->picture);
        gtk_overlay_add_overlay(GTK_OVERLAY(frame), widgets->placeholder);
        gtk_label_set_ellipsize(GTK_LABEL(widgets->name), PANGO_ELLIPSIZE_MIDDLE);
        gtk_box_append(GTK_BOX(box), frame);
        gtk_box_append(GTK_BOX(box), widgets->name);
        g_object_set_data_full(G_OBJECT(item), "card", widgets, +[](gpointer data) {
            auto* widgets = static_cast<CardWidgets*>(data);
            if (widgets->loading)
                widgets->loading->request_stop();
            delete widgets;
        });
        gtk_list_item_set_child(item, box);
    };
    g_signal_connect(factory, "setup", G_CALLBACK(setup), nullptr);
    auto* binding = new Binding { this };
    auto bind = +[](GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
        auto* view = static_cast<Binding*>(data)->view;
        auto* row = reinterpret_cast<DocumentRowItem*>(gtk_list_item_get_item(item));
        auto* widgets = static_cast<CardWidgets*>(g_object_get_data(G_OBJECT(item), "card"));
        if (!row || !widgets || row->row >= view->m_rows.size())
            return;
        const LibraryDocument& document = view->m_rows[row->row];
        gtk_label_set_text(GTK_LABEL(widgets->name), document.name.c_str());
        gtk_image_set_from_icon_name(GTK_IMAGE(widgets->placeholder), placeholderIcon(document));
        gtk_widget_set_visible(widgets->placeholder, TRUE);
        gtk_picture_set_paintable(GTK_PICTURE(widgets->picture), nullptr);
        gtk_widget_set_opacity(gtk_widget_get_parent(widgets->picture), document.state == PointerState::missing ? 0.45 : 1.0);
        gtk_accessible_update_property(GTK_ACCESSIBLE(gtk_list_item_get_child(item)), GTK_ACCESSIBLE_PROPERTY_LABEL, document.name.c_str(), -1);
        if (document.remote)
            return;
        std::optional<std::filesystem::path> file = view->m_locate ? view->m_locate(document) : std::nullopt;
        std::weak_ptr<bool> alive = view->m_alive;
        widgets->loading = startDetached(view->m_thumbnails.image(document.target, file),
            [widgets, alive](Outcome<std::shared_ptr<const ThumbnailImage>> outcome) {
                if (!alive.lock() || !outcome.hasValue() || !outcome.value())
                    return;
                GdkTexture* texture = textureOf(*outcome.value());
                gtk_picture_set_paintable(GTK_PICTURE(widgets->picture), GDK_PAINTABLE(texture));
                g_object_unref(texture);
                gtk_widget_set_visible(widgets->placeholder, FALSE);
            });
    };
    g_signal_connect_data(factory, "bind", G_CALLBACK(bind), binding, +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); },
        GConnectFlags(0));
    auto unbind = +[](GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
        auto* widgets = static_cast<CardWidgets*>(g_object_get_data(G_OBJECT(item), "card"));
        if (widgets && widgets->loading) {
            widgets->loading->request_stop();
            widgets->loading.reset();
        }
    };
    g_signal_connect(factory, "unbind", G_CALLBACK(unbind), nullptr);

    GtkMultiSelection* selection = gtk_multi_selection_new(G_LIST_MODEL(g_object_ref(m_store.get())));
    GtkWidget* grid = gtk_grid_view_new(GTK_SELECTION_MODEL(selection), factory);
    gtk_widget_set_name(grid, "library.cards");
    gtk_accessible_update_property(GTK_ACCESSIBLE(grid), GTK_ACCESSIBLE_PROPERTY_LABEL, "Documents", -1);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), grid);
    m_root = GObjectPtr<GtkWidget>::ref(scroller);
    refresh();
}

LibraryCardsView::~LibraryCardsView()
{
    m_rows.clear();
    g_list_store_remove_all(m_store.get());
}

void LibraryCardsView::refresh()
{
    m_rows = m_pipeline.shown(m_documents());
    guint count = static_cast<guint>(m_rows.size());
    std::vector<gpointer> items(count);
    for (guint row = 0; row < count; ++row)
        items[row] = makeDocumentRow(row);
    g_list_store_splice(m_store.get(), 0, g_list_model_get_n_items(G_LIST_MODEL(m_store.get())), items.data(), count);
    for (auto* item : items)
        g_object_unref(item);
}

}
