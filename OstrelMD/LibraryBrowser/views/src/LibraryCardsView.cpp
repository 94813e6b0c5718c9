#include <LibraryBrowser/LibraryCardsView.h>

#include "CardCaption.h"
#include "DocumentRowItem.h"
#include "ItemWidgetNames.h"

#include <LibraryBrowser/CardSubtitle.h>
#include <LibraryBrowser/DocumentPicture.h>

#include <AppModel/ListChanges.h>

#include <PlatformKit/Outcome.h>

#include <utility>

namespace ostrel {

namespace {

constexpr int cardWidth = 140;
constexpr int cardHeight = 180;
// The narrowest a card is laid out, picture and the lines under it.
constexpr int cardMinimumWidth = 170;
// The thumbnail style's margin and border on each side of the picture.
constexpr int pictureInset = 5;
// Before its first frame the grid makes, binds and lays out a card for every row it may show
// soon, thirty rows of cards at up to seven a row: the first page fills the screen of a window
// of the usual sizes, and the rows after it come a page a turn once the grid is drawn, until the
// grid has as many as it makes cards for; the rest, which get no cards until scrolled to, then
// come at once.
constexpr guint firstPage = 30;
constexpr guint page = 60;
constexpr guint pagedRows = 240;

// A drawn page is white like the grid behind it: a hairline and a soft shadow give it an edge
// in light and dark styles alike.
constexpr const char* thumbnailStyle = R"css(
.library-card-thumbnail {
  margin: 4px;
  border: 1px solid alpha(@view_fg_color, 0.2);
  border-radius: 7px;
  box-shadow: 0 1px 3px alpha(black, 0.12);
}
.library-card-name { font-weight: 500; }
.library-location > button { padding-left: 0; padding-right: 0; min-height: 0; }
)css";

void installThumbnailStyle()
{
    static bool installed = false;
    auto* display = gdk_display_get_default();
    if (!display || std::exchange(installed, true))
        return;
    auto* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, thumbnailStyle, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

struct CardWidgets {
    DocumentPicture face;
    CardCaption caption;
    // Stops the picture load of the document last bound to this card.
    std::optional<std::stop_source> loading;
    // The bound document's picture to load while the card is on screen; none for GitHub files.
    std::optional<LibraryDocument::Target> target;
    std::optional<std::filesystem::path> file;
};

void stopLoading(CardWidgets& widgets)
{
    if (widgets.loading)
        widgets.loading->request_stop();
    widgets.loading.reset();
}

}

struct LibraryCardsView::Binding {
    LibraryCardsView* view;

    // Shows the item's document on its card. A card that shows the same document again changes
    // only what changed, and keeps its picture until the new one comes (the file may have been
    // written): a refresh of the list neither flickers nor takes a link from under a click.
    static void fill(LibraryCardsView* view, GtkListItem* item)
    {
        auto* row = reinterpret_cast<DocumentRowItem*>(gtk_list_item_get_item(item));
        auto* widgets = static_cast<CardWidgets*>(g_object_get_data(G_OBJECT(item), "card"));
        if (!row || !widgets || row->row >= view->m_rows.size())
            return;
        const LibraryDocument& document = view->m_rows[row->row];
        GtkWidget* card = gtk_list_item_get_child(item);
        g_object_set_data(G_OBJECT(card), "binding", view->m_binding);
        const std::optional<LibraryDocument> before = widgets->caption.shown;
        widgets->caption.show(document, view->m_parts, G_OBJECT(card));
        view->m_subtitles.bind(widgets->caption.subtitle, row->row);
        const bool sameDocument = before && before->target == document.target;
        if (!before || *before != document) {
            widgets->face.showDocument(document);
            gtk_accessible_update_property(GTK_ACCESSIBLE(card), GTK_ACCESSIBLE_PROPERTY_LABEL, document.name.c_str(), -1);
            nameItemHolder(card, document.name.c_str());
        }
        if (!sameDocument || document.remote) {
            stopLoading(*widgets);
            widgets->face.clearPage();
        }
        widgets->target.reset();
        widgets->file.reset();
        if (document.remote)
            return;
        widgets->target = document.target;
        widgets->file = view->m_locate ? view->m_locate(document) : std::nullopt;
        if (gtk_widget_get_mapped(card))
            loadPicture(card, widgets);
    }

    // The grid keeps many rows of cards bound beyond the screen; only the cards on screen hold
    // their pictures, so what the cards keep alive stays near what the cache's budget counts.
    static void loadPicture(GtkWidget* card, CardWidgets* widgets)
    {
        auto* binding = static_cast<Binding*>(g_object_get_data(G_OBJECT(card), "binding"));
        LibraryCardsView* view = binding ? binding->view : nullptr;
        stopLoading(*widgets);
        if (!view || !widgets->target)
            return;
        std::weak_ptr<bool> alive = view->m_alive;
        // The screen keeps a copy of every picture it shows: one of the size shown is a seventh
        // of the whole page's.
        const int scale = gtk_widget_get_scale_factor(widgets->face.page);
        int width = gtk_widget_get_width(widgets->face.page);
        int height = gtk_widget_get_height(widgets->face.page);
        if (width <= 0 || height <= 0) {
            // Not laid out yet: the smallest room a card gives its picture.
            width = cardWidth - 2 * pictureInset;
            height = cardHeight - 2 * pictureInset;
        }
        widgets->loading = startDetached(view->m_thumbnails.fittedImage(*widgets->target, widgets->file, width * scale, height * scale),
            [widgets, alive](Outcome<std::shared_ptr<const ThumbnailImage>> outcome) {
                if (!alive.lock() || !outcome.hasValue())
                    return;
                // No page (the file is gone or cannot be read): the symbol says why.
                if (outcome.value())
                    widgets->face.showPage(outcome.value());
                else
                    widgets->face.clearPage();
            });
    }
};

LibraryCardsView::LibraryCardsView(LibraryListPipeline& pipeline, std::function<std::vector<LibraryDocument>()> documents,
    ThumbnailLoader& thumbnails, Locate locate)
    : m_pipeline(pipeline)
    , m_documents(std::move(documents))
    , m_thumbnails(thumbnails)
    , m_locate(std::move(locate))
    , m_store(GObjectPtr<GListStore>::adopt(g_list_store_new(documentRowItemType())))
    , m_subtitles(m_rows, cardSubtitle)
{
    installThumbnailStyle();
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    auto setup = +[](GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        gtk_widget_set_name(box, "library.card");
        gtk_widget_set_size_request(box, cardMinimumWidth, -1);
        auto* widgets = new CardWidgets { DocumentPicture::make(cardWidth, cardHeight), CardCaption::make(), std::nullopt, std::nullopt, std::nullopt };
        gtk_widget_add_css_class(widgets->face.frame, "library-card-thumbnail");
        gtk_box_append(GTK_BOX(box), widgets->face.frame);
        gtk_box_append(GTK_BOX(box), widgets->caption.root);
        // The context menu of the card under the pointer.
        GtkGesture* press = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_SECONDARY);
        g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer) {
            GtkWidget* card = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
            auto* binding = static_cast<Binding*>(g_object_get_data(G_OBJECT(card), "binding"));
            auto* item = static_cast<GtkListItem*>(g_object_get_data(G_OBJECT(card), "list-item"));
            auto* row = item ? reinterpret_cast<DocumentRowItem*>(gtk_list_item_get_item(item)) : nullptr;
            if (!binding || !row)
                return;
            auto* view = binding->view;
            if (!view || row->row >= view->m_rows.size() || !view->m_interaction.menu)
                return;
            view->m_interaction.menu(card, view->m_rows[row->row], x, y);
        }), nullptr);
        gtk_widget_add_controller(box, GTK_EVENT_CONTROLLER(press));
        // The card owns its widgets' record, so the signals below never outlive it.
        g_object_set_data_full(G_OBJECT(box), "card", widgets, +[](gpointer data) {
            auto* widgets = static_cast<CardWidgets*>(data);
            stopLoading(*widgets);
            delete widgets;
        });
        g_object_set_data(G_OBJECT(item), "card", widgets);
        g_signal_connect(box, "map", G_CALLBACK(+[](GtkWidget* card, gpointer data) {
            auto* widgets = static_cast<CardWidgets*>(data);
            if (!widgets->face.hasPage())
                Binding::loadPicture(card, widgets);
        }), widgets);
        g_signal_connect(box, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* widgets = static_cast<CardWidgets*>(data);
            stopLoading(*widgets);
            if (widgets->target)
                widgets->face.clearPage();
        }), widgets);
        // The item outlives its child; the card reads its row from it when clicked.
        g_object_set_data(G_OBJECT(box), "list-item", item);
        gtk_list_item_set_child(item, box);
    };
    g_signal_connect(factory, "setup", G_CALLBACK(setup), nullptr);
    auto* binding = new Binding { this };
    m_binding = binding;
    auto bind = +[](GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
        auto* view = static_cast<Binding*>(data)->view;
        if (!view)
            return;
        view->m_bound.insert(item);
        Binding::fill(view, item);
    };
    g_signal_connect_data(factory, "bind", G_CALLBACK(bind), binding, +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); },
        GConnectFlags(0));
    auto unbind = +[](GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
        auto* widgets = static_cast<CardWidgets*>(g_object_get_data(G_OBJECT(item), "card"));
        auto* view = static_cast<Binding*>(data)->view;
        if (view)
            view->m_bound.erase(item);
        if (!widgets)
            return;
        stopLoading(*widgets);
        if (view)
            view->m_subtitles.unbind(widgets->caption.subtitle);
    };
    // The binding lives as long as the factory, as the bind handler's data.
    g_signal_connect(factory, "unbind", G_CALLBACK(unbind), binding);

    GtkMultiSelection* selection = gtk_multi_selection_new(G_LIST_MODEL(g_object_ref(m_store.get())));
    m_selection = GTK_SELECTION_MODEL(selection);
    GtkWidget* grid = gtk_grid_view_new(GTK_SELECTION_MODEL(selection), factory);
    m_grid = grid;
    g_signal_connect(grid, "activate", G_CALLBACK(+[](GtkGridView*, guint position, gpointer data) {
        auto* view = static_cast<LibraryCardsView*>(data);
        if (position < view->m_rows.size() && view->m_interaction.open)
            view->m_interaction.open(view->m_rows[position]);
    }), this);
    g_signal_connect(selection, "selection-changed", G_CALLBACK(+[](GtkSelectionModel* model, guint, guint, gpointer data) {
        auto* view = static_cast<LibraryCardsView*>(data);
        if (view->m_settingPicked || !view->m_interaction.picked)
            return;
        std::set<LibraryDocument::Target> picked;
        for (guint row = 0; row < view->m_rows.size(); ++row) {
            // Rows not in the grid yet keep the highlight they were given.
            const auto& target = view->m_rows[row].target;
            if (row < view->m_filled ? gtk_selection_model_is_selected(model, row) : view->m_picked.contains(target))
                picked.insert(target);
        }
        view->m_interaction.picked(std::move(picked));
    }), this);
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
    m_subtitles.stop();
    stopFilling();
    g_signal_handlers_disconnect_by_data(m_selection, this);
    g_signal_handlers_disconnect_by_data(m_grid, this);
    // The grid may outlive this view inside its window; its cards must not reach back.
    m_binding->view = nullptr;
    m_rows.clear();
    g_list_store_remove_all(m_store.get());
}

void LibraryCardsView::refresh()
{
    show(m_pipeline.shown(m_documents()));
}

void LibraryCardsView::setPicked(const std::set<LibraryDocument::Target>& targets)
{
    m_picked = targets;
    m_settingPicked = true;
    GtkBitset* selected = gtk_bitset_new_empty();
    GtkBitset* mask = gtk_bitset_new_range(0, m_filled);
    for (guint row = 0; row < m_filled; ++row) {
        if (targets.contains(m_rows[row].target))
            gtk_bitset_add(selected, row);
    }
    gtk_selection_model_set_selection(m_selection, selected, mask);
    gtk_bitset_unref(selected);
    gtk_bitset_unref(mask);
    m_settingPicked = false;
}

void LibraryCardsView::scrollTo(guint row)
{
    if (row >= m_rows.size())
        return;
    if (row >= m_filled) {
        stopFilling();
        append(static_cast<guint>(m_rows.size()) - m_filled);
    }
    gtk_widget_activate_action(m_grid, "list.scroll-to-item", "u", row);
}

void LibraryCardsView::show(std::vector<LibraryDocument> rows)
{
    stopFilling();
    // New rows drop the old highlight; the list sets it again from what it keeps.
    m_picked.clear();
    if (gtk_widget_get_mapped(m_grid)) {
        change(std::move(rows));
        return;
    }
    m_rows = std::move(rows);
    const auto count = static_cast<guint>(m_rows.size());
    // Not drawn yet: one change replaces the old rows with the first page.
    m_filled = 0;
    append(std::min(count, firstPage), g_list_model_get_n_items(G_LIST_MODEL(m_store.get())));
    if (m_filled < count)
        fillAfterFirstDraw();
}

void LibraryCardsView::change(std::vector<LibraryDocument> rows)
{
    // A card whose document is still listed stays, with its selection and focus, and a click on
    // it lands; only documents that came get new cards.
    std::vector<LibraryDocument::Target> before;
    before.reserve(m_filled);
    for (guint row = 0; row < m_filled; ++row)
        before.push_back(m_rows[row].target);
    std::vector<LibraryDocument::Target> after;
    after.reserve(rows.size());
    for (const auto& row : rows)
        after.push_back(row.target);
    auto changes = ListChanges::between<LibraryDocument::Target, DocumentTargetHash>(before, after);
    m_rows = std::move(rows);
    m_settingPicked = true;
    spliceDocumentRows(m_store.get(), changes);
    m_settingPicked = false;
    m_filled = static_cast<guint>(m_rows.size());
    std::vector<GtkListItem*> bound(m_bound.begin(), m_bound.end());
    for (auto* item : bound)
        Binding::fill(this, item);
}

void LibraryCardsView::append(guint count, guint replacing)
{
    std::vector<gpointer> items(count);
    for (guint index = 0; index < count; ++index)
        items[index] = makeDocumentRow(m_filled + index);
    m_settingPicked = true;
    g_list_store_splice(m_store.get(), m_filled, replacing, items.data(), count);
    // Rows highlighted before they were in the grid are highlighted as they come.
    for (guint index = 0; index < count && !m_picked.empty(); ++index) {
        if (m_picked.contains(m_rows[m_filled + index].target))
            gtk_selection_model_select_item(m_selection, m_filled + index, FALSE);
    }
    m_settingPicked = false;
    m_filled += count;
    for (auto* item : items)
        g_object_unref(item);
}

void LibraryCardsView::fillAfterFirstDraw()
{
    // A frame's ticks come before its drawing; a page added from an idle turn after the first
    // tick comes after the frame has been drawn.
    m_drawnTick = gtk_widget_add_tick_callback(m_grid, +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto* view = static_cast<LibraryCardsView*>(data);
        view->m_drawnTick = 0;
        view->m_filling = g_idle_add(&LibraryCardsView::fillNextPage, view);
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

gboolean LibraryCardsView::fillNextPage(gpointer data)
{
    auto* view = static_cast<LibraryCardsView*>(data);
    const auto count = static_cast<guint>(view->m_rows.size());
    const guint left = count - view->m_filled;
    view->append(view->m_filled < pagedRows ? std::min(left, page) : left);
    if (view->m_filled < count)
        return G_SOURCE_CONTINUE;
    view->m_filling = 0;
    return G_SOURCE_REMOVE;
}

void LibraryCardsView::stopFilling()
{
    if (m_drawnTick)
        gtk_widget_remove_tick_callback(m_grid, std::exchange(m_drawnTick, 0));
    if (m_filling)
        g_source_remove(std::exchange(m_filling, 0));
}

}
