#include "DocumentViewTestSupport.h"

#include <DocumentView/PaneInfoButton.h>

#include <adwaita.h>

namespace ostrel {
namespace {

using namespace testing;

class PaneInfoButtonViewTest : public PaneTest {
protected:
    PaneInfoButtonViewTest()
    {
        adw_init();
        makePane();
        PaneInfoButton::Environment environment;
        environment.pool = &pool;
        environment.labelsRow = [this](const Uuid& pointer) {
            labelled.push_back(pointer);
            auto owner = std::make_shared<GObjectPtr<GtkWidget>>(refGObject(gtk_label_new("Labels of the document")));
            return EmbeddedView { owner->get(), owner };
        };
        info = std::make_unique<PaneInfoButton>(*pane, environment);
        window = refGObject(GTK_WINDOW(gtk_window_new()));
        gtk_window_set_child(window.get(), info->widget());
        gtk_window_present(window.get());
    }
    ~PaneInfoButtonViewTest() override
    {
        gtk_window_destroy(window.get());
        info.reset();
        MainLoop::runPending();
    }

    std::vector<Uuid> labelled;
    std::unique_ptr<PaneInfoButton> info;
    GObjectPtr<GtkWindow> window;
};

TEST_F(PaneInfoButtonViewTest, OpensWithThePaneAndIsMadeAfreshForEachDocument)
{
    EXPECT_EQ(info->button(), nullptr);
    auto a = addFile("a.md", "one two\n");
    pane->select(a);
    ASSERT_TRUE(settleLoaded(a));
    ASSERT_NE(info->button(), nullptr);
    EXPECT_EQ(labelled, std::vector<Uuid> { a });
    EXPECT_STREQ(gtk_widget_get_name(info->button()->widget()), "document.info");
    ASSERT_TRUE(MainLoop::runUntil([&] { return gtk_widget_get_mapped(info->button()->widget()); }));

    // The View menu's Show Info and the button are one state.
    pane->infoShown.set(true);
    EXPECT_TRUE(info->button()->isShown());
    ASSERT_TRUE(settle([&] { return info->button()->view().value("Words") == "2"; }));
    info->button()->setShown(false);
    EXPECT_FALSE(pane->infoShown.get());
    info->button()->setShown(true);
    EXPECT_TRUE(pane->infoShown.get());
    // Opening the version history closes the info.
    pane->openHistory();
    EXPECT_FALSE(info->button()->isShown());

    // Watched through its widget: a new button can take the freed one's address.
    GtkWidget* first = info->button()->widget();
    g_object_add_weak_pointer(G_OBJECT(first), reinterpret_cast<gpointer*>(&first));
    auto b = addFile("b.md", "three\n");
    pane->select(b);
    ASSERT_TRUE(settleLoaded(b));
    // The button held the keyboard since its popover closed: the window lets go of a removed
    // widget that held it only once it has moved the keyboard on, at its next frame, which a
    // busy machine delays past the load.
    EXPECT_TRUE(MainLoop::runUntil([&] { return first == nullptr; }, 100000, std::chrono::seconds(10)))
        << "the first document's button outlives it";
    if (first)
        g_object_remove_weak_pointer(G_OBJECT(first), reinterpret_cast<gpointer*>(&first));
    EXPECT_EQ(labelled, (std::vector<Uuid> { a, b }));
    EXPECT_EQ(gtk_widget_get_first_child(info->widget()), info->button()->widget());
}

}
}
