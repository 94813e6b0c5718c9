/*
 * Puts a document pane, its view and the reader's tools into one real GTK window and checks the
 * find bar, format bar, status strip and outline panel as widgets. A test selects a document on
 * the pane, then clicks controls, hands the pane reader events or publishes a formatter in
 * `values`. The results are read from the widgets and from what the fakes recorded, such as
 * `reader.finds`, `keyboardGiven` and `opened`. Loading and counting run on the test clock and the
 * main loop, so a test settles or idles before it looks.
 */
#include "../../AppModel/tests/AppModelTestSupport.h"
#include "../../DocumentView/tests/DocumentViewTestSupport.h"

#include <Shell/ReaderWindowTools.h>

#include <DocumentView/DocumentPaneView.h>
#include <DocumentView/FindBarView.h>
#include <DocumentView/FormatBarView.h>
#include <DocumentView/OutlinePanelView.h>
#include <DocumentView/StatusStripView.h>
#include <EditorKit/MarkdownCommand.h>
#include <Focus/FocusedAction.h>
#include <Focus/FocusedValues.h>
#include <RenderKit/ReaderEvent.h>

#include <adwaita.h>

#include <algorithm>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Mode = WindowState::Mode;

// The tools over a pane with a fake reader and fake editors, in a window on the display.
class ReaderWindowToolsViewTest : public PaneTest {
protected:
    ReaderWindowToolsViewTest()
    {
        // Libadwaita has to be up before the first widget is made. Animations are off so that what
        // opens or closes reaches its end state without waiting for frames.
        adw_init();
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        AppModel::Injected injected;
        // The model shares the test's store, so projects made straight in the store are there for
        // `reloadProjects` to read.
        injected.store = store;
        model = std::make_unique<AppModel>(services.services(), std::move(injected));
        makePane();
        window = refGObject(GTK_WINDOW(gtk_window_new()));
        gtk_window_set_default_size(window.get(), 900, 600);
        auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        view = std::make_unique<DocumentPaneView>(window.get(), *pane, DocumentPaneView::Actions {});
        gtk_widget_set_hexpand(view->widget(), TRUE);
        gtk_box_append(GTK_BOX(row), view->widget());
        // The tools are built on the view's loaded part, so the view comes first. They are given
        // plain pointers to the model, clock and values, which therefore have to outlive them. The
        // callback plays the window's part: it notes the document asked for, then selects it in
        // the pane.
        tools = std::make_unique<ReaderWindowTools>(*pane, view->loaded(),
            ReaderWindowTools::Environment { model.get(), &clock, &values, [this](const Uuid& pointer) {
                opened.push_back(pointer);
                pane->select(pointer);
            } });
        gtk_widget_set_size_request(tools->outlineWidget(), 240, -1);
        gtk_box_append(GTK_BOX(row), tools->outlineWidget());
        gtk_window_set_child(window.get(), row);
        gtk_window_present(window.get());
    }
    ~ReaderWindowToolsViewTest() override
    {
        // The tools go before the view they sit on, and both before the window and the pane they
        // were given.
        tools.reset();
        view.reset();
        // GTK keeps its own reference to a toplevel, so letting go of `window` alone would leave
        // it on the display.
        gtk_window_destroy(window.get());
        pane->disappear();
        pane.reset();
        // Work the pane left on the main loop runs while the model it may use is still there; the
        // second turn clears what the model leaves.
        MainLoop::runPending();
        model.reset();
        MainLoop::runPending();
    }

    // A failed load is reported but does not stop the test, since a function that returns a value
    // cannot use ASSERT.
    Uuid show(const std::string& name, std::string_view text)
    {
        auto pointer = addFile(name, text);
        pane->select(pointer);
        EXPECT_TRUE(settleLoaded(pointer));
        idle();
        return pointer;
    }
    // Mapped rather than visible: a widget inside a hidden parent still has its own visible flag
    // set.
    static bool shown(GtkWidget* widget) { return gtk_widget_get_mapped(widget); }
    // A GTK 4 entry hands the focus to a text widget inside it, so a descendant of the field
    // counts as the field.
    bool fieldFocused() const
    {
        auto* focus = gtk_window_get_focus(window.get());
        return focus && (focus == GTK_WIDGET(tools->findBar().field()) || gtk_widget_is_ancestor(focus, GTK_WIDGET(tools->findBar().field())));
    }

    ModelServices services;
    std::unique_ptr<AppModel> model;
    FocusedValues values;
    std::vector<Uuid> opened;
    GObjectPtr<GtkWindow> window;
    std::unique_ptr<DocumentPaneView> view;
    std::unique_ptr<ReaderWindowTools> tools;
};

TEST_F(ReaderWindowToolsViewTest, FindOpensTheBarOverTheDocumentAndDoneClosesIt)
{
    show("a.md", "# A\n\nword word word\n");
    EXPECT_FALSE(shown(tools->findBar().widget()));

    tools->showFind();
    idle();
    ASSERT_TRUE(shown(tools->findBar().widget()));
    EXPECT_TRUE(fieldFocused()) << "the field takes the focus as the bar opens";

    // Three matches with the first, index 0, current: the bar counts from one and reads "1 of 3".
    // The answer must be in place before the search runs.
    reader.findAnswer = FindResult { 3, 0 };
    gtk_editable_set_text(GTK_EDITABLE(tools->findBar().field()), "word");
    // The search follows the typing only after this delay, so without the step the reader would
    // have been asked nothing.
    clock.advance(FindBarModel::searchDelay);
    idle();
    EXPECT_EQ(reader.finds.back(), "word");
    EXPECT_STREQ(gtk_label_get_text(tools->findBar().status()), "1 of 3");

    // Find… again leaves the bar open and gives the field the focus back.
    gtk_widget_grab_focus(GTK_WIDGET(tools->formatBar().styleMenu()));
    // The focus was moved to the style menu first; otherwise the check below could pass on the
    // focus left from the first opening.
    tools->showFind();
    idle();
    EXPECT_TRUE(shown(tools->findBar().widget()));
    EXPECT_TRUE(fieldFocused());

    g_signal_emit_by_name(tools->findBar().doneButton(), "clicked");
    idle();
    EXPECT_FALSE(pane->session().findShown.get());
    EXPECT_FALSE(shown(tools->findBar().widget()));
}

TEST_F(ReaderWindowToolsViewTest, FormatBarCommandsGoToTheFormatterThePanePublishes)
{
    show("a.md", "# A\n");
    EXPECT_TRUE(gtk_widget_is_ancestor(tools->formatBar().widget(), view->loaded().widget()));
    auto* bold = tools->formatBar().button("bold");
    ASSERT_NE(bold, nullptr);
    // Clicked with no formatter published. The exact list checked further down also shows that
    // this click is not kept and performed later.
    g_signal_emit_by_name(bold, "clicked");
    idle();

    std::vector<MarkdownCommand> performed;
    values.publish(FocusedKey::formatter, FocusedAction<MarkdownCommand> { "editor", [&](MarkdownCommand command) {
        performed.push_back(command);
    } });
    g_signal_emit_by_name(bold, "clicked");
    g_signal_emit_by_name(tools->formatBar().button("table"), "clicked");
    EXPECT_EQ(performed, (std::vector<MarkdownCommand> { MarkdownCommand::Kind::bold, MarkdownCommand::Kind::insertTable }));

    values.withdraw(FocusedKey::formatter);
    g_signal_emit_by_name(bold, "clicked");
    EXPECT_EQ(performed.size(), 2u) << "no editor, no command";
}

// Each control is clicked twice: with the keyboard in a field outside the bar, where nothing is
// handed over, and with the keyboard on the control itself, where the pane gives it to "source".
TEST_F(ReaderWindowToolsViewTest, AFormatToolGivesTheKeyboardBackToTheEditorItFormatted)
{
    show("a.md", "# A\n");
    pane->mode.set(Mode::edit);
    ASSERT_TRUE(settle([&] { return pane->loadedEditor() != nullptr; }));
    idle();
    std::vector<MarkdownCommand> performed;
    values.publish(FocusedKey::formatter, FocusedAction<MarkdownCommand> { "editor", [&](MarkdownCommand command) {
        performed.push_back(command);
    } });
    auto& bar = tools->formatBar();

    struct Case {
        const char* what;
        GtkWidget* control;
        MarkdownCommand command;
    };
    const Case cases[] = {
        { "a bar button", GTK_WIDGET(bar.button("bold")), MarkdownCommand::Kind::bold },
        { "a Style item", GTK_WIDGET(bar.styleItems().at(1)), MarkdownCommand::heading(1) },
    };
    // The editor, here a field, had the keyboard and kept it: it is left where it is.
    auto* field = gtk_entry_new();
    // The field goes into the row beside the outline, so focusing it takes the keyboard out of the
    // format bar.
    gtk_box_append(GTK_BOX(gtk_widget_get_parent(tools->outlineWidget())), field);
    idle();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(gtk_widget_grab_focus(field));
        // Emptied after the focus is set, so what is recorded next comes from the click alone.
        keyboardGiven.clear();
        performed.clear();
        g_signal_emit_by_name(test.control, "clicked");
        idle();
        EXPECT_EQ(performed, std::vector<MarkdownCommand> { test.command });
        EXPECT_EQ(keyboardGiven, std::vector<std::string> {});
        // The control took it, as a click or its menu does: it goes back to the editor.
        gtk_window_set_focus(window.get(), test.control);
        // Without this the next check could fail merely because the control never took the focus.
        ASSERT_TRUE(bar.holdsKeyboard());
        keyboardGiven.clear();
        g_signal_emit_by_name(test.control, "clicked");
        idle();
        EXPECT_EQ(keyboardGiven, std::vector<std::string> { "source" });
    }

    // In reading there is no editor to give it to.
    pane->mode.set(Mode::read);
    idle();
    gtk_window_set_focus(window.get(), GTK_WIDGET(bar.button("bold")));
    keyboardGiven.clear();
    g_signal_emit_by_name(bar.button("bold"), "clicked");
    EXPECT_EQ(keyboardGiven, std::vector<std::string> {});
    // The action refers to `performed` on this function's stack, while `values` lives on in the
    // fixture, so it is withdrawn before the test returns.
    values.withdraw(FocusedKey::formatter);
}

TEST_F(ReaderWindowToolsViewTest, TheStatusStripFollowsTheOpenEditor)
{
    show("a.md", "one two three\n");
    EXPECT_EQ(tools->statusStrip(), nullptr);

    pane->mode.set(Mode::edit);
    ASSERT_TRUE(settle([&] { return pane->loadedEditor() != nullptr; }));
    ASSERT_NE(tools->statusStrip(), nullptr);
    auto editor = pane->loadedEditor();
    // The count comes after `countDelay`; twice that is the most test time allowed for it.
    ASSERT_TRUE(clock.runUntil([&] { return editor->wordCount().get() == 3; }, EditorSession::countDelay * 2));
    idle();
    EXPECT_EQ(tools->statusStrip()->words(), "3 words");
    EXPECT_EQ(tools->statusStrip()->saveState(), "Saved");
    EXPECT_TRUE(shown(tools->statusStrip()->widget()));

    // Another document gets a strip of its own editor.
    auto b = addFile("b.md", "four five\n");
    pane->select(b);
    // Just after the selection the first document's editor may still be the loaded one, so the
    // wait is for a different editor and not merely for one.
    ASSERT_TRUE(settle([&] { auto open = pane->loadedEditor(); return open && open != editor; }));
    editor.reset();
    ASSERT_TRUE(clock.runUntil([&] { return pane->loadedEditor()->wordCount().get() == 2; }, EditorSession::countDelay * 2));
    idle();
    ASSERT_NE(tools->statusStrip(), nullptr);
    EXPECT_EQ(tools->statusStrip()->words(), "2 words");

    pane->mode.set(Mode::read);
    idle();
    EXPECT_TRUE(!tools->statusStrip() || !shown(tools->statusStrip()->widget())) << "no strip while reading";
}

TEST_F(ReaderWindowToolsViewTest, TheOutlineFollowsThePaneAndItsChoicesReachTheReaderAndTheWindow)
{
    EXPECT_EQ(tools->outline().visiblePage(), "none");
    auto target = addFile("target.md", "# Target\n\n## Far down\n");
    auto linking = addFile("linking.md", "[t](target.md)\n");
    auto project = store->createProject("Notes");
    // Both files join one project, and the model reloads because they were added to the store
    // behind its back.
    store->addFile(root / "target.md", std::nullopt, project, std::nullopt);
    store->addFile(root / "linking.md", std::nullopt, project, std::nullopt);
    model->reloadProjects();

    pane->select(target);
    ASSERT_TRUE(settleLoaded(target));
    EXPECT_EQ(tools->outline().visiblePage(), "outline");
    pane->handleReaderEvent(ReaderEvent { ReaderEvent::Outline { { { 1, "Target", "target", 0 }, { 2, "Far down", "far-down", 40 } } } },
        *pane->state.get().loadedLocation());
    // Backlinks are found on their own time, so the rows are read only once they are current.
    ASSERT_TRUE(clock.runUntil([&] { return tools->outline().backlinks().isCurrent(); }, 5s));
    idle();
    EXPECT_EQ(tools->outline().rowTexts(),
        (std::vector<std::string> { "Contents", "Target", "Far down", "Backlinks", "linking.md" }));

    ASSERT_TRUE(tools->outline().activateRow("Far down"));
    idle();
    ASSERT_FALSE(reader.scrolls.empty());
    EXPECT_EQ(reader.scrolls.back().line, 40);

    // Choosing a backlink runs the fixture's callback, which selects `linking`, and the panel then
    // turns to that document's backlinks.
    ASSERT_TRUE(tools->outline().activateRow("linking.md"));
    idle();
    EXPECT_EQ(opened, (std::vector<Uuid> { linking }));
    EXPECT_EQ(tools->outline().backlinks().pointer(), linking);

    pane->select(std::nullopt);
    idle();
    EXPECT_EQ(tools->outline().visiblePage(), "none");
}

// The window shows the library and then the document the reader still holds: the reader draws
// nothing and tells no outline again, and the panel still lists the document's headings.
TEST_F(ReaderWindowToolsViewTest, TheOutlineComesBackWithTheDocumentAfterTheLibraryShowed)
{
    auto crane = show("crane.md", "# Crane\n");
    pane->handleReaderEvent(ReaderEvent { ReaderEvent::Outline { { { 1, "Crane", "crane", 0 } } } },
        *pane->state.get().loadedLocation());
    idle();
    auto contents = [&] {
        auto texts = tools->outline().rowTexts();
        // Cut before "Backlinks", so the comparison does not depend on that section. Without such
        // a row the whole list is returned.
        return std::vector<std::string>(texts.begin(), std::ranges::find(texts, "Backlinks"));
    };
    EXPECT_EQ(contents(), (std::vector<std::string> { "Contents", "Crane" }));

    pane->select(std::nullopt);
    idle();
    EXPECT_EQ(tools->outline().visiblePage(), "none");
    // No outline event is sent this time, so the headings checked below must have been kept from
    // the first showing.
    pane->select(crane);
    ASSERT_TRUE(settleLoaded(crane));
    idle();
    EXPECT_EQ(tools->outline().visiblePage(), "outline");
    EXPECT_EQ(contents(), (std::vector<std::string> { "Contents", "Crane" }));
}

}
}
