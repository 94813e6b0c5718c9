#include "FakeLibrarySource.h"

#include <LibraryBrowser/LibraryTableView.h>

#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel {
namespace {

using testing::FakeLibrarySource;

class LibraryTableViewTest : public ::testing::Test {
protected:
    LibraryTableViewTest()
    {
        gtk_init();
        const char* names[] = { "beta.md", "alpha.md", "gamma.md" };
        for (int index = 0; index < 3; ++index) {
            LibraryDocument document;
            document.target = LibraryDocument::Target::pointer(Uuid::random());
            document.name = names[index];
            document.path = "/home/u/n/" + document.name;
            documents.push_back(document);
        }
        documents[0].openedAt = libraryDateFromSeconds(300);
        documents[2].openedAt = libraryDateFromSeconds(100);
        view = std::make_unique<LibraryTableView>(pipeline, [this] { return documents; });
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window, view->widget());
        gtk_window_present(window);
    }
    ~LibraryTableViewTest() override
    {
        gtk_window_destroy(window);
        view.reset();
    }

    // The texts of the shown labels in the table's cells, and how many shown labels are empty.
    static void cellLabels(GtkWidget* widget, std::vector<std::string>& texts, int& empty, bool inTable = false)
    {
        inTable = inTable || GTK_IS_COLUMN_VIEW(widget);
        if (!gtk_widget_get_visible(widget))
            return;
        if (inTable && GTK_IS_LABEL(widget)) {
            std::string text = gtk_label_get_text(GTK_LABEL(widget));
            if (text.empty())
                ++empty;
            else
                texts.push_back(text);
        }
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            cellLabels(child, texts, empty, inTable);
    }

    std::vector<std::string> shownNames() const
    {
        std::vector<std::string> names;
        for (guint position = 0; position < view->shownCount(); ++position)
            names.push_back(view->shownAt(position)->name);
        return names;
    }

    FakeLibrarySource source;
    LibraryListPipeline pipeline { source };
    std::vector<LibraryDocument> documents;
    std::unique_ptr<LibraryTableView> view;
    GtkWindow* window = nullptr;
};

TEST_F(LibraryTableViewTest, TypingInTheSearchFieldNarrowsTheRows)
{
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "alpha.md", "beta.md", "gamma.md" }));
    gtk_editable_set_text(GTK_EDITABLE(view->searchEntry()), "MM");
    ASSERT_TRUE(MainLoop::runUntil([&] { return view->shownCount() == 1; }, 100000, std::chrono::seconds(5)));
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "gamma.md" }));
    gtk_editable_set_text(GTK_EDITABLE(view->searchEntry()), "");
    ASSERT_TRUE(MainLoop::runUntil([&] { return view->shownCount() == 3; }, 100000, std::chrono::seconds(5)));
}

TEST_F(LibraryTableViewTest, EmptyCellsShowNoLabel)
{
    std::vector<std::string> texts;
    int empty = 0;
    ASSERT_TRUE(MainLoop::runUntil([&] {
        texts.clear();
        empty = 0;
        cellLabels(view->widget(), texts, empty);
        return std::find(texts.begin(), texts.end(), "alpha.md") != texts.end();
    }, 100000, std::chrono::seconds(5)));
    // alpha.md was never opened and no document has a place: those cells stay empty.
    EXPECT_EQ(empty, 0);
}

TEST_F(LibraryTableViewTest, SortingByLastOpened)
{
    view->sortBy(3, false);
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "beta.md", "gamma.md", "alpha.md" }));
    EXPECT_EQ(pipeline.sortKey(), SortKey::opened);
    view->sortBy(3, true);
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "alpha.md", "gamma.md", "beta.md" }));
    view->sortBy(0, false);
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "gamma.md", "beta.md", "alpha.md" }));
}

}
}
