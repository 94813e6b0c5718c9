/*
 * Drives the GTK and libadwaita views of the file commands through real widgets: naming prompts,
 * choosers, alerts, the progress sheet, and the open and save panels. The two derived fixtures set
 * a model, FileCommandPrompts or WordConversionFlow, beside a view built on it. A test feeds the
 * model, reads the dialog that the view puts up, and answers it by response id or through
 * answer(). Work that ends later is reached by pumping the main loop, so checks of the disk come
 * after such a wait. One presented window serves as parent for the dialogs and outlives the views.
 */
#include "FileCommandsFixture.h"

#include <FileCommands/FileCommandPromptsView.h>
#include <FileCommands/FilePickerDialog.h>
#include <FileCommands/FileSaveDialog.h>
#include <FileCommands/WordConversionFlowView.h>

#include <PlatformKit/Logger.h>

#include <adwaita.h>

#include <cstdlib>

using namespace ostrel;
using namespace ostrel::testing;
namespace fs = std::filesystem;
using RequestKind = FileCommandRequest::Kind;

namespace {

// A dialog without a heading gives a null pointer, and building a std::string from null is
// undefined, so null becomes an empty string.
std::string headingOf(AdwMessageDialog* dialog)
{
    const char* heading = adw_message_dialog_get_heading(dialog);
    return heading ? heading : "";
}

std::string bodyOf(AdwMessageDialog* dialog)
{
    const char* body = adw_message_dialog_get_body(dialog);
    return body ? body : "";
}

class FileCommandsViewTest : public FileCommandsFixture {
protected:
    // adw_init also initialises GTK, so it has to come before the first widget. The constructor
    // runs once per test; repeated calls return without doing anything.
    FileCommandsViewTest()
    {
        adw_init();
        window = refGObject(GTK_WINDOW(gtk_window_new()));
        gtk_window_present(window.get());
    }
    ~FileCommandsViewTest() override
    {
        // GTK holds its own reference to a toplevel until gtk_window_destroy, so letting go of the
        // smart pointer alone would leave the window open for the next test. Derived members, the
        // views among them, are already gone when this body runs.
        gtk_window_destroy(window.get());
        // Lets work queued by the destruction run now instead of inside the next test.
        MainLoop::runPending();
    }

    GObjectPtr<GtkWindow> window;
};

class PromptsViewTest : public FileCommandsViewTest {
protected:
    // Waits until no command is running, then drains the loop once more so that whatever the end
    // of the command queued, such as an alert, is there to be checked. A wait that gives up is
    // recorded as a failure, but the test goes on.
    void settle()
    {
        EXPECT_TRUE(MainLoop::runUntil([&] { return prompts.running() == 0; }));
        MainLoop::runPending();
    }

    // Must stay above the view: the view is built from the prompts, and members are destroyed in
    // reverse order, so the view goes first.
    FileCommandPrompts prompts { commands, &undo };
    FileCommandPromptsView view { window.get(), prompts };
};

}

TEST_F(PromptsViewTest, RenamePromptRenamesWhatIsTyped)
{
    auto pointer = document("notes.md");
    prompts.take(FileCommandRequest::forDocument(RequestKind::rename(), pointer, pathOf(pointer)));
    auto* dialog = view.nameDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(headingOf(dialog), "Rename");
    EXPECT_EQ(bodyOf(dialog), "Renames \u201Cnotes.md\u201D on disk.");
    ASSERT_TRUE(view.nameField());
    EXPECT_STREQ(gtk_editable_get_text(view.nameField()), "notes.md");
    // Typed without an extension on purpose: the old file's "md" is put back, so "summary" ends up
    // on disk as "summary.md".
    gtk_editable_set_text(view.nameField(), "summary");
    adw_message_dialog_response(dialog, "confirm");
    // Checked before settle(): the prompt has to close with the response itself, not when the
    // rename is done.
    EXPECT_FALSE(view.nameDialog());
    settle();
    EXPECT_EQ(pathOf(pointer), library() / "summary.md");
}

TEST_F(PromptsViewTest, NewFolderCancelChangesNothing)
{
    prompts.take(FileCommandRequest::forFolder(RequestKind::newFolder(library())));
    ASSERT_TRUE(view.nameDialog());
    EXPECT_EQ(headingOf(view.nameDialog()), "New Folder");
    EXPECT_STREQ(gtk_editable_get_text(view.nameField()), "untitled folder");
    // Cancel has to clear the model too, not just close the dialog: below, prompts.naming is empty
    // and the suggested folder was never made.
    adw_message_dialog_response(view.nameDialog(), "cancel");
    settle();
    EXPECT_FALSE(fs::exists(library() / "untitled folder"));
    EXPECT_FALSE(prompts.naming.get());
}

TEST_F(PromptsViewTest, FailuresShowOneAlertWithOK)
{
    auto pointer = document("notes.md");
    // Takes the name that the rename will ask for, so the command fails with a name collision.
    document("other.md");
    prompts.take(FileCommandRequest::forDocument(RequestKind::rename(), pointer, pathOf(pointer)));
    gtk_editable_set_text(view.nameField(), "other.md");
    adw_message_dialog_response(view.nameDialog(), "confirm");
    settle();
    ASSERT_TRUE(view.failureDialog());
    EXPECT_EQ(headingOf(view.failureDialog()), "\u201Cother.md\u201D is already there.");
    // No loop is run after this response: the model's failure and the view's alert must both be
    // cleared by the time it returns.
    adw_message_dialog_response(view.failureDialog(), "ok");
    EXPECT_FALSE(prompts.failure.get());
    EXPECT_FALSE(view.failureDialog());
}

TEST_F(PromptsViewTest, MoveChooserOpensInTheItemsFolderAndKeepBothAsks)
{
    auto pointer = document("notes.md", "mine");
    // A file of the same name in the target folder makes the move collide, which is what brings up
    // the Keep Both question.
    document("Archive/notes.md", "theirs");
    prompts.take(FileCommandRequest::forDocument(RequestKind::move(), pointer, pathOf(pointer)));
    ASSERT_TRUE(view.moveChooser());
    auto* chooser = view.moveChooser()->chooser();
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
    EXPECT_STREQ(gtk_native_dialog_get_title(view.moveChooser()->native()), "Choose where to move \u201Cnotes.md\u201D.");
    EXPECT_STREQ(gtk_file_chooser_native_get_accept_label(GTK_FILE_CHOOSER_NATIVE(chooser)), "Move");

    // The chooser starts in the folder that holds the item, here the library folder itself.
    EXPECT_EQ(view.moveChooser()->folder(), library());
    // answer() is called directly in place of a click in the native chooser, so the test needs no
    // person and no desktop dialog service.
    view.moveChooser()->answer(std::vector<fs::path> { library() / "Archive" });
    settle();
    ASSERT_TRUE(view.keepBothDialog());
    EXPECT_EQ(headingOf(view.keepBothDialog()), "\u201Cnotes.md\u201D is already there");
    EXPECT_EQ(bodyOf(view.keepBothDialog()), "Keep Both gives the moved file a number.");
    adw_message_dialog_response(view.keepBothDialog(), "keepBoth");
    settle();
    // "notes.md" is taken in Archive and numbering starts at 2, so the moved file becomes "notes
    // 2.md".
    EXPECT_EQ(pathOf(pointer), library() / "Archive" / "notes 2.md");
}

TEST_F(PromptsViewTest, AFileIsNoDestination)
{
    auto pointer = document("notes.md");
    document("Archive/other.md");
    prompts.take(FileCommandRequest::forDocument(RequestKind::move(), pointer, pathOf(pointer)));
    ASSERT_TRUE(view.moveChooser());
    // The path exists but is a regular file. A folder chooser drops such paths, so nothing is left
    // to move to, and the command ends without a question or an alert.
    view.moveChooser()->answer(std::vector<fs::path> { library() / "Archive" / "other.md" });
    settle();
    // The same request again: an answer with no usable folder must leave the prompts ready to open
    // a new chooser.
    prompts.take(FileCommandRequest::forDocument(RequestKind::move(), pointer, pathOf(pointer)));
    ASSERT_TRUE(view.moveChooser());
    view.moveChooser()->answer(std::vector<fs::path> { library() / "Archive" / "other.md" });
    settle();
    EXPECT_FALSE(view.keepBothDialog());
    EXPECT_FALSE(view.failureDialog());
    EXPECT_EQ(pathOf(pointer), library() / "notes.md");
}

namespace {

// Member order matters here. The flow's callback writes to the opened list, and the view is built
// from the flow, so each is declared after what it uses and destroyed before it.
class FlowViewTest : public FileCommandsViewTest {
protected:
    std::vector<Uuid> opened;
    WordConversionFlow flow { library_, pool, clock, [this](const Uuid& pointer) { opened.push_back(pointer); } };
    WordConversionFlowView view { window.get(), flow };
};

}

TEST_F(FlowViewTest, ChoosersAndTheProgressSheet)
{
    fs::copy_file(fixture("Report.docx"), folder / "Report.docx");
    fs::create_directories(folder / "Out");
    flow.start();
    ASSERT_TRUE(view.sourceChooser());
    EXPECT_STREQ(gtk_native_dialog_get_title(view.sourceChooser()->native()), "Choose a Word document to convert to markdown.");
    flow.sourceChosen(folder / "Report.docx");
    // The folder chooser does not have to be there as soon as the source is chosen, so the loop
    // runs until it is. The result can be ignored because the next line asserts the same
    // condition.
    MainLoop::runUntil([&] { return view.folderChooser() != nullptr; });
    ASSERT_TRUE(view.folderChooser());
    EXPECT_STREQ(gtk_file_chooser_native_get_accept_label(GTK_FILE_CHOOSER_NATIVE(view.folderChooser()->chooser())),
        "Convert Here");
    // The folder chooser starts where the source document lies.
    EXPECT_EQ(view.folderChooser()->folder(), folder.path());

    // Both workers busy: the conversion waits, and the sheet appears after 0.4 seconds.
    std::promise<void> release;
    // A shared future lets both blocking jobs wait on one promise. If an ASSERT leaves the test
    // early, destroying the promise also makes the future ready, so the workers are not stuck when
    // the fixture is torn down.
    auto gate = release.get_future().share();
    pool.submit([gate](std::stop_token) { gate.wait(); }, {});
    pool.submit([gate](std::stop_token) { gate.wait(); }, {});
    flow.folderChosen(folder / "Out");
    MainLoop::runPending();
    // The virtual clock has not moved yet, so pumping the loop alone must not bring up the sheet.
    EXPECT_FALSE(view.progressSheet());
    clock.advance(std::chrono::milliseconds(400));
    MainLoop::runPending();
    ASSERT_TRUE(view.progressSheet());
    EXPECT_STREQ(gtk_label_get_text(view.progressLabel()), "Converting \u201CReport\u201D\u2026");
    // Cancel comes while the conversion is still queued behind the blocked workers. Releasing them
    // first could let it finish and write into Out, and the checks below would depend on timing.
    g_signal_emit_by_name(view.cancelButton(), "clicked");
    release.set_value();
    EXPECT_TRUE(MainLoop::runUntil([&] { return !flow.isWorking(); }));
    MainLoop::runPending();
    EXPECT_FALSE(view.progressSheet());
    EXPECT_FALSE(view.alert());
    EXPECT_TRUE(fs::is_empty(folder / "Out"));
    EXPECT_TRUE(opened.empty());
}

// Both dialogs report into the same list, so its size counts answers across the whole test: one
// after the folder chooser, two after the file chooser.
TEST_F(FileCommandsViewTest, TheOpenPanelAnswersOnceAndAFolderChooserKeepsOnlyFolders)
{
    fs::create_directories(library() / "Archive");
    auto file = pathOf(document("notes.md"));
    std::vector<std::optional<std::vector<fs::path>>> answers;
    auto keep = [&](std::optional<std::vector<fs::path>> chosen) { answers.push_back(std::move(chosen)); };

    // The type "inode/directory" is what turns the picker into a folder chooser; the false beside
    // it turns off multiple selection.
    FilePickerDialog folders(window.get(), { "Move To", "Move", { { "inode/directory" }, false }, library() }, keep);
    EXPECT_EQ(folders.folder(), library());
    EXPECT_EQ(gtk_file_chooser_get_action(folders.chooser()), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    // Of the three paths only Archive is an existing folder: the second is a regular file and the
    // third does not exist. The answer therefore holds one path.
    folders.answer(std::vector<fs::path> { library() / "Archive", file, library() / "gone" });
    folders.answer(std::vector<fs::path> { library() / "Archive" });
    ASSERT_EQ(answers.size(), 1u) << "a second answer of the same panel is dropped";
    EXPECT_EQ(answers[0], std::vector<fs::path> { library() / "Archive" });

    FilePickerDialog files(window.get(), { "Open", "Open", { { "text/markdown" }, true }, std::nullopt }, keep);
    EXPECT_EQ(gtk_file_chooser_get_action(files.chooser()), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(files.chooser()));
    // A cancel is passed on as nullopt, not as an empty list, and it uses up the one answer: the
    // file given next is dropped.
    files.answer(std::nullopt);
    files.answer(std::vector<fs::path> { file });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1]) << "a cancel is told as none, once";
}

TEST_F(FileCommandsViewTest, TheSavePanelNamesItsFileTypeAsTheDesktopDoes)
{
    const char* type = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    FileSaveDialog dialog(window.get(), "Export", "Notes.docx", type, [](auto) { });
    GtkFileFilter* filter = gtk_file_chooser_get_filter(dialog.chooser());
    // The chooser may have no current filter even though one was added, so the name is then read
    // from its filter list. That list is returned with a reference the caller owns, hence adopt().
    if (!filter) {
        auto filters = GObjectPtr<GListModel>::adopt(gtk_file_chooser_get_filters(dialog.chooser()));
        ASSERT_EQ(g_list_model_get_n_items(filters.get()), 1u);
        filter = GTK_FILE_FILTER(g_list_model_get_item(filters.get(), 0));
        // g_list_model_get_item hands over a reference. It is given back at once, and from here on
        // the pointer relies on the chooser still holding the filter.
        g_object_unref(filter);
    }
    // The expected text is asked for at run time because it depends on the desktop's type database
    // and language. The string is newly allocated and has to be freed with g_free.
    char* description = g_content_type_get_description(type);
    EXPECT_STREQ(gtk_file_filter_get_name(filter), description);
    EXPECT_STRNE(gtk_file_filter_get_name(filter), type);
    g_free(description);
    dialog.answer(std::nullopt);
}

// The panel's own window, looked up among the toolkit's windows: the one of the file chooser's type.
GtkWindow* shownPanelWindow()
{
    // The list belongs to GTK, so it is not released here.
    GListModel* windows = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(windows); ++index) {
        auto* window = GTK_WINDOW(g_list_model_get_item(windows, index));
        // Drops the reference that get_item added. GTK keeps toplevels alive itself, so the
        // returned pointer is borrowed and good only until the panel is destroyed.
        g_object_unref(window);
        if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
            return window;
    }
    return nullptr;
}

// Returns type names instead of a count, so a failed comparison prints which kind of window was
// left. The test's own window is presented and therefore not listed.
std::vector<std::string> hiddenWindows()
{
    std::vector<std::string> hidden;
    GListModel* windows = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(windows); ++index) {
        auto* window = GTK_WIDGET(g_list_model_get_item(windows, index));
        g_object_unref(window);
        if (!gtk_widget_get_visible(window))
            hidden.push_back(G_OBJECT_TYPE_NAME(window));
    }
    return hidden;
}

// A screen reader that counted the windows just before a panel closed asks for one past the end,
// and the toolkit hands it its last window, shown or not: no hidden window may be left among them
// while the picker that opened the panel lives on, as its owner keeps it until the next turn.
TEST_F(FileCommandsViewTest, AClosedPanelLeavesNoHiddenWindowBehind)
{
    // The types are read only for the open and folder cases; a save case leaves them empty.
    struct Case {
        const char* what;
        bool save;
        std::vector<std::string> types;
        void (*close)(GtkWindow*);
    };
    // The two ways out take different paths in GTK, a dialog response and a window close request,
    // and both have to end in exactly one empty answer. The plus sign turns each lambda into a
    // plain function pointer.
    auto cancel = +[](GtkWindow* panel) { gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_CANCEL); };
    auto closeWindow = +[](GtkWindow* panel) { gtk_window_close(panel); };
    const Case cases[] {
        { "open panel, Cancel", false, { "text/markdown" }, cancel },
        { "folder panel, window closed", false, { "inode/directory" }, closeWindow },
        { "save panel, Cancel", true, {}, cancel },
        { "save panel, window closed", true, {}, closeWindow },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        int answers = 0;
        // Declared outside the branches so that the dialog object is still alive when the hidden
        // windows are counted.
        std::unique_ptr<FilePickerDialog> picker;
        std::unique_ptr<FileSaveDialog> saver;
        if (each.save)
            saver = std::make_unique<FileSaveDialog>(window.get(), "Save", "Notes.md", "text/markdown", [&](auto chosen) {
                EXPECT_FALSE(chosen);
                ++answers;
            });
        else
            picker = std::make_unique<FilePickerDialog>(window.get(),
                FilePickerDialog::Setup { "Open", "Open", { each.types, false }, library() }, [&](auto chosen) {
                    EXPECT_FALSE(chosen);
                    ++answers;
                });
        GtkWindow* panel = shownPanelWindow();
        ASSERT_TRUE(panel) << "the panel shows a window of its own here";
        each.close(panel);
        EXPECT_EQ(answers, 1);
        // Looked at before the loop runs: cleaning up the window in a later turn would be too
        // late.
        EXPECT_EQ(hiddenWindows(), std::vector<std::string>());
        MainLoop::runPending();
    }
}

TEST_F(FlowViewTest, FailureAlert)
{
    LogCapture log;
    fs::create_directories(folder / "Out");
    flow.start();
    // The macro document still gets as far as the folder step; the alert is waited for only after
    // a folder is chosen.
    flow.sourceChosen(fixture("Macros.docx"));
    MainLoop::runUntil([&] { return flow.choosingFolder.get(); });
    flow.folderChosen(folder / "Out");
    EXPECT_TRUE(MainLoop::runUntil([&] { return view.alert() != nullptr; }));
    ASSERT_TRUE(view.alert());
    EXPECT_EQ(headingOf(view.alert()), "Could Not Convert \u201CMacros\u201D");
    EXPECT_EQ(bodyOf(view.alert()), "Documents with macros are not converted. Save a copy as a .docx in Word, then convert that.");
    // Answering the alert must also clear the flow's message, which is checked without running the
    // loop.
    adw_message_dialog_response(view.alert(), "ok");
    EXPECT_FALSE(flow.message.get());
}
