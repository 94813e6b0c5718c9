/*
 * Shows projects, their groups, files and watched folders as a tree in a GTK list view and keeps
 * it in step with the model. Changes in the model post one rebuild, which lists the top level and
 * then the open levels, touching only rows that differ. A person's choice travels the other way:
 * the selection signal posts a call to choose, which sets the shared selection or hands over to
 * the section. The `rebuilding` flag mutes the row handlers while the code itself opens rows or
 * moves the selection. Posted work checks a weak pointer to `alive` before it uses the state.
 */
#include "ProjectsSectionViewState.h"

#include "SidebarRowItem.h"
#include "SidebarSelection.h"
#include "SidebarRowWidget.h"

#include <Projects/IconCatalogue.h>
#include <Projects/ProjectPrompts.h>
#include <Projects/ProjectsSection.h>
#include <Projects/TreeDragPayload.h>

#include <AppModel/AppModel.h>
#include <AppModel/ListChanges.h>
#include <AppModel/SidebarSectionStyle.h>
#include <LibraryBrowser/MenuRendering.h>
#include <MovedAndMissing/SidebarPrompts.h>
#include <PlatformKit/DesktopTextSize.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Task.h>

#include <map>
#include <set>

namespace ostrel {

namespace {

using Entry = ProjectTreeEntry;

// The caller owns the returned reference and has to release it once a list store has taken its
// own.
GObject* item(Entry entry)
{
    return makeSidebarRowItem(std::make_shared<Entry>(std::move(entry)));
}

// The id a row stands for in the section's chosen row: a project's or a node's.
std::optional<Uuid> rowID(const Entry& entry)
{
    // Folder files, more rows and empty rows give no id, so looking for a wanted id passes over
    // them: an empty optional equals no Uuid.
    if (entry.kind == Entry::Kind::project)
        return entry.project.id;
    if (entry.kind == Entry::Kind::node)
        return entry.node.id;
    return std::nullopt;
}

}


// With no `parent` this lists the project's top level, otherwise the children of that group.
std::vector<ProjectTreeEntry> ProjectsSectionView::State::levelEntries(const Uuid& project, const std::optional<Uuid>& parent)
{
    std::vector<Entry> entries;
    auto visible = ProjectTreeLevel::visibleChildren(model.children(parent, project));
    // File details are fetched for the whole level in one call and then matched to the nodes by
    // id; a node missing from the result keeps an entry without `file`, which fill draws with the
    // general symbol.
    auto files = ProjectTreeLevel::fileRows(model, visible.nodes);
    for (const auto& node : visible.nodes) {
        Entry entry;
        entry.kind = Entry::Kind::node;
        entry.node = node;
        entry.projectID = project;
        if (auto file = files.find(node.id); file != files.end())
            entry.file = file->second;
        if (node.kind == TreeNode::Kind::watchedFolder)
            entry.folder = WatchedFolderRow::of(model, node);
        entries.push_back(std::move(entry));
    }
    // Children held back are summed up in one last row. With 3 held back under a group, the row
    // counts 3 and choosing it selects the group; at the top level, where there is no parent, it
    // selects the project.
    if (visible.heldBack > 0) {
        Entry more;
        more.kind = Entry::Kind::more;
        more.count = visible.heldBack;
        more.selects = parent.value_or(project);
        entries.push_back(std::move(more));
    }
    return entries;
}

// No value and an empty vector mean different things here: no value says the row has no level at
// all, while an empty vector is a level that has no rows.
std::optional<std::vector<ProjectTreeEntry>> ProjectsSectionView::State::childEntries(const Entry& entry)
{
    if (entry.kind == Entry::Kind::project)
        return levelEntries(entry.project.id, std::nullopt);
    if (entry.kind != Entry::Kind::node)
        return std::nullopt;
    if (entry.node.kind == TreeNode::Kind::group)
        return levelEntries(entry.node.projectID, entry.node.id);
    if (entry.node.kind != TreeNode::Kind::watchedFolder)
        return std::nullopt;
    std::vector<Entry> entries;
    // A watched folder without a pointer has nothing to look files up by, so its level stays empty
    // and no scan is started.
    if (!entry.node.pointerID)
        return entries;
    auto folder = *entry.node.pointerID;
    auto files = WatchedFolderRow::files(model, folder);
    // An empty folder still gets one row, so that opening it shows something.
    if (files.empty) {
        Entry none;
        none.kind = Entry::Kind::empty;
        entries.push_back(std::move(none));
        // The insert reports true just for a folder that was not in the set yet, so the first
        // empty listing starts a scan and the next ones do not. The stop source is kept so that
        // the destructor can ask the scan to end.
        if (scannedEmpty.insert(folder).second)
            scans.insert_or_assign(folder, startDetached(model.scanFolder(folder, {})));
        return entries;
    }
    // Files were found, so if the folder is listed empty later it gets a new scan.
    scannedEmpty.erase(folder);
    for (const auto& path : files.shown) {
        Entry file;
        file.kind = Entry::Kind::folderFile;
        // The row carries the node of its folder, not one of its own. Code that wants a node's id
        // therefore has to test the kind first, as rowID does, or it would take each file for the
        // folder.
        file.node = entry.node;
        file.path = path;
        file.folderPointer = folder;
        file.projectID = entry.node.projectID;
        entries.push_back(std::move(file));
    }
    if (files.more > 0) {
        Entry more;
        more.kind = Entry::Kind::more;
        more.count = files.more;
        // Choosing this row selects the watched folder itself, as the more row of a group selects
        // the group.
        more.selects = entry.node.id;
        entries.push_back(std::move(more));
    }
    return entries;
}

// The tree list model calls this to learn what lies below a row; null tells it that the row is a
// leaf and gets no arrow.
GListModel* ProjectsSectionView::State::children(const std::shared_ptr<Entry>& entry)
{
    auto entries = childEntries(*entry);
    if (!entries)
        return nullptr;
    GListStore* store = g_list_store_new(sidebarRowItemType());
    // The store takes its own reference on append, and the adopting pointer drops the one that
    // item returned.
    for (auto& child : *entries)
        g_list_store_append(store, GObjectPtr<GObject>::adopt(item(std::move(child))).get());
    // The tree list owns the level while its row is open; the view follows it to list it again.
    levels.push_back(Level { entry, std::make_unique<WeakStore>(store) });
    return G_LIST_MODEL(store);
}

// Brings a store to the wanted rows with as few changes as it can: rows are matched by key, those
// on both sides get their new values in place, and the rest are spliced out or in.
void ProjectsSectionView::State::update(GListStore* store, std::vector<Entry> entries)
{
    auto* listed = G_LIST_MODEL(store);
    const guint count = g_list_model_get_n_items(listed);
    std::vector<std::shared_ptr<Entry>> shown;
    std::vector<std::string> before;
    for (guint position = 0; position < count; ++position) {
        // Reading an item from a list model gives a new reference, which the adopting pointer
        // releases; the payload stays alive through the shared pointer in `shown`.
        auto held = GObjectPtr<GObject>::adopt(G_OBJECT(g_list_model_get_item(listed, position)));
        shown.push_back(sidebarRowPayload<Entry>(held.get()));
        before.push_back(shown.back()->key());
    }
    std::vector<std::string> after;
    for (const auto& entry : entries)
        after.push_back(entry.key());
    auto changes = ListChanges::between(before, after);
    // A row that stays keeps its item, and with it its widget, its open level and its place in
    // the selection; it takes the new values, which the bound rows show once all is listed.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // The assignment goes through the shared payload, so a bound widget and an open level that
        // hold the same pointer see the new value too. Replacing the pointer instead would leave
        // them with the old one.
        if (auto old = changes.kept[index])
            *shown[*old] = std::move(entries[index]);
    }
    // Removals go before insertions, because an inserted run is placed by its position in the new
    // list. From A, B, C to A, C, D with A and C kept, B goes out first and D then belongs at
    // position 2.
    for (const auto& run : changes.removed)
        g_list_store_splice(store, static_cast<guint>(run.position), static_cast<guint>(run.count), nullptr, 0);
    for (const auto& run : changes.inserted) {
        // Each run goes in with a single splice, so the views above hear of one change for the run
        // and not one for each row.
        std::vector<GObject*> items;
        for (std::size_t index = run.position; index < run.position + run.count; ++index)
            items.push_back(item(std::move(entries[index])));
        g_list_store_splice(store, static_cast<guint>(run.position), 0, reinterpret_cast<gpointer*>(items.data()),
            static_cast<guint>(items.size()));
        // The splice took its own references; those made by item are given back here.
        for (auto* made : items)
            g_object_unref(made);
    }
}

// Lists everything again at once. The top level comes first, then the open levels, then the
// widgets, the opened rows and last the selection, since each step relies on the rows the one
// before has put in place.
void ProjectsSectionView::State::rebuild()
{
    // Cleared before any work, so a change that arrives during the rebuild can post another one.
    rebuildPosted = false;
    rebuilding = true;
    const auto& all = model.projects.get();
    std::vector<Entry> entries;
    for (const auto& project : all) {
        Entry entry;
        entry.kind = Entry::Kind::project;
        entry.project = project;
        entry.projectID = project.id;
        entries.push_back(std::move(entry));
    }
    update(projects, std::move(entries));
    // Every open level, a parent's before its children's; a level whose row went is gone.
    for (std::size_t index = 0; index < levels.size();) {
        // This is a strong reference, held so the store cannot vanish during the update, and
        // released at the end of the turn.
        auto* store = levels[index].store->get();
        if (!store) {
            // Erasing moves the next level to this index, so the index must not advance.
            levels.erase(levels.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        // The pointer is copied and the level found by index because children() appends to
        // `levels`; a reference into the vector would dangle if that happened during the update.
        // The parent's value is already fresh, as its own level was updated earlier.
        auto parent = levels[index].parent;
        if (auto children = childEntries(*parent))
            update(store, std::move(*children));
        g_object_unref(store);
        ++index;
    }
    // Kept rows are not bound again by GTK, so their widgets are filled by hand. For a widget
    // already in the map fill only assigns its title, which keeps this walk over the map valid.
    for (const auto& [widget, title] : boundTitles)
        fill(widget);
    gtk_widget_set_visible(empty, all.empty());
    gtk_widget_set_visible(list, !all.empty());
    // Rows made anew start closed, so the remembered expansion is applied after listing and while
    // the handlers are still muted.
    applyExpansion();
    rebuilding = false;
    // Rows made anew (moved, or new) show chosen again, so a move leaves its row lit.
    showChosenRow();
}

void ProjectsSectionView::State::scheduleRebuild()
{
    // Many changes in one turn of the main loop lead to a single rebuild: the first one posts it
    // and the others find the flag set.
    if (rebuildPosted)
        return;
    rebuildPosted = true;
    // The lambda holds a plain `this`, which may be used only after the weak pointer has locked;
    // `alive` is destroyed together with the state.
    MainLoop::post([this, weak = std::weak_ptr<bool>(alive)] {
        if (weak.lock())
            rebuild();
    });
}

// Opens and closes rows to match what the section remembers, without reporting that back as
// something the person did.
void ProjectsSectionView::State::applyExpansion()
{
    // The old value is restored at the end, not false, because rebuild calls this with the flag
    // already set and still needs it afterwards.
    bool was = rebuilding;
    rebuilding = true;
    // The count is read anew on each turn, since opening a row inserts its children right after
    // it. If the project at position 0 opens onto 2 groups, the list grows by 2 and the next turn
    // looks at the first group, so nested rows open in the same pass.
    for (guint position = 0; position < g_list_model_get_n_items(G_LIST_MODEL(tree)); ++position) {
        auto row = GObjectPtr<GtkTreeListRow>::adopt(gtk_tree_list_model_get_row(tree, position));
        if (!row)
            continue;
        auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(row.get())));
        const auto& entry = sidebarRowValue<Entry>(held.get());
        if (!entry.expandable())
            continue;
        bool expanded = section.isExpanded(entry.expansionID());
        if (gtk_tree_list_row_get_expanded(row.get()) != expanded)
            gtk_tree_list_row_set_expanded(row.get(), expanded);
    }
    rebuilding = was;
}

// Positions count the rows of the flattened tree, so a node below a closed row is not found even
// though it exists in the model.
guint ProjectsSectionView::State::positionOf(const Uuid& wanted) const
{
    for (guint position = 0; position < g_list_model_get_n_items(G_LIST_MODEL(tree)); ++position) {
        auto row = GObjectPtr<GtkTreeListRow>::adopt(gtk_tree_list_model_get_row(tree, position));
        if (!row)
            continue;
        auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(row.get())));
        if (rowID(sidebarRowValue<Entry>(held.get())) == wanted)
            return position;
    }
    return GTK_INVALID_LIST_POSITION;
}

void ProjectsSectionView::State::showChosenRow()
{
    // Cleared before the work, so a later change can post again.
    chosenRowPosted = false;
    auto wanted = section.chosenRow();
    guint position = wanted ? positionOf(*wanted) : GTK_INVALID_LIST_POSITION;
    // Also true when nothing is wanted and nothing is selected, as both sides are then the invalid
    // position.
    if (gtk_single_selection_get_selected(chosen) == position)
        return;
    // Without the flag, the selection signal would take this for a click and choose the row once
    // more.
    bool was = rebuilding;
    rebuilding = true;
    gtk_single_selection_set_selected(chosen, position);
    rebuilding = was;
}

void ProjectsSectionView::State::scheduleChosenRow()
{
    // Selection, focus and newly opened rows can all ask within one turn; only the first request
    // posts, and it reads the chosen row when it runs, after the others have taken effect.
    if (chosenRowPosted)
        return;
    chosenRowPosted = true;
    MainLoop::post([this, weak = std::weak_ptr<bool>(alive)] {
        if (weak.lock())
            showChosenRow();
    });
}

// Carries out the choice of a row. Projects and more rows set the shared selection directly, while
// nodes and folder files go through the section.
void ProjectsSectionView::State::choose(const Entry& entry)
{
    switch (entry.kind) {
    case Entry::Kind::project:
        selection.set(entry.project.id);
        return;
    case Entry::Kind::node:
        section.chooseNode(entry.node);
        return;
    case Entry::Kind::folderFile:
        section.openFolderFile(entry.path, entry.folderPointer);
        return;
    case Entry::Kind::more:
        // The target was set when the row was listed: a project, a group or a watched folder.
        selection.set(entry.selects);
        return;
    case Entry::Kind::empty:
        return;
    }
}

std::vector<MenuItem> ProjectsSectionView::State::menu(const Entry& entry)
{
    switch (entry.kind) {
    case Entry::Kind::project:
        return section.projectMenu(entry.project);
    case Entry::Kind::node:
        switch (entry.node.kind) {
        case TreeNode::Kind::group:
            return section.groupMenu(entry.node);
        case TreeNode::Kind::filePointer:
            return section.fileMenu(entry.node);
        case TreeNode::Kind::watchedFolder:
            return section.folderMenu(entry.node);
        }
        return {};
    case Entry::Kind::folderFile:
        return section.folderFileMenu(entry.path, entry.folderPointer, entry.projectID);
    // These rows stand for no single thing in the tree, so they offer no menu.
    case Entry::Kind::more:
    case Entry::Kind::empty:
        return {};
    }
    return {};
}

// Ties a recycled widget to the row GTK hands it. Whatever is attached here has to be taken off
// again in unbind, or the widget would go on answering for its former row.
void ProjectsSectionView::State::bind(GtkListItem* listItem)
{
    auto* row = GTK_TREE_LIST_ROW(gtk_list_item_get_item(listItem));
    auto* expander = GTK_TREE_EXPANDER(gtk_list_item_get_child(listItem));
    gtk_tree_expander_set_list_row(expander, row);
    auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(row)));
    // The row shares its item's value, which a listing again updates in place.
    auto entry = sidebarRowPayload<Entry>(held.get());
    auto* widget = sidebarRowWidget(expander);
    // The widget keeps its own shared pointer on the heap, which the menu, drag, drop and fill
    // look up by this name. GObject runs the deleter when the data is replaced or cleared, or when
    // the widget goes.
    g_object_set_data_full(G_OBJECT(widget), "ostrel-entry", new std::shared_ptr<Entry>(entry),
        +[](gpointer data) { delete static_cast<std::shared_ptr<Entry>*>(data); });
    fill(widget);
    if (entry->expandable()) {
        // The id and the folder are copied into the handler, so it does not depend on the entry,
        // whose value a rebuild may replace.
        auto id = entry->expansionID();
        std::optional<Uuid> folder;
        if (entry->kind == Entry::Kind::node && entry->node.kind == TreeNode::Kind::watchedFolder)
            folder = entry->node.pointerID;
        // The signal belongs to the row, but the connection is stored on the widget, so clearing
        // that data in unbind disconnects it.
        auto* connection = new SignalConnection(connectSignal(row, "notify::expanded", [this, id, folder](GtkTreeListRow* changed, GParamSpec*) {
            // Rows opened by applyExpansion must not be saved as if the person had opened them.
            if (rebuilding)
                return;
            bool expanded = gtk_tree_list_row_get_expanded(changed);
            // Opened by the person: an empty folder is scanned again.
            if (expanded && folder)
                scannedEmpty.erase(*folder);
            section.setExpanded(id, expanded);
        }));
        g_object_set_data_full(G_OBJECT(widget), "ostrel-expansion", connection,
            +[](gpointer data) { delete static_cast<SignalConnection*>(data); });
    }
}

// Draws the entry attached to the widget, both on binding and after each rebuild; a widget with no
// entry is left as it is.
void ProjectsSectionView::State::fill(GtkWidget* widget)
{
    auto* holder = static_cast<std::shared_ptr<Entry>*>(g_object_get_data(G_OBJECT(widget), "ostrel-entry"));
    if (!holder)
        return;
    const auto& entry = **holder;
    SidebarRowContent content;
    content.title = entry.title();
    content.largeText = options.textSize && options.textSize->isAccessibilitySize();
    switch (entry.kind) {
    case Entry::Kind::project:
        content.symbol = IconCatalogue::displaySymbol(entry.project.icon, entry.project.name, "rectangle.stack");
        content.accessibleName = "library.project";
        break;
    case Entry::Kind::node:
        // The file comes before the folder, and a node with neither, such as a group, falls
        // through to its general symbol.
        if (entry.file) {
            content.symbol = entry.file->symbol;
            content.file = entry.file;
        } else if (entry.folder) {
            content.symbol = entry.folder->symbol;
            // The count is optional: a folder with 12 listed files shows "12", and one without a
            // known number shows no count instead of a zero.
            if (entry.folder->listed)
                content.count = std::to_string(*entry.folder->listed);
            content.countLabel = entry.folder->listedAccessibleLabel();
            if (entry.folder->notices) {
                content.warning = std::to_string(*entry.folder->notices);
                content.warningLabel = entry.folder->noticesAccessibleLabel();
            }
            content.state = entry.folder->state;
        } else {
            content.symbol = ProjectTreeLevel::symbol(entry.node);
        }
        break;
    case Entry::Kind::folderFile:
        content.symbol = "doc.text";
        break;
    case Entry::Kind::more:
        content.symbol = "ellipsis.circle";
        content.secondary = true;
        content.help = MoreRow::help;
        content.accessibleName = "library.more";
        break;
    case Entry::Kind::empty:
        content.secondary = true;
        break;
    }
    fillSidebarRow(widget, content);
    // The map serves two purposes: it names the widgets that rebuild has to fill again, and it
    // lets a row be found by its title.
    boundTitles[widget] = entry.title();
}

void ProjectsSectionView::State::unbind(GtkListItem* listItem)
{
    auto* expander = GTK_TREE_EXPANDER(gtk_list_item_get_child(listItem));
    auto* widget = sidebarRowWidget(expander);
    // Clearing the data runs the deleter, which disconnects the expansion handler before the row
    // is taken from the expander.
    g_object_set_data(G_OBJECT(widget), "ostrel-expansion", nullptr);
    g_object_set_data(G_OBJECT(widget), "ostrel-entry", nullptr);
    // An entry left behind would let rowWidget return a widget that no longer shows that title.
    boundTitles.erase(widget);
    gtk_tree_expander_set_list_row(expander, nullptr);
}

namespace {

// Gives a borrowed pointer, good only while the widget stays bound, or null when it is not bound.
// Callers that post work copy the entry first.
const ProjectTreeEntry* boundProjectEntry(GtkWidget* widget)
{
    auto* holder = static_cast<std::shared_ptr<ProjectTreeEntry>*>(g_object_get_data(G_OBJECT(widget), "ostrel-entry"));
    return holder ? holder->get() : nullptr;
}

}

ProjectsSectionView::ProjectsSectionView(GtkWindow* window, AppModel& model, AppServices services,
    Observable<std::optional<Uuid>>& selection, ProjectsSectionViewOptions options)
    : m_state(std::make_unique<State>(window, model, services, selection, std::move(options)))
{
    // The handlers below capture this reference; it stays valid because the state lives on the
    // heap for as long as the view does.
    auto& state = *m_state;
    m_root = GObjectPtr<GtkWidget>::adopt(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
    state.root = m_root.get();
    GtkWidget* heading = gtk_label_new("Projects");
    styleSidebarHeading(heading);
    gtk_box_append(GTK_BOX(state.root), heading);
    state.empty = gtk_label_new("No projects");
    styleSidebarNote(state.empty);
    gtk_box_append(GTK_BOX(state.root), state.empty);

    state.projects = g_list_store_new(sidebarRowItemType());
    // The first FALSE makes the model hand out GtkTreeListRow objects, which is why the code
    // unwraps each row to reach its item. The second keeps rows closed until applyExpansion opens
    // them.
    state.tree = gtk_tree_list_model_new(G_LIST_MODEL(state.projects), FALSE, FALSE,
        +[](gpointer held, gpointer data) -> GListModel* {
            auto* self = static_cast<State*>(data);
            return self->children(sidebarRowPayload<Entry>(held));
        },
        &state, nullptr);
    state.chosen = gtk_single_selection_new(G_LIST_MODEL(state.tree));
    // With autoselect on, GTK would select a row by itself and so choose something nobody asked
    // for; being able to unselect lets the list show no choice at all.
    gtk_single_selection_set_autoselect(state.chosen, FALSE);
    gtk_single_selection_set_can_unselect(state.chosen, TRUE);
    gtk_single_selection_set_selected(state.chosen, GTK_INVALID_LIST_POSITION);

    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    // Setup runs once for each widget, before it has a row, and the widget is reused for many
    // rows. Its handlers therefore look up the bound entry at the moment they run.
    state.connections.push_back(connectSignal(factory, "setup", [&state](GtkListItemFactory*, GtkListItem* listItem) {
        GtkWidget* expander = makeSidebarRowExpander();
        GtkWidget* widget = sidebarRowWidget(GTK_TREE_EXPANDER(expander));
        addSidebarRowMenu(widget, [&state](GtkWidget* at) {
            const auto* entry = boundProjectEntry(at);
            return entry ? state.menu(*entry) : std::vector<MenuItem> {};
        });
        GtkDragSource* source = gtk_drag_source_new();
        g_signal_connect(source, "prepare", G_CALLBACK(+[](GtkDragSource* drag, double, double, gpointer) -> GdkContentProvider* {
            const auto* entry = boundProjectEntry(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(drag)));
            // Only nodes can be dragged; null keeps the drag from starting on projects, folder
            // files and the other rows.
            if (!entry || entry->kind != ProjectTreeEntry::Kind::node)
                return nullptr;
            auto payload = TreeDragPayload::payload(entry->node.id);
            return gdk_content_provider_new_typed(G_TYPE_STRING, payload.c_str());
        }), nullptr);
        gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(source));
        GtkDropTarget* target = gtk_drop_target_new(G_TYPE_INVALID, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
        // A file manager's drag offers its files' paths as plain text too, which names no file
        // as a URI list would: the file list is read first, and text only when there is none.
        GType types[] = { GDK_TYPE_FILE_LIST, G_TYPE_STRING };
        gtk_drop_target_set_gtypes(target, types, G_N_ELEMENTS(types));
        // Preloading makes the dragged value available during motion, before the drop. Until it
        // has loaded the value is null, which accepts allows for.
        gtk_drop_target_set_preload(target, TRUE);
        // The callbacks are plain functions without captures, so they reach the state through this
        // data.
        g_object_set_data(G_OBJECT(target), "ostrel-state", &state);
        g_signal_connect(target, "motion", G_CALLBACK(+[](GtkDropTarget* drop, double, double, gpointer) -> GdkDragAction {
            auto* self = static_cast<State*>(g_object_get_data(G_OBJECT(drop), "ostrel-state"));
            const auto* entry = boundProjectEntry(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(drop)));
            if (!entry || !self->accepts(*entry, gtk_drop_target_get_value(drop)))
                return GdkDragAction(0);
            return GDK_ACTION_MOVE;
        }), nullptr);
        g_signal_connect(target, "drop", G_CALLBACK(+[](GtkDropTarget* drop, const GValue* value, double, double, gpointer) -> gboolean {
            auto* self = static_cast<State*>(g_object_get_data(G_OBJECT(drop), "ostrel-state"));
            const auto* entry = boundProjectEntry(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(drop)));
            // Asked again with the value actually dropped, since motion may have answered before
            // it was loaded.
            if (!entry || !self->accepts(*entry, value))
                return FALSE;
            // The drop is taken at once; the tree changes after the drag has ended.
            auto copy = std::make_shared<ProjectTreeEntry>(*entry);
            auto contents = std::make_shared<GValue>();
            *contents = G_VALUE_INIT;
            // GTK's value lasts only for the signal, and the row may be bound to something else by
            // the time the posted work runs, so both the value and the entry are copied.
            g_value_init(contents.get(), G_VALUE_TYPE(value));
            g_value_copy(value, contents.get());
            MainLoop::post([self, copy, contents, weak = std::weak_ptr<bool>(self->alive)] {
                if (weak.lock())
                    self->drop(*copy, contents.get());
                // Outside the check on purpose: the copied contents must be released even when the
                // view has gone.
                g_value_unset(contents.get());
            });
            return TRUE;
        }), nullptr);
        gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target));
        g_object_set_data(G_OBJECT(widget), "ostrel-drop-target", target);
        gtk_list_item_set_child(listItem, expander);
    }));
    state.connections.push_back(connectSignal(factory, "bind", [&state](GtkListItemFactory*, GtkListItem* listItem) { state.bind(listItem); }));
    state.connections.push_back(connectSignal(factory, "unbind", [&state](GtkListItemFactory*, GtkListItem* listItem) { state.unbind(listItem); }));
    // The list view takes over the selection model and the factory, so neither is released here.
    state.list = gtk_list_view_new(makeSidebarSelection(state.chosen, [](gpointer held) {
        return sidebarRowValue<Entry>(held).selectable();
    }),
        factory);
    gtk_widget_add_css_class(state.list, "navigation-sidebar");
    gtk_accessible_update_property(GTK_ACCESSIBLE(state.list), GTK_ACCESSIBLE_PROPERTY_LABEL, "Projects", -1);
    gtk_box_append(GTK_BOX(state.root), state.list);
    addSidebarRowActions(
        state.list,
        [](GtkWidget* row) {
            const auto* entry = boundProjectEntry(row);
            return !entry || entry->selectable();
        },
        [&state](GtkWidget* row) {
            const auto* entry = boundProjectEntry(row);
            if (!entry)
                return;
            // Acts on the row without looking at the selection, so it also works for the row
            // already selected, for which GTK sends no change. The entry is copied because the
            // widget may be bound anew before the post runs.
            MainLoop::post([&state, entry = *entry, weak = std::weak_ptr<bool>(state.alive)] {
                if (weak.lock())
                    state.choose(entry);
            });
        });
    state.connections.push_back(connectSignal(state.chosen, "selection-changed", [&state](GtkSelectionModel*, guint, guint) {
        if (state.rebuilding)
            return;
        auto* row = GTK_TREE_LIST_ROW(gtk_single_selection_get_selected_item(state.chosen));
        // Nothing is selected, as after an unselect, so there is nothing to choose.
        if (!row)
            return;
        auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(row)));
        auto entry = sidebarRowValue<Entry>(held.get());
        // Posted so that whatever the choice sets off, a rebuild included, runs after the
        // selection has finished its signal.
        MainLoop::post([&state, entry, weak = std::weak_ptr<bool>(state.alive)] {
            if (weak.lock())
                state.choose(entry);
        });
    }));

    // The text size goes into the row content, so a change has to fill the rows again.
    if (state.options.textSize)
        state.subscriptions.push_back(state.options.textSize->observe([&state](const double&) { state.scheduleRebuild(); }));
    // Another part of the window chose something else: the row lets go at once, so choosing it
    // again counts. The row to light follows once the choice has settled (a row's own choice sets
    // the selection, then the focus), and whenever the focused node changes.
    state.subscriptions.push_back(selection.observe([&state](const std::optional<Uuid>& chosen) {
        state.scheduleChosenRow();
        auto* row = GTK_TREE_LIST_ROW(gtk_single_selection_get_selected_item(state.chosen));
        if (!row)
            return;
        auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(row)));
        const auto& entry = sidebarRowValue<Entry>(held.get());
        // Stays empty for folder files, more rows and empty rows. If a folder file is selected and
        // the selection becomes project P, an empty tag differs from P and the row lets go; if the
        // row is P itself, the two match and it stays.
        std::optional<Uuid> tag;
        if (entry.kind == Entry::Kind::project)
            tag = entry.project.id;
        else if (entry.kind == Entry::Kind::node)
            tag = ProjectTreeLevel::selectionTag(entry.node);
        if (tag != chosen) {
            bool was = state.rebuilding;
            state.rebuilding = true;
            gtk_single_selection_set_selected(state.chosen, GTK_INVALID_LIST_POSITION);
            state.rebuilding = was;
        }
    }));
    state.subscriptions.push_back(model.focusedNode.observe([&state](const std::optional<Uuid>&) { state.scheduleChosenRow(); }));
    // Rows shown by opening a project or group may hold the chosen one.
    state.connections.push_back(connectSignal(state.tree, "items-changed", [&state](GListModel*, guint, guint, guint) {
        state.scheduleChosenRow();
    }));
    // One generic handler serves all the observables below whatever their value types, as it
    // ignores the value and reads the model during the rebuild.
    auto changed = [&state](const auto&) { state.scheduleRebuild(); };
    state.subscriptions.push_back(model.treeRevision.observe(changed));
    state.subscriptions.push_back(model.projects.observe(changed));
    state.subscriptions.push_back(model.states.observe(changed));
    state.subscriptions.push_back(model.paths.observe(changed));
    state.subscriptions.push_back(model.listings.observe(changed));
    state.subscriptions.push_back(model.folderNoticeCounts.observe(changed));
    state.subscriptions.push_back(model.remoteFiles.observe(changed));
    // The stored expansion can change from outside this view. Rows that already match are left
    // alone by applyExpansion, so a change made here causes no further one.
    state.subscriptions.push_back(services.settings.observe(ExpandedRows::projectsKey, [&state](std::string_view) {
        if (!state.rebuilding)
            MainLoop::post([&state, weak = std::weak_ptr<bool>(state.alive)] {
                if (weak.lock())
                    state.applyExpansion();
            });
    }));
    // The first listing comes last, as it needs the store, tree, selection and list built above.
    state.rebuild();
}

ProjectsSectionView::~ProjectsSectionView()
{
    auto& state = *m_state;
    *state.alive = false;
    // Handlers go first, so that nothing below can call back into a state that is being taken
    // down.
    state.subscriptions.clear();
    state.connections.clear();
    // This only asks the scans to stop; it does not wait for them.
    for (auto& [folder, scan] : state.scans)
        scan.request_stop();
    // The expansion handlers are held by the row widgets and not by `connections`, so they may
    // still be connected; the flag silences them.
    state.rebuilding = true;
    // The tree's callback holds a plain pointer to the state, so the list has to give up its model
    // before the state is destroyed.
    if (state.list)
        // The list view owns the selection, the tree and the top level.
    gtk_list_view_set_model(GTK_LIST_VIEW(state.list), nullptr);
}

ProjectsSection& ProjectsSectionView::section() const
{
    return m_state->section;
}

ProjectPromptState& ProjectsSectionView::prompts() const
{
    return m_state->prompts;
}

// Rebuilds before returning, where a model change would only post it. One posted earlier still
// runs afterwards.
void ProjectsSectionView::refresh()
{
    m_state->rebuild();
}

// Moves the keyboard focus to the chosen row and tells whether it got there. It fails when nothing
// is chosen, when the row lies below a closed one, or when the row has no widget at present.
bool ProjectsSectionView::focusChosenRow()
{
    auto& state = *m_state;
    // Called directly, as a posted update may not have run yet and the selection could be out of
    // date.
    state.showChosenRow();
    auto wanted = state.section.chosenRow();
    if (!wanted || gtk_single_selection_get_selected(state.chosen) == GTK_INVALID_LIST_POSITION)
        return false;
    for (const auto& [widget, title] : state.boundTitles) {
        const auto* entry = boundProjectEntry(widget);
        if (!entry || rowID(*entry) != wanted)
            continue;
        // The list's own item around the row takes the keyboard, as a click on it does.
        GtkWidget* listItem = widget;
        // Climbs from the row's content to the direct child of the list. A widget outside the list
        // ends at null, and the result is false.
        while (listItem && gtk_widget_get_parent(listItem) != state.list)
            listItem = gtk_widget_get_parent(listItem);
        return listItem && gtk_widget_grab_focus(listItem);
    }
    return false;
}

// Reads the row shown as selected, which can lag behind the section's chosen row until a posted
// update has run.
std::optional<std::string> ProjectsSectionView::chosenRowTitle() const
{
    auto* row = GTK_TREE_LIST_ROW(gtk_single_selection_get_selected_item(m_state->chosen));
    if (!row)
        return std::nullopt;
    auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(row)));
    return sidebarRowValue<Entry>(held.get()).title();
}

std::vector<std::string> ProjectsSectionView::shownRows() const
{
    std::vector<std::string> rows;
    auto* tree = m_state->tree;
    for (guint position = 0; position < g_list_model_get_n_items(G_LIST_MODEL(tree)); ++position) {
        auto row = GObjectPtr<GtkTreeListRow>::adopt(gtk_tree_list_model_get_row(tree, position));
        auto held = GObjectPtr<GObject>::adopt(G_OBJECT(gtk_tree_list_row_get_item(row.get())));
        auto depth = gtk_tree_list_row_get_depth(row.get());
        // Two spaces for each depth: "Work" at depth 0 and "Notes" below it give "Work" and "
        // Notes". More rows and empty rows are included.
        rows.push_back(std::string(depth * 2, ' ') + sidebarRowValue<Entry>(held.get()).title());
    }
    return rows;
}

// Searches bound widgets only, so a row scrolled far out of view may not be found. With equal
// titles it returns whichever comes first in the map's pointer order, not the upper one on screen.
GtkWidget* ProjectsSectionView::rowWidget(const std::string& title) const
{
    for (const auto& [widget, shown] : m_state->boundTitles) {
        if (shown == title)
            return widget;
    }
    return nullptr;
}

}

namespace ostrel {

// Selects the first row with this title and does nothing if there is none. The `rebuilding` flag
// is not set here, so the selection signal goes on to choose the row as a click would.
void ProjectsSectionView::chooseRow(const std::string& title)
{
    auto rows = shownRows();
    for (guint position = 0; position < rows.size(); ++position) {
        // shownRows gives one string for each position of the tree, so the index serves as the
        // position once the indentation is cut off.
        if (rows[position].substr(rows[position].find_first_not_of(' ')) == title) {
            gtk_single_selection_set_selected(m_state->chosen, position);
            return;
        }
    }
}

GtkWidget* ProjectsSectionView::dialog() const
{
    return GTK_WIDGET(m_state->dialogsView.dialog());
}

}
