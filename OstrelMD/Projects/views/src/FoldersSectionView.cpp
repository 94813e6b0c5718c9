/*
 * Shows folders and their documents as an expandable tree and keeps it in step with the model, the
 * window's selection and the stored expansion. Model changes go through scheduleRebuild(), which
 * joins changes made close together into one rebuild and puts it off while the view is not mapped.
 * A row the user picks is posted to choose(), which sets the selection or opens the document; the
 * selection's observer then calls relight() to light the matching row. The `rebuilding` flag marks
 * changes made by this code, so that the signal handlers do not take them for the user's.
 */
#include <Projects/FoldersSectionView.h>

#include "SidebarRowItem.h"
#include "SidebarRowWidget.h"
#include "SidebarSelection.h"

#include <Projects/FoldersSection.h>
#include <Projects/ProjectTreeRows.h>

#include <AppModel/AppModel.h>
#include <AppModel/SidebarSectionStyle.h>
#include <MovedAndMissing/ShowInFilesAlert.h>
#include <PlatformKit/DesktopTextSize.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/SignalConnection.h>

namespace ostrel {

namespace {

// One row of the Folders tab.
struct FolderEntry {
    // The kind decides which fields below hold data: `folder` for a folder, `document` and `state`
    // for a document, `count` and `selects` for a More row.
    enum class Kind { folder, document, more };
    Kind kind = Kind::folder;
    FolderTree::Folder folder;
    LibraryDocument document;
    // Empty for a file that is not a registered document, and for a registered one without an
    // entry in the model's states.
    std::optional<PointerState> state;
    std::size_t count = 0;
    // The folder that a More row chooses in the window when it is picked.
    Uuid selects;

    std::string title() const
    {
        switch (kind) {
        case Kind::folder:
            return folder.name;
        case Kind::document:
            return document.name;
        case Kind::more:
            return MoreRow::text(count);
        }
        return {};
    }
    // Folders and registered documents are chosen in the list; a file of a watched folder opens
    // on a click and a More row shows the rest, neither ever shown chosen.
    bool selectable() const
    {
        return kind == Kind::folder || (kind == Kind::document && document.target.kind == LibraryDocument::Target::Kind::pointer);
    }
};

// Gives null for a widget that holds no row at the moment. The pointer is good only until the
// widget is unbound or bound again, so code that runs later has to copy the entry.
const FolderEntry* boundFolderEntry(GtkWidget* widget)
{
    auto* holder = static_cast<std::shared_ptr<FolderEntry>*>(g_object_get_data(G_OBJECT(widget), "ostrel-entry"));
    return holder ? holder->get() : nullptr;
}

}

struct FoldersSectionView::State {
    // The hooks capture `this` and read `root` when they are called, so `root` may be set after
    // construction, but the State must not move.
    State(AppModel& model, AppServices services, Observable<std::optional<Uuid>>& selection, FoldersSectionViewOptions options)
        : model(model)
        , services(services)
        , selection(selection)
        , section(model, services.settings, selection,
              FoldersSectionHooks {
                  .openWindow = options.openWindow,
                  .copyText = [this](const std::string& text) { gdk_clipboard_set_text(gtk_widget_get_clipboard(root), text.c_str()); },
                  .reveal = [this](const std::string& path) { ShowInFilesAlert::show(root, path); },
                  .fileCommand = options.fileCommand,
              })
        , textSize(options.textSize)
    {
    }

    AppModel& model;
    AppServices services;
    Observable<std::optional<Uuid>>& selection;
    FoldersSection section;
    DesktopTextSize* textSize = nullptr;
    GtkWidget* root = nullptr;
    GtkWidget* empty = nullptr;
    GtkWidget* list = nullptr;
    // These three are borrowed pointers. Each model holds the one before it, and the list view
    // holds the chain.
    GListStore* top = nullptr;
    GtkTreeListModel* tree = nullptr;
    GtkSingleSelection* chosen = nullptr;
    std::shared_ptr<const FolderTree> shown;
    // True from the moment a rebuild is posted until one runs; further changes in between post
    // nothing.
    bool rebuildPosted = false;
    bool rebuilding = false;
    // The tree is built when the tab is on screen: a hidden tab only notes that it is behind.
    bool stale = true;
    // Posted closures keep a weak reference to this, which expires with the State, and do nothing
    // once it has.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::vector<Subscription> subscriptions;
    std::vector<SignalConnection> connections;

    GObject* item(FolderEntry entry) { return makeSidebarRowItem(std::make_shared<FolderEntry>(std::move(entry))); }

    // Adds one level in a fixed order: folders, then files, then a More row. Two folders, three
    // files and a `more` of 4 give six rows, the last one standing for the 4 left out.
    void append(GListStore* store, const std::vector<FolderTree::Folder>& folders, const FoldersSection::Level& level)
    {
        for (const auto& folder : folders) {
            FolderEntry entry;
            entry.folder = folder;
            // The store takes its own reference, so the adopted one is released at the end of the
            // statement.
            g_list_store_append(store, GObjectPtr<GObject>::adopt(item(std::move(entry))).get());
        }
        for (const auto& document : level.files) {
            FolderEntry entry;
            entry.kind = FolderEntry::Kind::document;
            entry.document = document;
            if (document.target.kind == LibraryDocument::Target::Kind::pointer) {
                // Copies the state as it is now; a later change reaches the row only through a
                // rebuild, which is why the model's states are observed.
                if (auto state = model.states.get().find(document.target.id); state != model.states.get().end())
                    entry.state = state->second;
            }
            g_list_store_append(store, GObjectPtr<GObject>::adopt(item(std::move(entry))).get());
        }
        // A More row needs both files left out and a folder to lead to.
        if (level.more > 0 && level.moreSelects) {
            FolderEntry more;
            more.kind = FolderEntry::Kind::more;
            more.count = level.more;
            more.selects = *level.moreSelects;
            g_list_store_append(store, GObjectPtr<GObject>::adopt(item(std::move(more))).get());
        }
    }

    GListModel* children(const FolderEntry& entry)
    {
        // Null tells GTK that the row cannot be expanded. A folder gets a list even when it has
        // nothing inside. The tree model takes over the reference to the list returned below.
        if (entry.kind != FolderEntry::Kind::folder)
            return nullptr;
        GListStore* store = g_list_store_new(sidebarRowItemType());
        append(store, entry.folder.folders, FoldersSection::level(entry.folder));
        return G_LIST_MODEL(store);
    }

    void rebuild()
    {
        stale = false;
        rebuildPosted = false;
        // Emptying and refilling the store disturbs the selection and the expanded rows; the flag
        // keeps those signals from being stored or sent to the window.
        rebuilding = true;
        shown = section.tree();
        g_list_store_remove_all(top);
        append(top, shown->roots, FoldersSection::topLevel(*shown));
        bool nothing = shown->roots.empty() && shown->files.empty();
        gtk_widget_set_visible(empty, nothing);
        gtk_widget_set_visible(list, !nothing);
        // Expansion comes before relight(), because a row inside a folder is in the list only
        // while that folder is expanded and could not be found otherwise.
        applyExpansion();
        relight();
        rebuilding = false;
    }

    // The list lights the row of what the window has chosen, and none when it shows no such row.
    // Called when the list is made anew (which empties it) and whenever the choice changes: a
    // row's own choice reaches the window through the main loop, and a list made anew meanwhile
    // had lit the choice before it.
    void relight()
    {
        const auto& wanted = selection.get();
        // Stays invalid when nothing is chosen or no shown row matches, and setting it then clears
        // the list's selection.
        guint lit = GTK_INVALID_LIST_POSITION;
        const guint count = wanted ? g_list_model_get_n_items(G_LIST_MODEL(chosen)) : 0;
        for (guint position = 0; position < count && lit == GTK_INVALID_LIST_POSITION; ++position) {
            auto row = GObjectPtr<GObject>::adopt(G_OBJECT(g_list_model_get_item(G_LIST_MODEL(chosen), position)));
            auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(GTK_TREE_LIST_ROW(row.get()))));
            // A row without a tag cannot match, because the loop runs only when `wanted` holds a
            // value.
            if (tagOf(sidebarRowValue<FolderEntry>(held.get())) == wanted)
                lit = position;
        }
        if (gtk_single_selection_get_selected(chosen) == lit)
            return;
        bool was = rebuilding;
        // Setting the selection emits "selection-changed", which would otherwise post the row to
        // choose() as if the user had picked it.
        rebuilding = true;
        gtk_single_selection_set_selected(chosen, lit);
        rebuilding = was;
    }

    // What choosing the row chooses in the window, for rows that stay lit.
    static std::optional<Uuid> tagOf(const FolderEntry& entry)
    {
        if (entry.kind == FolderEntry::Kind::folder)
            return entry.folder.id;
        if (entry.kind == FolderEntry::Kind::document && entry.document.target.kind == LibraryDocument::Target::Kind::pointer)
            return entry.document.target.id;
        return std::nullopt;
    }

    void scheduleRebuild()
    {
        // A view that is not on screen only notes the change; the "map" handler does the rebuild
        // when it appears.
        if (!gtk_widget_get_mapped(root)) {
            stale = true;
            return;
        }
        if (rebuildPosted)
            return;
        rebuildPosted = true;
        // Waiting for the main loop lets a run of changes end in one rebuild: three model changes
        // in the same turn post a single closure.
        MainLoop::post([this, weak = std::weak_ptr<bool>(alive)] {
            if (weak.lock())
                rebuild();
        });
    }

    void applyExpansion()
    {
        // The old value is restored rather than false because rebuild() calls this with the flag
        // set and still needs it for relight() afterwards.
        bool was = rebuilding;
        rebuilding = true;
        // The count is read again on each round because expanding a folder inserts its children
        // right after it. With roots A and B, expanding A to show C makes the count go from 2 to
        // 3, and the loop visits A, C, B, so nested folders are reached too.
        for (guint position = 0; position < g_list_model_get_n_items(G_LIST_MODEL(tree)); ++position) {
            auto row = GObjectPtr<GtkTreeListRow>::adopt(gtk_tree_list_model_get_row(tree, position));
            auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(row.get())));
            const auto& entry = sidebarRowValue<FolderEntry>(held.get());
            if (entry.kind != FolderEntry::Kind::folder)
                continue;
            bool expanded = section.isExpanded(entry.folder.id);
            if (gtk_tree_list_row_get_expanded(row.get()) != expanded)
                gtk_tree_list_row_set_expanded(row.get(), expanded);
        }
        rebuilding = was;
    }

    // Runs from the main loop with a copy of the entry, not inside the list's own signal. Folder
    // and More rows set the selection and have the folder remembered; a document is left to the
    // section to open.
    void choose(const FolderEntry& entry)
    {
        switch (entry.kind) {
        case FolderEntry::Kind::folder:
            selection.set(entry.folder.id);
            model.rememberChosenFolder(entry.folder.id);
            return;
        case FolderEntry::Kind::document:
            section.open(entry.document);
            return;
        case FolderEntry::Kind::more:
            selection.set(entry.selects);
            model.rememberChosenFolder(entry.selects);
            return;
        }
    }

    // Row widgets are reused for different entries while the list scrolls, so this sets up
    // everything that depends on the entry, and unbind() drops what must not stay with the widget.
    void bind(GtkListItem* listItem)
    {
        auto* row = GTK_TREE_LIST_ROW(gtk_list_item_get_item(listItem));
        auto* expander = GTK_TREE_EXPANDER(gtk_list_item_get_child(listItem));
        gtk_tree_expander_set_list_row(expander, row);
        auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(row)));
        // A reference into the item, valid while `held` keeps that item alive.
        const auto& entry = sidebarRowValue<FolderEntry>(held.get());
        auto* widget = sidebarRowWidget(expander);
        SidebarRowContent content;
        content.title = entry.title();
        content.largeText = textSize && textSize->isAccessibilitySize();
        switch (entry.kind) {
        case FolderEntry::Kind::folder:
            content.symbol = "folder";
            content.count = std::to_string(entry.folder.count);
            content.countLabel = FoldersSection::countLabel(entry.folder.count);
            content.help = FoldersSection::folderHelp(entry.folder);
            content.accessibleName = "library.folder";
            break;
        case FolderEntry::Kind::document:
            content.symbol = "doc.text";
            // A registered document is drawn with its state. Another file gets only a help text,
            // its path or, lacking one, its name.
            if (entry.document.target.kind == LibraryDocument::Target::Kind::pointer)
                content.file = PointerRowModel { entry.document.name, "doc.text", entry.state, entry.document.path, false, std::nullopt };
            else
                content.help = entry.document.path.value_or(entry.document.name);
            break;
        case FolderEntry::Kind::more:
            content.symbol = "ellipsis.circle";
            content.secondary = true;
            content.help = MoreRow::help;
            content.accessibleName = "library.more";
            break;
        }
        fillSidebarRow(widget, content);
        // The widget keeps its own copy for the menu and the row actions. Setting the key again
        // frees the copy stored before.
        g_object_set_data_full(G_OBJECT(widget), "ostrel-entry", new std::shared_ptr<FolderEntry>(std::make_shared<FolderEntry>(entry)),
            +[](gpointer data) { delete static_cast<std::shared_ptr<FolderEntry>*>(data); });
        if (entry.kind == FolderEntry::Kind::folder) {
            auto id = entry.folder.id;
            // The signal belongs to the tree's row, which can outlast its time in this widget, so
            // the connection is kept on the widget for unbind() to drop. Otherwise a row bound
            // several times would gather handlers.
            auto* connection = new SignalConnection(connectSignal(row, "notify::expanded", [this, id](GtkTreeListRow* changed, GParamSpec*) {
                // Expansion set by applyExpansion() came from the section and is not written back
                // to it.
                if (!rebuilding)
                    section.setExpanded(id, gtk_tree_list_row_get_expanded(changed));
            }));
            g_object_set_data_full(G_OBJECT(widget), "ostrel-expansion", connection,
                +[](gpointer data) { delete static_cast<SignalConnection*>(data); });
        }
    }

    void unbind(GtkListItem* listItem)
    {
        auto* expander = GTK_TREE_EXPANDER(gtk_list_item_get_child(listItem));
        auto* widget = sidebarRowWidget(expander);
        // Setting null runs the destroy function given in bind(), which deletes the connection,
        // and likewise the entry below.
        g_object_set_data(G_OBJECT(widget), "ostrel-expansion", nullptr);
        g_object_set_data(G_OBJECT(widget), "ostrel-entry", nullptr);
        gtk_tree_expander_set_list_row(expander, nullptr);
    }

    // The empty list for a More row means that it has no menu entries.
    std::vector<MenuItem> menu(const FolderEntry& entry)
    {
        if (entry.kind == FolderEntry::Kind::folder)
            return section.folderMenu(entry.folder);
        if (entry.kind == FolderEntry::Kind::document)
            return section.documentMenu(entry.document);
        return {};
    }
};

FoldersSectionView::FoldersSectionView(GtkWindow*, AppModel& model, AppServices services,
    Observable<std::optional<Uuid>>& selection, FoldersSectionViewOptions options)
    : m_state(std::make_unique<State>(model, services, selection, std::move(options)))
{
    // The handlers below capture this reference. It stays valid because the State is on the heap
    // and is held for the view's whole life.
    auto& state = *m_state;
    m_root = GObjectPtr<GtkWidget>::adopt(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
    state.root = m_root.get();
    GtkWidget* heading = gtk_label_new("Folders");
    styleSidebarHeading(heading);
    gtk_box_append(GTK_BOX(state.root), heading);
    state.empty = gtk_label_new("No files yet");
    styleSidebarNote(state.empty);
    gtk_box_append(GTK_BOX(state.root), state.empty);

    state.top = g_list_store_new(sidebarRowItemType());
    // The first FALSE makes the model's items GtkTreeListRow objects that wrap the entries, which
    // is why other code unwraps an item once more. The second leaves rows collapsed until
    // applyExpansion() or the user opens them. Each constructor here takes over the reference to
    // the model it is given.
    state.tree = gtk_tree_list_model_new(G_LIST_MODEL(state.top), FALSE, FALSE,
        +[](gpointer held, gpointer data) -> GListModel* {
            return static_cast<State*>(data)->children(sidebarRowValue<FolderEntry>(held));
        },
        &state, nullptr);
    state.chosen = gtk_single_selection_new(G_LIST_MODEL(state.tree));
    // By default GTK keeps a row selected whenever there is one. Both settings are needed so that
    // the list can show nothing chosen.
    gtk_single_selection_set_autoselect(state.chosen, FALSE);
    gtk_single_selection_set_can_unselect(state.chosen, TRUE);
    gtk_single_selection_set_selected(state.chosen, GTK_INVALID_LIST_POSITION);
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    state.connections.push_back(connectSignal(factory, "setup", [&state](GtkListItemFactory*, GtkListItem* listItem) {
        GtkWidget* expander = makeSidebarRowExpander();
        // The menu is made from the entry bound when it is asked for, so one hook set up here
        // serves the widget through all its later uses.
        addSidebarRowMenu(sidebarRowWidget(GTK_TREE_EXPANDER(expander)), [&state](GtkWidget* at) {
            const auto* entry = boundFolderEntry(at);
            return entry ? state.menu(*entry) : std::vector<MenuItem> {};
        });
        gtk_list_item_set_child(listItem, expander);
    }));
    state.connections.push_back(connectSignal(factory, "bind", [&state](GtkListItemFactory*, GtkListItem* listItem) { state.bind(listItem); }));
    state.connections.push_back(connectSignal(factory, "unbind", [&state](GtkListItemFactory*, GtkListItem* listItem) { state.unbind(listItem); }));
    state.list = gtk_list_view_new(makeSidebarSelection(state.chosen, [](gpointer held) {
        return sidebarRowValue<FolderEntry>(held).selectable();
    }),
        factory);
    gtk_widget_add_css_class(state.list, "navigation-sidebar");
    gtk_accessible_update_property(GTK_ACCESSIBLE(state.list), GTK_ACCESSIBLE_PROPERTY_LABEL, "Folders", -1);
    gtk_box_append(GTK_BOX(state.root), state.list);
    addSidebarRowActions(
        state.list,
        [](GtkWidget* row) {
            const auto* entry = boundFolderEntry(row);
            return !entry || entry->selectable();
        },
        [&state](GtkWidget* row) {
            const auto* entry = boundFolderEntry(row);
            if (!entry)
                return;
            // The entry is copied because the row may be bound to another one, or be gone, before
            // the closure runs.
            MainLoop::post([&state, entry = *entry, weak = std::weak_ptr<bool>(state.alive)] {
                if (weak.lock())
                    state.choose(entry);
            });
        });
    state.connections.push_back(connectSignal(state.chosen, "selection-changed", [&state](GtkSelectionModel*, guint, guint) {
        if (state.rebuilding)
            return;
        auto* row = GTK_TREE_LIST_ROW(gtk_single_selection_get_selected_item(state.chosen));
        // A cleared selection is not passed on, so the window keeps what it has chosen.
        if (!row)
            return;
        auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(row)));
        // A copy, since the closure runs after `held` has released the item.
        auto entry = sidebarRowValue<FolderEntry>(held.get());
        MainLoop::post([&state, entry, weak = std::weak_ptr<bool>(state.alive)] {
            if (weak.lock())
                state.choose(entry);
        });
    }));

    // The window chose something: its row lights, or none, so choosing a row that let go counts
    // again.
    state.subscriptions.push_back(selection.observe([&state](const std::optional<Uuid>&) { state.relight(); }));
    // Generic, because the observed values have different types and none is read here; the rebuild
    // takes what it needs from the model and the section.
    auto changed = [&state](const auto&) { state.scheduleRebuild(); };
    state.subscriptions.push_back(model.treeRevision.observe(changed));
    state.subscriptions.push_back(model.paths.observe(changed));
    state.subscriptions.push_back(model.listings.observe(changed));
    state.subscriptions.push_back(model.recents.observe(changed));
    state.subscriptions.push_back(model.states.observe(changed));
    if (state.textSize)
        state.subscriptions.push_back(state.textSize->observe(changed));
    // A change to the stored expansion needs no new rows, only the open or closed state of those
    // present. Rows that already agree with it are left alone.
    state.subscriptions.push_back(services.settings.observe(ExpandedRows::foldersKey, [&state](std::string_view) {
        if (!state.rebuilding)
            MainLoop::post([&state, weak = std::weak_ptr<bool>(state.alive)] {
                if (weak.lock())
                    state.applyExpansion();
            });
    }));
    state.connections.push_back(connectSignal(state.root, "map", [&state] {
        // The flag starts out true, so the first time the view is mapped also makes the first
        // tree.
        if (state.stale)
            state.rebuild();
    }));
    // Hidden until the first rebuild knows whether there is anything to show, so the note does not
    // appear too early.
    gtk_widget_set_visible(state.empty, FALSE);
}

FoldersSectionView::~FoldersSectionView()
{
    auto& state = *m_state;
    *state.alive = false;
    // Dropped before the list lets go of its model, so that the signals this causes do not reach
    // handlers using the State.
    state.subscriptions.clear();
    state.connections.clear();
    // Covers the expansion handlers, which are kept on the row widgets and not in `connections`.
    state.rebuilding = true;
    // The list view owns the selection, the tree and the top level.
    gtk_list_view_set_model(GTK_LIST_VIEW(state.list), nullptr);
}

FoldersSection& FoldersSectionView::section() const
{
    return m_state->section;
}

// Rebuilds at once, even when the view is not mapped, where scheduleRebuild() would only mark it
// stale.
void FoldersSectionView::refresh()
{
    m_state->rebuild();
}

std::vector<std::string> FoldersSectionView::shownRows() const
{
    std::vector<std::string> rows;
    auto* tree = m_state->tree;
    for (guint position = 0; position < g_list_model_get_n_items(G_LIST_MODEL(tree)); ++position) {
        auto row = GObjectPtr<GtkTreeListRow>::adopt(gtk_tree_list_model_get_row(tree, position));
        auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(row.get())));
        // Top-level rows have depth 0. A folder "Work" holding "Notes" gives "Work" and then
        // "Notes" with two spaces before it. Rows inside collapsed folders are not in the model
        // and are left out.
        rows.push_back(std::string(gtk_tree_list_row_get_depth(row.get()) * 2, ' ') + sidebarRowValue<FolderEntry>(held.get()).title());
    }
    return rows;
}

// Walks the widgets the list view has made, so a row without a widget at the moment gives null
// even though shownRows() names it. The first match is returned when titles repeat.
GtkWidget* FoldersSectionView::rowWidget(const std::string& title) const
{
    for (GtkWidget* item = gtk_widget_get_first_child(m_state->list); item; item = gtk_widget_get_next_sibling(item)) {
        GtkWidget* expander = gtk_widget_get_first_child(item);
        if (!expander || !GTK_IS_TREE_EXPANDER(expander))
            continue;
        GtkWidget* row = sidebarRowWidget(GTK_TREE_EXPANDER(expander));
        if (const auto* entry = row ? boundFolderEntry(row) : nullptr; entry && entry->title() == title)
            return row;
    }
    return nullptr;
}

// An index in shownRows() is also a position in the selection, since both follow the same
// flattened tree. The first row with the title is taken, and an unknown title changes nothing.
void FoldersSectionView::chooseRow(const std::string& title)
{
    auto rows = shownRows();
    for (guint position = 0; position < rows.size(); ++position) {
        if (rows[position].substr(rows[position].find_first_not_of(' ')) == title) {
            // Emits "selection-changed" like a user's pick, so the window's selection follows only
            // after the main loop has run the posted choice.
            gtk_single_selection_set_selected(m_state->chosen, position);
            return;
        }
    }
}

}
