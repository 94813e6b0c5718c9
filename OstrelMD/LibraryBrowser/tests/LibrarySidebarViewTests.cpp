/*
 * Drives the library sidebar through real GTK widgets in a presented window: a test emits a list's
 * signals or sets a tab button, then reads back the selection, the stored setting and the rows.
 * The model, services and store come from the shared fixture, to which the class here adds the
 * window, the selection and the sidebars built over them. Control runs both ways, since an
 * activated row writes the selection and a selection set from outside moves the highlight. Two
 * helpers turn the widget tree into texts and rows to compare.
 */
#include "SidebarLibraryFixture.h"

#include <LibraryBrowser/LibraryScope.h>
#include <LibraryBrowser/LibrarySidebarModel.h>
#include <LibraryBrowser/LibrarySidebarView.h>

#include <PlatformKit/GObjectPtr.h>

#include <adwaita.h>

namespace ostrel {
namespace {

// Walks depth first, a widget before its children and siblings in order, so the texts come out in
// the order of the tree. The tests rely on that: in a recents row index 0 is the name and index 1
// the folder. Hidden labels are included too.
std::vector<std::string> labelTexts(GtkWidget* widget)
{
    std::vector<std::string> found;
    if (GTK_IS_LABEL(widget))
        found.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        auto inner = labelTexts(child);
        found.insert(found.end(), inner.begin(), inner.end());
    }
    return found;
}

// Looks at direct children and skips those that are not rows, as a list box may hold other widgets
// such as a placeholder. The pointers are borrowed, so a list taken before a change may name rows
// that are gone after it.
std::vector<GtkListBoxRow*> listRows(GtkListBox* list)
{
    std::vector<GtkListBoxRow*> found;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(list)); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_LIST_BOX_ROW(child))
            found.push_back(GTK_LIST_BOX_ROW(child));
    }
    return found;
}

class SidebarView : public testing::SidebarLibraryTest {
protected:
    void SetUp() override
    {
        // The base goes first because the folder used next belongs to its services, and libadwaita
        // must be initialised before the first widget is made.
        SidebarLibraryTest::SetUp();
        std::filesystem::create_directories(services.folder / "cache");
        adw_init();
        window = GTK_WINDOW(gtk_window_new());
        startModel();
    }
    void TearDown() override
    {
        // The views go while their window still exists. Work they or the window left in the main
        // loop then runs before the base takes down what it may use.
        sidebars.clear();
        gtk_window_destroy(window);
        MainLoop::runPending();
        SidebarLibraryTest::TearDown();
    }

    // The first sidebar becomes the window's child; later ones stay outside it but share the same
    // model, settings and selection. The caller's undo manager is replaced by the fixture's. The
    // returned reference survives further calls, because the vector moves the owning pointers and
    // not the views.
    LibrarySidebarView& makeSidebar(LibrarySidebarActions actions = {})
    {
        actions.undoManager = &undo;
        sidebars.push_back(std::make_unique<LibrarySidebarView>(window, *model, services.services(), selection, std::move(actions)));
        if (!gtk_window_get_child(window)) {
            gtk_window_set_child(window, sidebars.back()->widget());
            gtk_window_present(window);
        }
        return *sidebars.back();
    }

    // GTK owns a toplevel window, so it is ended with gtk_window_destroy and not by dropping a
    // reference.
    GtkWindow* window = nullptr;
    Observable<std::optional<Uuid>> selection;
    std::vector<std::unique_ptr<LibrarySidebarView>> sidebars;
};

TEST_F(SidebarView, ChoosingRowsWritesTheSelectionAndTheSelectionMovesTheHighlight)
{
    auto& sidebar = makeSidebar();
    GtkListBoxRow* homeRow = gtk_list_box_get_row_at_index(sidebar.homeList(), 0);
    EXPECT_EQ(gtk_list_box_get_selected_row(sidebar.homeList()), homeRow) << "no selection is Home";
    EXPECT_EQ(labelTexts(GTK_WIDGET(homeRow)), (std::vector<std::string> { "Home" }));
    EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(homeRow)), "library.home");

    // Activation writes Home's own id, while the empty selection checked above highlights the same
    // row.
    g_signal_emit_by_name(sidebar.homeList(), "row-activated", homeRow);
    EXPECT_EQ(selection.get(), LibraryScope::homeID());

    gtk_toggle_button_set_active(sidebar.tabButton(SidebarTab::recents), TRUE);
    EXPECT_EQ(services.settings.stringValue(LibrarySidebarModel::tabKey, ""), "recents");
    auto recents = listRows(sidebar.recentsList());
    ASSERT_EQ(recents.size(), 3u);
    EXPECT_EQ(labelTexts(GTK_WIDGET(recents[0]))[0], "notes.md");
    EXPECT_EQ(labelTexts(GTK_WIDGET(recents[0]))[1], "Work");
    EXPECT_EQ(labelTexts(GTK_WIDGET(recents[2]))[0], "Chapter 1.final.md");
    // The selection is still Home, which is not among the recents, so this list has no highlight.
    EXPECT_EQ(gtk_list_box_get_selected_row(sidebar.recentsList()), nullptr);

    g_signal_emit_by_name(sidebar.recentsList(), "row-activated", recents[1]);
    EXPECT_EQ(selection.get(), home);
    EXPECT_EQ(gtk_list_box_get_selected_row(sidebar.recentsList()), recents[1]);
    // The two lists act as one choice: a highlight in one clears the other's.
    EXPECT_EQ(gtk_list_box_get_selected_row(sidebar.homeList()), nullptr);

    // A change from elsewhere (the window's history, another pane) moves the highlight.
    selection.set(work);
    EXPECT_EQ(gtk_list_box_get_selected_row(sidebar.recentsList()), recents[0]);
    EXPECT_EQ(model->focusedNode.get(), workNode);
    selection.set(std::nullopt);
    EXPECT_EQ(gtk_list_box_get_selected_row(sidebar.recentsList()), nullptr);
    EXPECT_EQ(gtk_list_box_get_selected_row(sidebar.homeList()), homeRow);
}

// A click lands on a row between its press and its release: rows made anew in between lose it.
TEST_F(SidebarView, RecentsKeepTheirRowsUntilWhatTheyShowChanges)
{
    auto& sidebar = makeSidebar();
    GtkWidget* list = GTK_WIDGET(sidebar.recentsList());
    // Holding references keeps a removed row alive, so its parent can still be asked for, and its
    // address cannot be reused by a new row that would then pass for the old one.
    std::vector<GObjectPtr<GtkListBoxRow>> before;
    for (auto* row : listRows(sidebar.recentsList()))
        before.push_back(refGObject(row));
    ASSERT_EQ(before.size(), 3u);
    auto kept = [&](std::size_t index) { return gtk_widget_get_parent(GTK_WIDGET(before[index].get())) == list; };

    // Another document's state, and a write of the same recents, change nothing shown.
    model->states.modify([](auto& table) { table.insert_or_assign(Uuid::random(), PointerState::missing); });
    model->recents.modify([](auto&) {});
    EXPECT_TRUE(kept(0) && kept(1) && kept(2));

    // A listed document gone missing is shown anew, with its mark.
    model->states.modify([&](auto& table) { table.insert_or_assign(chapter, PointerState::missing); });
    EXPECT_EQ(listRows(sidebar.recentsList()).size(), 3u);
    // The chapter is the third recent. The count stays at three while the old third row has lost
    // its parent, which shows it was replaced and not just updated.
    EXPECT_FALSE(kept(2));
}

TEST_F(SidebarView, EveryWindowShowsTheChosenTab)
{
    // Stored before either sidebar exists, so both must read the tab when they are built.
    services.settings.setString(LibrarySidebarModel::tabKey, "recents");
    auto& first = makeSidebar();
    auto& second = makeSidebar();
    EXPECT_TRUE(gtk_toggle_button_get_active(first.tabButton(SidebarTab::recents)));
    EXPECT_TRUE(gtk_toggle_button_get_active(second.tabButton(SidebarTab::recents)));

    // The click is made in the first sidebar alone; the second has to follow, with its former tab
    // going off.
    gtk_toggle_button_set_active(first.tabButton(SidebarTab::folders), TRUE);
    EXPECT_TRUE(gtk_toggle_button_get_active(second.tabButton(SidebarTab::folders)));
    EXPECT_FALSE(gtk_toggle_button_get_active(second.tabButton(SidebarTab::recents)));
    EXPECT_EQ(services.settings.stringValue(LibrarySidebarModel::tabKey, ""), "folders");

    // The slots show what the projects' own code puts there.
    GtkWidget* folders = gtk_label_new("Folders section");
    first.setSection(SidebarSlot::folders, folders);
    EXPECT_TRUE(gtk_widget_is_ancestor(folders, first.widget()));
    GtkWidget* replacement = gtk_label_new("Another");
    // Filling a slot again replaces its content. The first label is not touched after this, since
    // it may have been destroyed with its last reference.
    first.setSection(SidebarSlot::folders, replacement);
    EXPECT_TRUE(gtk_widget_is_ancestor(replacement, first.widget()));
}

TEST_F(SidebarView, RecentRepositoriesAndAnEmptyList)
{
    std::vector<std::optional<RepoTarget>> opened;
    LibrarySidebarActions actions;
    actions.openGitHub = [&](std::optional<RepoTarget> target) { opened.push_back(target); };
    auto& sidebar = makeSidebar(std::move(actions));
    // With no repository remembered the list is hidden altogether.
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(sidebar.repositoriesList())));

    model->github().remember(Repo { "octo", "notes", false, "main", std::string("Our notes"), std::nullopt });
    ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(sidebar.repositoriesList())));
    auto repos = listRows(sidebar.repositoriesList());
    ASSERT_EQ(repos.size(), 1u);
    EXPECT_EQ(labelTexts(GTK_WIDGET(repos[0])), (std::vector<std::string> { "octo/notes", "Our notes" }));
    g_signal_emit_by_name(sidebar.repositoriesList(), "row-activated", repos[0]);
    // The target carries owner and name only, not the branch "main" that was remembered. Opening a
    // repository leaves the library selection as it was.
    EXPECT_EQ(opened, (std::vector<std::optional<RepoTarget>> { RepoTarget { "octo", "notes", std::nullopt, std::nullopt } }));
    EXPECT_FALSE(selection.get());

    // Delete on a row takes the document out of Recents, as the menu's "Remove from Recents" does.
    auto before = listRows(sidebar.recentsList());
    ASSERT_EQ(before.size(), 3u);
    GtkWidget* first = GTK_WIDGET(before[0]);
    GListModel* controllers = gtk_widget_observe_controllers(first);
    // The key handler is called directly, without a real key event. Each key controller is tried
    // until one claims Delete, and the loop stops there because the handled key may already have
    // removed the row. Getting an item returns a new reference, so both ways out of the loop body
    // drop it.
    for (guint index = 0; index < g_list_model_get_n_items(controllers); ++index) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, index));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller)) {
            gboolean handled = FALSE;
            g_signal_emit_by_name(controller, "key-pressed", GDK_KEY_Delete, 0u, GdkModifierType(0), &handled);
            if (handled) {
                g_object_unref(controller);
                break;
            }
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    EXPECT_EQ(listRows(sidebar.recentsList()).size(), 2u);
    EXPECT_EQ(store->recents().size(), 2u);

    // Delete took out notes.md, so these two are what is left. They are removed straight from the
    // store, and the model has to load the recents again to notice.
    for (const auto& pointer : { home, chapter })
        store->removeRecent(pointer);
    model->loadRecents();
    auto empty = listRows(sidebar.recentsList());
    // An empty list still has one row, which holds the message and cannot be selected.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(labelTexts(GTK_WIDGET(empty[0])), (std::vector<std::string> { "No recent files" }));
    EXPECT_FALSE(gtk_list_box_row_get_selectable(empty[0]));
}

}
}
