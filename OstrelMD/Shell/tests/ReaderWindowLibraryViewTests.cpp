/*
 * Exercises the prompts, preview, export sheet and label filter that a reader window offers for
 * its library, using two real files on disk. Requests go in through the sidebar's model, the
 * list's menu actions or the label prompts view; the tests then answer a dialog by its response
 * name and read the outcome from the shared model. Where a result settles on the main loop,
 * pending work is run before checking. The last test needs no window and checks only the wording
 * of the deletion prompt.
 */
#include "ReaderWindowTestSupport.h"
#include "../../Settings/tests/WidgetSearch.h"

#include <Shell/ReaderWindow.h>
#include <Shell/ReaderWindowContent.h>
#include <Shell/ReaderWindowLibrary.h>
#include <Shell/ReaderWindowServices.h>
#include <Shell/PreviewWindow.h>
#include <Shell/ReaderWindowSheets.h>
#include <Shell/ShellCommands.h>
#include <Shell/ShellContext.h>

#include "NoLaunchSheets.h"

#include <FileCommands/StoreFileCommandLibrary.h>
#include <HistoryKit/HistoryStore.h>
#include <LibraryBrowser/LibraryDocumentActions.h>
#include <LibraryBrowser/LibraryListModel.h>
#include <LibraryBrowser/LibraryListView.h>
#include <LibraryBrowser/LibrarySidebarModel.h>
#include <LibraryBrowser/LibrarySidebarView.h>
#include <Projects/LabelPrompts.h>
#include <Projects/LabelPromptsView.h>
#include <Projects/LabelOperations.h>
#include <Projects/NewProjectPromptView.h>
#include <ProjectKit/LocalProjectStore.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A reader window over the real model and a library of two files, for what the library's
// menus ask of the window.
struct ReaderWindowLibraryFixture : ReaderWindowFixture {
    ReaderWindowLibraryFixture()
    {
        fs::create_directories(root);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the store is asked about the file.
        std::ofstream(root / "a.md") << "# A\n";
        std::ofstream(root / "b.md") << "# B\n";
        // Set before start(), which makes an empty store of its own only when none is there; the
        // ids below must come from the store the model uses.
        store = LocalProjectStore::open(/*inMemory=*/true);
        store->addRoot(root);
        a = store->pointerID(root / "a.md");
        b = store->pointerID(root / "b.md");
        start("org.ostrelmd.ReaderWindowLibraryTests");
        reader = &openReader();
    }

    ReaderWindowContent& content() { return *reader->content(); }

    // Returns a copy, so the result stays usable after the project list changes. The first match
    // wins if two projects share a name.
    std::optional<ProjectSummary> project(const std::string& name) const
    {
        for (const auto& each : model->projects.get()) {
            if (each.name == name)
                return each;
        }
        return std::nullopt;
    }

    // Can use `services` because the base fixture is built before this member.
    fs::path root = services.folder / "library";
    Uuid a, b;
    ReaderWindow* reader = nullptr;
};

TEST_F(ReaderWindowLibraryFixture, TheSidebarAndTheListAskForNewProjectsThroughOnePrompt)
{
    auto& sidebar = content().librarySidebar().model();
    auto& prompt = content().libraryPrompts().newProjectPrompt();

    // The sidebar's request: the prompt proposes its name and Create makes the project with
    // the request's document.
    sidebar.newProject.set(NewProjectRequest { Uuid::random(), "Chapter 1", a, {} });
    ASSERT_TRUE(prompt.dialog());
    auto* name = GTK_EDITABLE(prompt.nameEntry());
    EXPECT_STREQ(gtk_editable_get_text(name), "Chapter 1");
    // A name of nothing but spaces counts as empty, so Create is disabled.
    gtk_editable_set_text(name, "  ");
    EXPECT_FALSE(adw_message_dialog_get_response_enabled(prompt.dialog(), "create"));
    // Surrounding whitespace is dropped, newline included: " Essays\n" becomes the project
    // "Essays" looked up below.
    gtk_editable_set_text(name, " Essays\n");
    adw_message_dialog_response(prompt.dialog(), "create");
    MainLoop::runPending();
    EXPECT_FALSE(prompt.dialog());
    // The request is cleared along with the dialog, whether the answer is Create or Cancel, which
    // leaves the value free for the next request.
    EXPECT_FALSE(sidebar.newProject.get());
    auto essays = project("Essays");
    ASSERT_TRUE(essays);
    auto children = model->children(std::nullopt, essays->id);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].pointerID, a);

    // The list's Add to Project › New Project… shows the same prompt; Cancel makes nothing.
    auto projects = model->projects.get().size();
    content().libraryList().documentActions().menuActions().newProject({ b }, "b");
    ASSERT_TRUE(prompt.dialog());
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(prompt.nameEntry())), "b");
    // The list's request lands in the sidebar model's value, which is how one prompt serves both.
    ASSERT_TRUE(sidebar.newProject.get());
    EXPECT_EQ(sidebar.newProject.get()->pointers, std::vector<Uuid> { b });
    adw_message_dialog_response(prompt.dialog(), "cancel");
    MainLoop::runPending();
    EXPECT_FALSE(prompt.dialog());
    EXPECT_FALSE(sidebar.newProject.get());
    EXPECT_EQ(model->projects.get().size(), projects);
}

TEST_F(ReaderWindowLibraryFixture, TheListsFileCommandsOpenTheWindowsFilePrompts)
{
    auto actions = content().libraryList().documentActions().menuActions();
    auto& prompts = content().sheets().prompts();

    actions.fileCommand(DocumentMenu::FileCommand::rename, a, "a.md", root.string());
    MainLoop::runPending();
    // A copy of the request, so its fields can still be checked whatever the prompt does next.
    auto renaming = prompts.renaming.get();
    ASSERT_TRUE(renaming);
    EXPECT_EQ(renaming->kind, FileCommandRequest::Kind::rename());
    EXPECT_EQ(renaming->pointer, a);
    EXPECT_EQ(renaming->name, "a.md");
    EXPECT_EQ(renaming->folder, root);
    // Ends the rename before the move is asked for, so the two prompts do not overlap.
    prompts.cancelNamePrompt();

    actions.fileCommand(DocumentMenu::FileCommand::move, b, "b.md", root.string());
    MainLoop::runPending();
    ASSERT_TRUE(prompts.moving.get());
    EXPECT_EQ(prompts.moving.get()->pointer, b);
}

// Quick Look shows the file in the window's preview, one at a time; Export opens the window's
// export sheet on the text as the list read it.
TEST_F(ReaderWindowLibraryFixture, TheListsQuickLookAndExportOpenTheWindowsPreviewAndSheet)
{
    auto actions = content().libraryList().documentActions().menuActions();
    auto& sheets = content().sheets();

    actions.quickLook(a);
    // Both halves are needed: the preview may not exist yet, and once it does it can show
    // "loading" before settling on "page" or "failure".
    ASSERT_TRUE(services.clock.runUntil([&] { return sheets.preview() && sheets.preview()->shown() != "loading"; }, 0s));
    EXPECT_EQ(sheets.preview()->shown(), "page");
    EXPECT_STREQ(gtk_window_get_title(sheets.preview()->window()), "a.md");

    // A file that can no longer be read says why instead.
    fs::remove(root / "b.md");
    // A directory takes the file's name, so the path still exists but cannot be read as a file.
    fs::create_directory(root / "b.md");
    actions.quickLook(b);
    ASSERT_TRUE(services.clock.runUntil([&] { return sheets.preview() && sheets.preview()->shown() != "loading"; }, 0s));
    EXPECT_EQ(sheets.preview()->shown(), "failure");
    EXPECT_FALSE(sheets.preview()->failure().empty());
    gtk_window_close(sheets.preview()->window());
    // The preview is dropped while pending work runs, after which the accessor gives null again.
    MainLoop::runPending();
    EXPECT_FALSE(sheets.preview());

    actions.exportDocument(a, ExportFormat::html);
    ASSERT_TRUE(services.clock.runUntil([&] { return sheets.exportSheet() != nullptr; }, 0s));
}

TEST_F(ReaderWindowLibraryFixture, TheLabelPromptsRenameAndDeleteWithTheWindowsUndo)
{
    LabelOperations labels(*model);
    // The label is assigned to `a` alone, so deleting it later must leave labelsByPointer empty.
    auto id = labels.createLabel("Work", TintChoice::blue, { a }, nullptr);
    ASSERT_TRUE(id);
    auto& view = content().libraryPrompts().labelPromptsView();
    auto& undo = content().sheets().undoManager();

    view.rename(model->labels.get()[0]);
    ASSERT_TRUE(view.dialog());
    EXPECT_STREQ(gtk_editable_get_text(view.nameField()), "Work");
    gtk_editable_set_text(view.nameField(), "Reading");
    adw_message_dialog_response(view.dialog(), "rename");
    // Checked without running the main loop: the answer is handled inside the response call.
    EXPECT_FALSE(view.dialog());
    ASSERT_EQ(model->labels.get().size(), 1u);
    EXPECT_EQ(model->labels.get()[0].name, "Reading");
    EXPECT_EQ(undo.undoActionName(), "Rename Label");

    // A name another label has changes nothing.
    labels.createLabel("Later", TintChoice::red, {}, nullptr);
    view.rename(model->labels.get()[0]);
    // Differs from "Later" only in case and is still refused, so names are compared without regard
    // to case.
    gtk_editable_set_text(view.nameField(), "later");
    adw_message_dialog_response(view.dialog(), "rename");
    EXPECT_EQ(model->labels.get()[0].name, "Reading");

    // Cancel keeps the label; Delete Label takes it and its assignment away.
    view.confirmDeletion(model->labels.get()[0], 1);
    ASSERT_TRUE(view.dialog());
    EXPECT_STREQ(adw_message_dialog_get_heading(view.dialog()), "Delete label \u201CReading\u201D?");
    adw_message_dialog_response(view.dialog(), "cancel");
    EXPECT_EQ(model->labels.get().size(), 2u);
    view.confirmDeletion(model->labels.get()[0], 1);
    adw_message_dialog_response(view.dialog(), "delete");
    ASSERT_EQ(model->labels.get().size(), 1u);
    // "Reading" was at index 0; with it gone, "Later" is the one label left.
    EXPECT_EQ(model->labels.get()[0].name, "Later");
    EXPECT_TRUE(model->labelsByPointer.get().empty());
    // Undo names the latest step, so the deletion now stands in front of the rename.
    EXPECT_EQ(undo.undoActionName(), "Delete Label");
}

TEST_F(ReaderWindowLibraryFixture, TheListsToolbarOffersTheLabelFilter)
{
    LabelOperations labels(*model);
    ASSERT_TRUE(labels.createLabel("Work", TintChoice::blue, { a }, nullptr));
    auto& list = content().libraryList();
    // The tooltip tells this button from other menu buttons in the list's widget tree, and hidden
    // ones are passed over.
    auto* button = testing::findWidget(list.widget(), [](GtkWidget* widget) {
        return GTK_IS_MENU_BUTTON(widget) && gtk_widget_get_visible(widget)
            && g_strcmp0(gtk_widget_get_tooltip_text(widget), "Show only files with these labels") == 0;
    });
    ASSERT_NE(button, nullptr);
    GMenuModel* menu = gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(button));
    ASSERT_NE(menu, nullptr);
    // The action name is read from the menu by the label's title, so the test does not depend on
    // how label actions are named.
    std::string action;
    for (int index = 0; index < g_menu_model_get_n_items(menu) && action.empty(); ++index) {
        // The link is a new reference, or null for an item that is not a section. In the null case
        // the menu's own items are searched instead.
        auto* section = g_menu_model_get_item_link(menu, index, G_MENU_LINK_SECTION);
        GMenuModel* items = section ? section : menu;
        for (int item = 0; item < g_menu_model_get_n_items(items); ++item) {
            // Both start as null because GLib leaves them untouched when the attribute is missing.
            // They hold copies, freed at the end of each turn.
            g_autofree char* title = nullptr;
            g_autofree char* name = nullptr;
            g_menu_model_get_item_attribute(items, item, G_MENU_ATTRIBUTE_LABEL, "s", &title);
            g_menu_model_get_item_attribute(items, item, G_MENU_ATTRIBUTE_ACTION, "s", &name);
            // The check on `name` matters because a std::string must not be assigned a null
            // pointer.
            if (g_strcmp0(title, "Work") == 0 && name)
                action = name;
        }
        // Released only after the inner loop, which reads through `items`, the same object.
        if (section)
            g_object_unref(section);
    }
    ASSERT_FALSE(action.empty());
    // Looks the action up from the button through its ancestors and returns false if none has it.
    // No parameter is passed, so the action must not require one.
    ASSERT_TRUE(gtk_widget_activate_action(button, action.c_str(), nullptr));
    EXPECT_EQ(list.model().pipeline().filterText(), "Filtered by Work");
}

TEST(LabelPromptTexts, CountTheFilesTheLabelComesOff)
{
    // Only 1 takes the singular, 0 takes the plural, and 1200 is written without a thousands
    // separator.
    const std::pair<std::int64_t, const char*> cases[] = {
        { 0, "It comes off 0 files. No file changes." },
        { 1, "It comes off 1 file. No file changes." },
        { 2, "It comes off 2 files. No file changes." },
        { 1200, "It comes off 1200 files. No file changes." },
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(LabelPrompts::deletionMessage(count), text) << count;
    // An empty name still gets its pair of quotation marks.
    EXPECT_EQ(LabelPrompts::deletionTitle(""), "Delete label \u201C\u201D?");
}

}
}
