/*
 * Builds the pane that lists a library's documents: a header with search, style and sort controls,
 * a filter strip, and a stack that shows cards, a table or an empty state. User input goes to the
 * list model or the document actions, and the model's change signal comes back to render(), which
 * rewrites the header, the rows and the visible page. Changes in the app's data take a slower
 * road, through one queued idle that refreshes the model. build() has to run before the other
 * methods, since it creates the widgets and views they use. The queued callbacks hold a bare State
 * pointer, so the destructor removes them while the state still exists.
 */
#include <LibraryBrowser/LibraryListView.h>

#include <LibraryBrowser/AppModelLibrarySource.h>
#include <LibraryBrowser/LibraryCardsView.h>
#include <LibraryBrowser/LibraryDocumentActions.h>
#include <LibraryBrowser/LibraryListModel.h>
#include <LibraryBrowser/LibraryTableView.h>
#include <LibraryBrowser/MenuRendering.h>
#include <LibraryBrowser/ThumbnailLoader.h>

#include <AppModel/AppModel.h>
#include <AppModel/AppServices.h>
#include <AppModel/PopoverWithinWindow.h>
#include <MovedAndMissing/ShowInFilesAlert.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <array>

namespace ostrel {

namespace {

// The search field's width: room for a few words of a query.
constexpr int searchWidth = 180;
// In a compact header, where a phone-wide window leaves the bar little more than the field.
constexpr int compactSearchWidth = 120;

const char* const noDocumentsText = "Add files or a folder from this project's menu in the sidebar, or drag them onto it.";

// One style as both the header's buttons and the narrow header's "View As" menu offer it, so the
// two list the same styles in the same order.
struct StyleChoice {
    LibraryViewStyle style;
    const char* title;
    const char* icon;
};

// A position here is also the position in State::styleButtons, which renderHeader() relies on when
// it matches buttons to the stored style. A fourth style needs both arrays made longer.
constexpr std::array<StyleChoice, 3> styleChoices { {
    { LibraryViewStyle::cards, "Cards", "view-grid-symbolic" },
    { LibraryViewStyle::previews, "List with Previews", "view-list-symbolic" },
    { LibraryViewStyle::list, "List", "view-list-bullet-symbolic" },
} };

// These strings are the targets of the "sort-by" action, so menu entries and action state both get
// them here. The name case leaves the switch, so that every path ends in a return.
const char* sortKeyName(SortKey key)
{
    switch (key) {
    case SortKey::place:
        return "place";
    case SortKey::opened:
        return "opened";
    case SortKey::name:
        break;
    }
    return "name";
}

// Inverts sortKeyName() by trying each key, which keeps the spelling in one place. A key left out
// of this list would have a menu entry that does nothing, because the action's handler ignores an
// empty result.
std::optional<SortKey> sortKeyFromName(std::string_view name)
{
    for (auto key : { SortKey::name, SortKey::place, SortKey::opened }) {
        if (name == sortKeyName(key))
            return key;
    }
    return std::nullopt;
}

// The file whose picture a card or row shows; GitHub documents have none here.
std::optional<std::filesystem::path> localFile(const LibraryDocument& document)
{
    if (document.remote || !document.path)
        return std::nullopt;
    return std::filesystem::path(*document.path);
}

GtkWidget* button(const char* label, std::function<void()> action, std::vector<SignalConnection>& connections)
{
    GtkWidget* widget = gtk_button_new_with_label(label);
    connections.push_back(connectSignal(widget, "clicked", [action = std::move(action)] {
        // An empty std::function throws when called, so a button made without an action stays
        // clickable and does nothing.
        if (action)
            action();
    }));
    return widget;
}

}

// Everything the list owns, held behind a pointer by LibraryListView. Members are constructed in
// the order they are declared, and several take an earlier one: the model takes the source, and
// the menu context takes the model's queries. Moving a declaration can hand out a member that does
// not exist yet.
struct LibraryListView::State {
    // The actions parameter has been moved from by the time documentActions is set up, hence
    // this->actions there. The desk request closure holds a reference to the app, which therefore
    // has to outlive this state.
    State(GtkWindow* window, AppModel& app, AppServices services, Observable<std::optional<Uuid>>& selection, LibraryListActions actions)
        : window(window)
        , app(app)
        , services(services)
        , actions(std::move(actions))
        , source(app)
        , model(source, services.settings)
        , documentActions(app.store(), services.settings, { selection, this->actions.edit, [&app](const Uuid& pointer) { app.deskRequest.set(pointer); } })
        , menuContext(app, model.queries(), sharedOpenWith())
        , thumbnails(ThumbnailLoader::drawingPool())
    {
    }

    GtkWindow* window;
    AppModel& app;
    AppServices services;
    LibraryListActions actions;
    AppModelLibrarySource source;
    LibraryListModel model;
    LibraryDocumentActions documentActions;
    AppModelMenuContext menuContext;
    // Used by both the cards and the table's previews, and declared before them so that it is
    // destroyed after them.
    ThumbnailLoader thumbnails;
    // What the cards and rows show beside a name; declared before the views that read it.
    DocumentCellParts cellParts;
    // Null until build() makes them. The sort handler connected earlier, in header(), tests the
    // table for this reason.
    std::unique_ptr<LibraryCardsView> cards;
    std::unique_ptr<LibraryTableView> table;

    GtkWidget* root = nullptr;
    GtkLabel* title = nullptr;
    GtkLabel* subtitle = nullptr;
    GtkSearchEntry* search = nullptr;
    GtkWidget* filterSlot = nullptr;
    std::array<GtkToggleButton*, 3> styleButtons {};
    GtkMenuButton* sortButton = nullptr;
    // Narrow, the style choice and the sort menu give way to one menu of both.
    GtkWidget* styleBox = nullptr;
    GtkMenuButton* viewMenuButton = nullptr;
    // The last widths measured while the two controls were visible. fitHeader() needs them when
    // they are hidden, to tell whether there is room to bring them back.
    int styleBoxWidth = 0;
    int sortButtonWidth = 0;
    bool compactHeader = false;
    // Narrower still, the title and count take a row of their own above the controls.
    GtkBox* heading = nullptr;
    GtkWidget* headingTitles = nullptr;
    GtkBox* headingControls = nullptr;
    bool stackedHeader = false;
    GtkAdjustment* headerAcross = nullptr;
    // Id of a queued main loop source, zero when none waits; refreshSource and revealSource follow
    // the same rule. Each callback zeroes its own id first, so that nobody later removes a source
    // that has already run.
    guint headerFitSource = 0;
    GObjectPtr<GSimpleActionGroup> listActions;
    GtkRevealer* filterBar = nullptr;
    GtkLabel* filterLabel = nullptr;
    GtkStack* stack = nullptr;
    AdwStatusPage* noResults = nullptr;
    GtkWidget* popover = nullptr;
    // Owns the menu model and the actions behind the popover, so it has to stay as long as the
    // popover can be used.
    RenderedMenu shownMenu;

    // The row revision and style the views were last filled from. An empty style matches no real
    // one, which makes the next list() fill them again.
    std::uint64_t listedRevision = 0;
    std::optional<LibraryViewStyle> listedStyle;
    // True while render() writes to the widgets, so that the style buttons' handlers do not take
    // the program's own changes for a user's choice.
    bool rendering = false;
    guint refreshSource = 0;
    guint revealSource = 0;
    // The document the waiting timeout will scroll to. A newer reveal replaces it.
    std::optional<LibraryDocument::Target> revealing;
    std::optional<Uuid> pendingReveal;
    std::vector<SignalConnection> connections;
    std::vector<Subscription> subscriptions;

    void build();
    GtkWidget* header();
    GtkWidget* emptyHome();
    void render();
    void renderHeader();
    void list();
    void scheduleRefresh();
    void runReveal(const Uuid& pointer);
    void showMenu(std::vector<LibraryDocument> documents, GtkWidget* anchor, double x, double y);
    void updateSortMenu();
    void fitHeader(int width);
    struct FieldWidths {
        // The narrowest the field can be laid out when no width is asked of it.
        int least = 0;
        // What the bar gives the field where it has room: more than the width asked of it where
        // the field's own natural width is more.
        int natural = 0;
    };
    FieldWidths measureSearch();
    int placeholderWidth();
};

// Nests two boxes: the heading holds the titles and the controls, and only the heading turns
// vertical when space is short, so the controls stay in one row. The widget returned is the
// scrolled window around the heading. Also fills listActions, which build() attaches to the root
// afterwards.
GtkWidget* LibraryListView::State::header()
{
    heading = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
    GtkWidget* headingWidget = GTK_WIDGET(heading);
    gtk_widget_set_margin_start(headingWidget, 12);
    gtk_widget_set_margin_end(headingWidget, 12);
    gtk_widget_set_margin_top(headingWidget, 8);
    gtk_widget_set_margin_bottom(headingWidget, 8);
    headingControls = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
    GtkWidget* bar = GTK_WIDGET(headingControls);

    GtkWidget* titles = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    title = GTK_LABEL(gtk_label_new(nullptr));
    gtk_widget_add_css_class(GTK_WIDGET(title), "title-3");
    gtk_label_set_xalign(title, 0);
    // An ellipsized label may be laid out narrower than its text. That is why fitHeader() compares
    // natural widths: the least width would not show that the title is being cut.
    gtk_label_set_ellipsize(title, PANGO_ELLIPSIZE_END);
    subtitle = GTK_LABEL(gtk_label_new(nullptr));
    gtk_widget_add_css_class(GTK_WIDGET(subtitle), "dim-label");
    gtk_label_set_xalign(subtitle, 0);
    gtk_label_set_ellipsize(subtitle, PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(titles), GTK_WIDGET(title));
    gtk_box_append(GTK_BOX(titles), GTK_WIDGET(subtitle));
    gtk_widget_set_hexpand(titles, TRUE);
    headingTitles = titles;
    gtk_box_append(heading, titles);
    gtk_box_append(heading, bar);

    search = GTK_SEARCH_ENTRY(gtk_search_entry_new());
    g_object_set(search, "placeholder-text", "Search documents", nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(search), GTK_ACCESSIBLE_PROPERTY_LABEL, "Search documents", -1);
    gtk_widget_set_name(GTK_WIDGET(search), "library.search");
    // Room for a query, and no more: the other controls give way before the field does, and
    // what is left goes to the title.
    gtk_widget_set_size_request(GTK_WIDGET(search), searchWidth, -1);
    gtk_editable_set_max_width_chars(GTK_EDITABLE(search), 1);
    // GtkSearchEntry sends "search-changed" a short moment after the last keystroke, so typing a
    // word does not filter the list at every letter.
    connections.push_back(connectSignal(search, "search-changed", [this] { model.setQuery(gtk_editable_get_text(GTK_EDITABLE(search))); }));
    gtk_box_append(GTK_BOX(bar), GTK_WIDGET(search));

    // Empty until setFilterMenu() puts a menu in it. Being a visible child it still takes its gap
    // in the bar, which the sums in fitHeader() count.
    filterSlot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(bar), filterSlot);

    GtkWidget* styles = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(styles, "linked");
    gtk_widget_set_tooltip_text(styles, "View as cards, a list with previews, or a list");
    gtk_accessible_update_property(GTK_ACCESSIBLE(styles), GTK_ACCESSIBLE_PROPERTY_LABEL, "View", -1);
    for (std::size_t index = 0; index < styleChoices.size(); ++index) {
        const StyleChoice& choice = styleChoices[index];
        GtkWidget* toggle = gtk_toggle_button_new();
        gtk_button_set_icon_name(GTK_BUTTON(toggle), choice.icon);
        gtk_widget_set_tooltip_text(toggle, choice.title);
        gtk_accessible_update_property(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_PROPERTY_LABEL, choice.title, -1);
        // Each later button joins the group of the first, so pressing one releases the others.
        if (index > 0)
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(toggle), styleButtons[0]);
        styleButtons[index] = GTK_TOGGLE_BUTTON(toggle);
        LibraryViewStyle style = choice.style;
        // A change of style emits "toggled" twice, for the button released and for the one
        // pressed. Only the one now active reports its style, and neither does while render() is
        // setting them.
        connections.push_back(connectSignal(toggle, "toggled", [this, toggle, style] {
            if (!rendering && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)))
                model.setStyle(style);
        }));
        gtk_box_append(GTK_BOX(styles), toggle);
    }
    gtk_box_append(GTK_BOX(bar), styles);
    styleBox = styles;

    // The sort menu: a radio choice over one stateful action.
    listActions = GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new());
    GSimpleAction* sortBy = g_simple_action_new_stateful("sort-by", G_VARIANT_TYPE_STRING, g_variant_new_string("name"));
    // With a handler connected, GSimpleAction no longer stores a requested state by itself. The
    // state changes only in here, so a string that names no key leaves both the menu's mark and
    // the order as they were.
    connections.push_back(connectSignal(sortBy, "change-state", [this](GSimpleAction* action, GVariant* value) {
        if (auto key = sortKeyFromName(g_variant_get_string(value, nullptr))) {
            g_simple_action_set_state(action, value);
            // Through the table, so its header shows the same order.
            if (table) {
                // Name is column 0, place column 1 and opened column 3; the second argument is
                // false for opened alone. Choosing "opened" thus calls sortBy(3, false). These
                // numbers have to follow the table's columns if those change.
                int column = *key == SortKey::name ? 0 : (*key == SortKey::place ? 1 : 3);
                table->sortBy(column, *key != SortKey::opened);
            } else
                model.setSortKey(*key);
        }
    }));
    g_action_map_add_action(G_ACTION_MAP(listActions.get()), G_ACTION(sortBy));
    // The action group keeps its own reference, so the one from creation is given up.
    g_object_unref(sortBy);
    // The style choice as a menu, for a narrow header.
    GSimpleAction* styleAction = g_simple_action_new_stateful("style", G_VARIANT_TYPE_STRING, g_variant_new_string(""));
    // Follows the pattern of "sort-by": a string that is no known style is dropped before it
    // reaches the state or the model.
    connections.push_back(connectSignal(styleAction, "change-state", [this](GSimpleAction* action, GVariant* value) {
        if (auto style = libraryViewStyleFromRawValue(g_variant_get_string(value, nullptr))) {
            g_simple_action_set_state(action, value);
            if (!rendering)
                model.setStyle(*style);
        }
    }));
    g_action_map_add_action(G_ACTION_MAP(listActions.get()), G_ACTION(styleAction));
    g_object_unref(styleAction);
    sortButton = GTK_MENU_BUTTON(gtk_menu_button_new());
    gtk_menu_button_set_icon_name(sortButton, "view-sort-descending-symbolic");
    gtk_widget_set_tooltip_text(GTK_WIDGET(sortButton), "Sort documents");
    gtk_accessible_update_property(GTK_ACCESSIBLE(sortButton), GTK_ACCESSIBLE_PROPERTY_LABEL, "Sort", -1);
    keepPopoverWithinWindow(sortButton);
    gtk_box_append(GTK_BOX(bar), GTK_WIDGET(sortButton));

    viewMenuButton = GTK_MENU_BUTTON(gtk_menu_button_new());
    gtk_menu_button_set_icon_name(viewMenuButton, "view-more-symbolic");
    gtk_widget_set_tooltip_text(GTK_WIDGET(viewMenuButton), "View and sort documents");
    gtk_accessible_update_property(GTK_ACCESSIBLE(viewMenuButton), GTK_ACCESSIBLE_PROPERTY_LABEL, "View Options", -1);
    // Hidden to agree with compactHeader and stackedHeader, which start false. fitHeader() touches
    // visibility only when one of those flags changes, so the first arrangement has to match them.
    gtk_widget_set_visible(GTK_WIDGET(viewMenuButton), FALSE);
    keepPopoverWithinWindow(viewMenuButton);
    gtk_box_append(GTK_BOX(bar), GTK_WIDGET(viewMenuButton));

    // The header takes the pane's width, however narrow, and hears of it: the bar inside is laid
    // out at least at its own least width and chooses what it shows for the width it has.
    GtkWidget* fit = gtk_scrolled_window_new();
    // The external policy draws no scrollbar yet lets the window be narrower than its child, so
    // the horizontal page size is the width the pane really has. Vertically there is no scrolling,
    // so the height follows the heading, also when it takes two rows.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(fit), GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(fit), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(fit), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(fit), headingWidget);
    headerAcross = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(fit));
    connections.push_back(connectSignal(headerAcross, "notify::page-size", [this] {
        // Not while the header is being laid out.
        if (headerFitSource)
            g_source_remove(headerFitSource);
        // A fit already waiting is replaced, so a run of size changes ends in one fit that reads
        // the width at that time. The priority is above the default idle used by
        // scheduleRefresh(), so the header settles before a queued refresh.
        headerFitSource = g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer data) -> gboolean {
            auto* state = static_cast<State*>(data);
            // Zeroed before the fit, because a page-size change during it would store a new id,
            // and clearing afterwards would lose that id.
            state->headerFitSource = 0;
            state->fitHeader(int(gtk_adjustment_get_page_size(state->headerAcross)));
            return G_SOURCE_REMOVE;
        }, this, nullptr);
    }));
    return fit;
}

// Takes the requested width off, measures, and puts the request back. If 180 is asked of a field
// whose own least is 150, measuring with the request in place would give a least of 180, and the
// compact header could never bring the field down to 150.
LibraryListView::State::FieldWidths LibraryListView::State::measureSearch()
{
    // Measured without the width asked of it, which the toolkit counts in.
    int askedWidth = -1;
    int askedHeight = -1;
    gtk_widget_get_size_request(GTK_WIDGET(search), &askedWidth, &askedHeight);
    gtk_widget_set_size_request(GTK_WIDGET(search), -1, askedHeight);
    FieldWidths widths;
    gtk_widget_measure(GTK_WIDGET(search), GTK_ORIENTATION_HORIZONTAL, -1, &widths.least, &widths.natural, nullptr, nullptr);
    gtk_widget_set_size_request(GTK_WIDGET(search), askedWidth, askedHeight);
    return widths;
}

// Adds the text's measured width to the difference between the field's width and its inner text
// area. With a placeholder of 120, a field of 180 and a text area of 140, the result is 120 + 180
// - 140 = 160. Before layout it returns 0, which drops out of the std::max in fitHeader().
int LibraryListView::State::placeholderWidth()
{
    // The placeholder in the field's font, with what the field draws around its text (its symbol
    // and padding), once it has been laid out.
    GtkWidget* text = nullptr;
    // The search entry draws its text in a GtkText child, which has no accessor on the entry, so
    // it is looked for among the direct children.
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(search)); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_TEXT(child))
            text = child;
    }
    if (!text || gtk_widget_get_width(text) <= 0)
        return 0;
    const char* placeholder = gtk_text_get_placeholder_text(GTK_TEXT(text));
    PangoLayout* layout = gtk_widget_create_pango_layout(text, placeholder ? placeholder : "");
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    // gtk_widget_create_pango_layout() hands over a new layout, which the caller has to release.
    g_object_unref(layout);
    return width + gtk_widget_get_width(GTK_WIDGET(search)) - gtk_widget_get_width(text);
}

// Chooses between three arrangements: all controls beside the title, compact with a single menu
// button, and compact with the title on its own row. Besides changes of size, renderHeader() and
// setFilterMenu() call it, since a longer title or a new filter menu changes what fits. The sums
// use widths that do not depend on the arrangement now shown, so the choice does not swing back
// and forth at one size.
void LibraryListView::State::fitHeader(int width)
{
    // The page size is zero until the header has been laid out, and a choice made from that would
    // always be the narrowest.
    if (width <= 0)
        return;
    GtkWidget* bar = GTK_WIDGET(heading);
    // The style buttons and the sort button keep their size: measured while they show.
    if (!compactHeader) {
        // Skipped when compact, because a hidden widget measures as zero and would make the full
        // header seem to fit too early.
        gtk_widget_measure(styleBox, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &styleBoxWidth, nullptr, nullptr);
        gtk_widget_measure(GTK_WIDGET(sortButton), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &sortButtonWidth, nullptr, nullptr);
    }
    auto natural = [](GtkWidget* widget) {
        int width = 0;
        gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
        return width;
    };
    const int spacing = gtk_box_get_spacing(GTK_BOX(bar));
    const int margins = gtk_widget_get_margin_start(bar) + gtk_widget_get_margin_end(bar);
    const int titles = natural(headingTitles);
    // The field as it would stand: its own least may be wider than the width asked of it, and
    // beside the title it keeps room for its whole placeholder. Where the bar has room, it gives
    // the field its natural width, which may be wider still: the title is whole only beside that.
    const auto measured = measureSearch();
    const int field = std::max(measured.least, placeholderWidth());
    const int fullField = std::max(searchWidth, field);
    const int compactField = std::max(compactSearchWidth, field);
    const int fullShown = std::max(fullField, measured.natural);
    const int compactShown = std::max(compactField, measured.natural);
    // Four gaps: one between titles and controls, three among the four visible controls. With
    // margins 24, titles 200, field 180, an empty slot, styles 102, sort button 34 and a spacing
    // of 8, the sum is 572, so a pane of 571 goes compact and one of 572 does not.
    const int full = margins + titles + fullShown + natural(filterSlot) + styleBoxWidth + sortButtonWidth + 4 * spacing;
    const bool compact = width < full;
    // The view menu's button is the sort button's size. Where the title or the count would be
    // cut beside the controls, they take a row of their own.
    const int compactControls = compactShown + natural(filterSlot) + sortButtonWidth + 2 * spacing;
    // With the same widths and a compact field of 120, the controls need 120 + 0 + 34 + 16 = 170,
    // and the whole 24 + 200 + 8 + 170 = 402. A pane of 401 therefore stacks. A full header is
    // never stacked.
    const bool stacked = compact && width < margins + titles + spacing + compactControls;
    // Set before the early return, because the width the field needs can change, as when the
    // placeholder is first measurable, while the arrangement stays the same.
    gtk_widget_set_size_request(GTK_WIDGET(search), compact ? compactField : fullField, -1);
    if (compact == compactHeader && stacked == stackedHeader)
        return;
    compactHeader = compact;
    stackedHeader = stacked;
    gtk_widget_set_visible(styleBox, !compact);
    gtk_widget_set_visible(GTK_WIDGET(sortButton), !compact);
    gtk_widget_set_visible(GTK_WIDGET(viewMenuButton), compact);
    gtk_orientable_set_orientation(GTK_ORIENTABLE(heading), stacked ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL);
    // On a row of its own the field takes what the other controls leave.
    gtk_widget_set_hexpand(GTK_WIDGET(search), stacked);
}

// The page for an empty Home. Its buttons keep copies of the window's actions, and their
// connections join the state's list, which the destructor clears.
GtkWidget* LibraryListView::State::emptyHome()
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    GtkWidget* icon = gtk_image_new_from_icon_name("text-x-generic-symbolic");
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 40);
    GtkWidget* text = gtk_label_new("Drop a markdown file or folder, or open one.");
    gtk_widget_add_css_class(text, "dim-label");
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(buttons), button("Open File", actions.openFile, connections));
    gtk_box_append(GTK_BOX(buttons), button("Add Folder", actions.addFolder, connections));
    gtk_box_append(GTK_BOX(box), icon);
    gtk_box_append(GTK_BOX(box), text);
    gtk_box_append(GTK_BOX(box), buttons);
    return box;
}

// The order matters: header() creates the action group inserted right after it, the views are made
// before they get their parts and callbacks, and the subscriptions come last, so that no change
// can reach render() while the widgets are incomplete.
void LibraryListView::State::build()
{
    root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(root, "library.list");
    gtk_widget_set_hexpand(root, TRUE);
    gtk_widget_set_vexpand(root, TRUE);
    gtk_box_append(GTK_BOX(root), header());
    // This prefix is the "library." in the action names that updateSortMenu() writes. Attached to
    // the root, it is found by the menu buttons anywhere below.
    gtk_widget_insert_action_group(root, "library", G_ACTION_GROUP(listActions.get()));

    filterBar = GTK_REVEALER(gtk_revealer_new());
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_add_css_class(bar, "toolbar");
    filterLabel = GTK_LABEL(gtk_label_new(nullptr));
    gtk_widget_set_hexpand(GTK_WIDGET(filterLabel), TRUE);
    gtk_label_set_xalign(filterLabel, 0);
    gtk_box_append(GTK_BOX(bar), GTK_WIDGET(filterLabel));
    gtk_box_append(GTK_BOX(bar), button("Clear", [this] {
        // The filters belong to the pipeline, so the model is told to refresh once they are gone.
        model.pipeline().clearFilters();
        model.refresh();
    }, connections));
    gtk_revealer_set_child(filterBar, bar);
    gtk_box_append(GTK_BOX(root), GTK_WIDGET(filterBar));

    stack = GTK_STACK(gtk_stack_new());
    // The window gives the list its size: only the page shown is measured, not the empty states
    // and the other style's view behind it.
    gtk_stack_set_hhomogeneous(stack, FALSE);
    gtk_stack_set_vhomogeneous(stack, FALSE);
    gtk_widget_set_vexpand(GTK_WIDGET(stack), TRUE);
    // The names given to the pages are the ones render() switches to and shownPage() returns, so a
    // renamed page has to change in both places.
    gtk_stack_add_named(stack, emptyHome(), "home-empty");
    GtkWidget* none = adw_status_page_new();
    adw_status_page_set_title(ADW_STATUS_PAGE(none), "No Documents");
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(none), "text-x-generic-symbolic");
    adw_status_page_set_description(ADW_STATUS_PAGE(none), noDocumentsText);
    gtk_stack_add_named(stack, none, "no-documents");
    GtkWidget* results = adw_status_page_new();
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(results), "system-search-symbolic");
    adw_status_page_set_description(ADW_STATUS_PAGE(results), "Check the spelling or try a new search.");
    noResults = ADW_STATUS_PAGE(results);
    gtk_stack_add_named(stack, results, "no-results");

    // Reads the model at each call, so a view that asks gets the documents passing the filter at
    // that moment and not those from the time it was built.
    auto documents = [this] { return model.filtered(); };
    cards = std::make_unique<LibraryCardsView>(model.pipeline(), documents, thumbnails, localFile);
    table = std::make_unique<LibraryTableView>(model.pipeline(), documents);
    // The list's own search field narrows both views.
    gtk_widget_set_visible(GTK_WIDGET(table->searchEntry()), FALSE);
    cellParts.locationLine = [this](const LibraryDocument& document) {
        return std::make_unique<PathLinkView>(document, app, [this](const LibraryDocument& shown, const MissingFolder& folder) {
            documentActions.relink(shown, folder.folder, folder.exists);
        });
    };
    // Passed by address, since setLabelViews() fills the label parts of this same object later.
    cards->setCellParts(&cellParts);
    table->setCellParts(&cellParts);
    auto open = [this](const LibraryDocument& document) { documentActions.open(document.target); };
    auto picked = [this](std::set<LibraryDocument::Target> targets) { model.setPicked(std::move(targets)); };
    // A card's menu is for that card alone, whereas the table's callback asks the model which
    // documents a click on the row stands for.
    cards->setInteraction({ open, picked, [this](GtkWidget* card, const LibraryDocument& document, double x, double y) {
        showMenu({ document }, card, x, y);
    } });
    table->setInteraction({ open, picked,
        [this](const LibraryDocument& clicked, GtkWidget* anchor, double x, double y) {
            showMenu(model.menuDocuments(clicked.target), anchor, x, y);
        },
        [this](std::vector<SortComparator> order) { model.setSortOrder(std::move(order)); } });
    gtk_stack_add_named(stack, cards->widget(), "cards");
    gtk_stack_add_named(stack, table->widget(), "table");
    gtk_box_append(GTK_BOX(root), GTK_WIDGET(stack));

    // The direct route: a change in the model is drawn at once. Changes in the app's data go
    // through the idle instead and arrive here when the refresh makes the model report.
    subscriptions.push_back(model.changed.observe([this](int) { render(); }));
    // Library edits arrive in bursts; the list follows once they settle on the main loop.
    auto later = [this](const auto&) { scheduleRefresh(); };
    subscriptions.push_back(app.recents.observe(later));
    subscriptions.push_back(app.projects.observe(later));
    subscriptions.push_back(app.labels.observe(later));
    subscriptions.push_back(app.labelsByPointer.observe(later));
    subscriptions.push_back(app.fileTags.observe(later));
    subscriptions.push_back(app.treeRevision.observe(later));
    subscriptions.push_back(app.states.observe(later));
    subscriptions.push_back(app.paths.observe(later));
    subscriptions.push_back(app.listings.observe(later));
    subscriptions.push_back(app.remoteFiles.observe(later));
}

// The first call queues an idle and later ones return until it has run, so edits to projects,
// labels and paths in one burst cost a single refresh. Unlike the header's fit, a waiting refresh
// is not put off by new calls.
void LibraryListView::State::scheduleRefresh()
{
    if (refreshSource)
        return;
    refreshSource = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
        auto* state = static_cast<State*>(data);
        // Cleared first, so that a change made during the refresh can queue another one.
        state->refreshSource = 0;
        state->model.refresh();
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

// Builds both menus anew from the pipeline's sort choices, and runs again in setScope() so that
// the titles are those of the new scope. The sort section is built once and placed in both the
// sort menu and the narrow header's menu.
void LibraryListView::State::updateSortMenu()
{
    auto menu = GObjectPtr<GMenu>::adopt(g_menu_new());
    auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
    for (const auto& choice : model.pipeline().sortChoices()) {
        // The part after "::" is the string handed to the action, as in "library.sort-by::opened".
        // GTK marks the entry whose string equals the action's state, which makes the entries a
        // radio choice.
        std::string action = std::string("library.sort-by::") + sortKeyName(choice.key);
        g_menu_append(section.get(), choice.title.c_str(), action.c_str());
    }
    g_menu_append_section(menu.get(), "Sort By", G_MENU_MODEL(section.get()));
    gtk_menu_button_set_menu_model(sortButton, G_MENU_MODEL(menu.get()));

    auto viewMenu = GObjectPtr<GMenu>::adopt(g_menu_new());
    auto styleSection = GObjectPtr<GMenu>::adopt(g_menu_new());
    for (const auto& choice : styleChoices) {
        // The raw value written here is what the "style" action turns back into a style with
        // libraryViewStyleFromRawValue().
        std::string action = "library.style::" + std::string(rawValue(choice.style));
        g_menu_append(styleSection.get(), choice.title, action.c_str());
    }
    g_menu_append_section(viewMenu.get(), "View As", G_MENU_MODEL(styleSection.get()));
    g_menu_append_section(viewMenu.get(), "Sort By", G_MENU_MODEL(section.get()));
    gtk_menu_button_set_menu_model(viewMenuButton, G_MENU_MODEL(viewMenu.get()));
}

// Copies the model's state into the header. It sets the toggle buttons, which emits their signals,
// so it has to run with the rendering flag set, as render() does.
void LibraryListView::State::renderHeader()
{
    std::string titleText = model.title();
    gtk_label_set_text(title, titleText.c_str());
    std::string count = model.countText();
    gtk_label_set_text(subtitle, count.c_str());

    // An unknown stored style shows cards with no segment chosen.
    auto stored = libraryViewStyleFromRawValue(model.styleRaw());
    for (std::size_t index = 0; index < styleChoices.size(); ++index)
        gtk_toggle_button_set_active(styleButtons[index], stored == styleChoices[index].style);

    GAction* styleAction = g_action_map_lookup_action(G_ACTION_MAP(listActions.get()), "style");
    // Setting the state directly emits no "change-state", so neither this nor the sort state below
    // calls back into the model. The empty string for an unknown style matches no menu entry.
    g_simple_action_set_state(G_SIMPLE_ACTION(styleAction), g_variant_new_string(stored ? std::string(rawValue(*stored)).c_str() : ""));

    GAction* sortBy = g_action_map_lookup_action(G_ACTION_MAP(listActions.get()), "sort-by");
    g_simple_action_set_state(G_SIMPLE_ACTION(sortBy), g_variant_new_string(sortKeyName(model.pipeline().sortKey())));

    auto filter = model.pipeline().filterText();
    gtk_label_set_text(filterLabel, filter ? filter->c_str() : "");
    gtk_revealer_set_reveal_child(filterBar, filter.has_value());
    // A longer title may need the narrow header at the same width.
    if (headerAcross)
        fitHeader(int(gtk_adjustment_get_page_size(headerAcross)));
}

// Fills the views only when the rows or the style changed. Renders that merely move the selection
// or the count leave the rows in place. Previews and plain list share the table but count as
// different styles, so switching between them fills it again.
void LibraryListView::State::list()
{
    LibraryViewStyle style = model.style();
    bool tableStyle = style != LibraryViewStyle::cards;
    if (listedRevision == model.rowsRevision() && listedStyle == style)
        return;
    listedRevision = model.rowsRevision();
    listedStyle = style;
    // Only the view on screen is filled; the other is emptied so it holds no stale rows.
    if (tableStyle) {
        table->setPreviews(style == LibraryViewStyle::previews, &thumbnails, localFile);
        table->show(model.shown());
        cards->show({});
    } else {
        cards->show(model.shown());
        table->show({});
    }
}

// Runs on each change of the model. Rows are listed before the selection is set, because the
// selection refers to rows the view has to hold already.
void LibraryListView::State::render()
{
    rendering = true;
    renderHeader();
    list();
    const char* page = "cards";
    switch (model.content()) {
    case LibraryListContent::homeEmpty:
        page = "home-empty";
        break;
    case LibraryListContent::noDocuments:
        page = "no-documents";
        break;
    case LibraryListContent::noResults: {
        page = "no-results";
        std::string text = "No Results for \u201C" + model.query() + "\u201D";
        adw_status_page_set_title(noResults, text.c_str());
        break;
    }
    case LibraryListContent::cards:
        break;
    case LibraryListContent::table:
        page = "table";
        break;
    }
    gtk_stack_set_visible_child_name(stack, page);
    // Goes by the style and not by the page, so the view of the current style gets the selection
    // even while an empty state covers it.
    if (model.style() == LibraryViewStyle::cards)
        cards->setPicked(model.picked());
    else
        table->setPicked(model.picked());
    rendering = false;
}

// Asks the model to bring the document into the list, then scrolls to it from a timeout. If the
// model finds no target, nothing changes, and a scroll already waiting still runs. Otherwise the
// earlier timeout is dropped and only the newest document is scrolled to.
void LibraryListView::State::runReveal(const Uuid& pointer)
{
    auto target = model.reveal(pointer);
    if (!target)
        return;
    revealing = target;
    if (revealSource)
        g_source_remove(revealSource);
    // A moment for the new rows to be laid out before scrolling to one of them.
    revealSource = g_timeout_add(50, +[](gpointer data) -> gboolean {
        auto* state = static_cast<State*>(data);
        state->revealSource = 0;
        if (!state->revealing)
            return G_SOURCE_REMOVE;
        // The style is read when the timeout fires, since it may have changed in the meantime.
        // Cards scroll by row number, so a document no longer shown has no index and the cards
        // stay where they are.
        if (state->model.style() == LibraryViewStyle::cards) {
            if (auto row = state->model.shownIndex(*state->revealing))
                state->cards->scrollTo(static_cast<guint>(*row));
        } else
            state->table->scrollTo(*state->revealing);
        return G_SOURCE_REMOVE;
    }, this);
}

// Builds the menu for the given documents and opens it at a point in the anchor's coordinates.
// When there is nothing to offer it returns early and leaves a menu already open alone.
void LibraryListView::State::showMenu(std::vector<LibraryDocument> documents, GtkWidget* anchor, double x, double y)
{
    auto items = DocumentMenu::build(documents, model.scope(), documentActions.menuActions(), menuContext);
    if (items.empty())
        return;
    shownMenu = renderMenu(items, "document");
    gtk_widget_insert_action_group(root, "document", G_ACTION_GROUP(shownMenu.actions.get()));
    // A popover attached with gtk_widget_set_parent() is not removed by its parent, so the old one
    // is unparented by hand before a new one takes its place.
    if (popover) {
        gtk_popover_popdown(GTK_POPOVER(popover));
        gtk_widget_unparent(popover);
        popover = nullptr;
    }
    // Parented to the list, which outlives any card or row the menu was asked for.
    double rootX = x;
    // The popover is placed in the root's coordinates. A click at 10, 5 in a card that sits at
    // 200, 300 in the list becomes 210, 305.
    double rootY = y;
    if (anchor && anchor != root)
        gtk_widget_translate_coordinates(anchor, root, x, y, &rootX, &rootY);
    popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(shownMenu.menu.get()));
    gtk_widget_set_parent(popover, root);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_widget_set_halign(popover, GTK_ALIGN_START);
    GdkRectangle point { static_cast<int>(rootX), static_cast<int>(rootY), 1, 1 };
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &point);
    // A popover can only open over a widget on screen. For an unmapped list the menu is still
    // built, and popupMenu() can return its model.
    if (gtk_widget_get_mapped(root))
        gtk_popover_popup(GTK_POPOVER(popover));
}

// build() goes first because the steps after it use its widgets: the default hooks keep the root,
// and the sort menu is set on the header's buttons. Setting the scope comes last, when the list is
// ready to show rows.
LibraryListView::LibraryListView(GtkWindow* window, AppModel& model, AppServices services, Observable<std::optional<Uuid>>& selection,
    LibraryListActions actions)
    : m_state(std::make_unique<State>(window, model, services, selection, std::move(actions)))
{
    m_state->build();
    m_root = refGObject(m_state->root);
    setMenuHooks({});
    m_state->updateSortMenu();
    m_state->model.setScope(LibraryScope::home());
}

// Removes the queued callbacks first, as they would otherwise run on a deleted State. The popover
// is detached by hand, and then the subscriptions and signal handlers go while the model and the
// views they call still exist.
LibraryListView::~LibraryListView()
{
    if (m_state->refreshSource)
        g_source_remove(m_state->refreshSource);
    if (m_state->revealSource)
        g_source_remove(m_state->revealSource);
    if (m_state->headerFitSource)
        g_source_remove(m_state->headerFitSource);
    if (m_state->popover)
        gtk_widget_unparent(m_state->popover);
    m_state->subscriptions.clear();
    m_state->connections.clear();
}

void LibraryListView::setScope(const LibraryScope& scope)
{
    // The list follows the library by itself; choosing the scope it shows again reads nothing
    // anew (the window sets Home over the Home the list starts with).
    if (scope != m_state->model.scope())
        m_state->model.setScope(scope);
    // Done even when the scope is unchanged: the constructor fills the sort menu but does not
    // title the table's place column, so the first call has to, also for Home.
    m_state->updateSortMenu();
    // The table's second column is titled as the sort menu's second entry.
    m_state->table->setPlaceTitle(m_state->model.pipeline().placeTitle());
    if (m_state->pendingReveal)
        m_state->runReveal(*m_state->pendingReveal);
}

void LibraryListView::reveal(const Uuid& pointer)
{
    m_state->pendingReveal = pointer;
    m_state->runReveal(pointer);
}

// Replaces the hooks as a whole. One left empty gets the default here, not the one set before:
// text goes to the clipboard, and each path is shown through its own ShowInFilesAlert call.
void LibraryListView::setMenuHooks(DocumentMenuHooks hooks)
{
    // The closures hold the root widget and not this object, as the widget is all they need.
    GtkWidget* root = m_state->root;
    if (!hooks.copyText)
        hooks.copyText = [root](const std::string& text) { gdk_clipboard_set_text(gtk_widget_get_clipboard(root), text.c_str()); };
    if (!hooks.showInFiles) {
        hooks.showInFiles = [root](const std::vector<std::string>& paths) {
            for (const auto& path : paths)
                ShowInFilesAlert::show(root, path);
        };
    }
    m_state->menuContext.setHooks(std::move(hooks));
}

// Empties the slot before adding, so it holds one menu at most, and a null menu just clears it.
// The box gives up its reference on removal, so a caller who wants the old menu again must hold
// one.
void LibraryListView::setFilterMenu(GtkWidget* menu)
{
    while (GtkWidget* child = gtk_widget_get_first_child(m_state->filterSlot))
        gtk_box_remove(GTK_BOX(m_state->filterSlot), child);
    if (menu)
        gtk_box_append(GTK_BOX(m_state->filterSlot), menu);
    // The heading's controls are wider by it.
    if (m_state->headerAcross)
        m_state->fitHeader(int(gtk_adjustment_get_page_size(m_state->headerAcross)));
}

void LibraryListView::setLabelViews(decltype(DocumentCellParts::labelChips) chips, decltype(DocumentCellParts::labelDots) dots,
    decltype(DocumentCellParts::labelsKey) key)
{
    m_state->cellParts.labelChips = std::move(chips);
    m_state->cellParts.labelDots = std::move(dots);
    m_state->cellParts.labelsKey = std::move(key);
    // Neither the rows nor the style changed, so list() would skip the refill. Forgetting the
    // listed style forces it, and the rows are shown again with the new label parts.
    m_state->listedStyle.reset();
    m_state->render();
}

LibraryListModel& LibraryListView::model()
{
    return m_state->model;
}

LibraryDocumentActions& LibraryListView::documentActions()
{
    return m_state->documentActions;
}

GtkSearchEntry* LibraryListView::searchEntry() const
{
    return m_state->search;
}

LibraryCardsView& LibraryListView::cards() const
{
    return *m_state->cards;
}

LibraryTableView& LibraryListView::table() const
{
    return *m_state->table;
}

std::string LibraryListView::shownPage() const
{
    const char* name = gtk_stack_get_visible_child_name(m_state->stack);
    // GTK returns null when the stack has no visible page, and a std::string must not be made from
    // null.
    return name ? name : "";
}

// Opens the menu for the given documents without a click, at a point in the list's own
// coordinates. The model returned belongs to shownMenu and is not the caller's to release; it is
// null as long as no menu has been rendered.
GMenuModel* LibraryListView::popupMenu(const std::vector<LibraryDocument::Target>& targets, double x, double y)
{
    m_state->showMenu(m_state->model.documents(targets), m_state->root, x, y);
    return m_state->shownMenu.menu ? G_MENU_MODEL(m_state->shownMenu.menu.get()) : nullptr;
}

}
