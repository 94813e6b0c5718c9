#include "FakeLibrarySource.h"

#include <LibraryBrowser/LibraryCardsView.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(LibraryCardsView, CardsOnScreenLoadTheirPicturesIntoTheCache)
{
    gtk_init();
    testing::TemporaryFolder folder;
    testing::FakeLibrarySource source;
    LibraryListPipeline pipeline(source);
    WorkerPool pool { 1 };
    ThumbnailLoader thumbnails(pool);
    std::vector<LibraryDocument> documents;
    for (int index = 0; index < 3; ++index) {
        LibraryDocument document;
        document.target = LibraryDocument::Target::pointer(Uuid::random());
        document.name = "note" + std::to_string(index) + ".md";
        document.path = folder.write(document.name, "# Note\n").string();
        documents.push_back(document);
    }
    documents[2].remote = true;
    LibraryCardsView view(pipeline, [&] { return documents; }, thumbnails,
        [](const LibraryDocument& document) -> std::optional<std::filesystem::path> { return document.path; });
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 800, 600);
    gtk_window_set_child(window, view.widget());
    gtk_window_present(window);

    // The two local documents are drawn; the GitHub document keeps its placeholder.
    EXPECT_TRUE(MainLoop::runUntil([&] { return thumbnails.cache().count() == 2; }, 1000000, std::chrono::seconds(20)));
    EXPECT_EQ(view.rows().size(), 3u);
    EXPECT_STREQ(LibraryCardsView::placeholderIcon(documents[2]), "vcs-branch-symbolic");
    documents[0].state = PointerState::missing;
    EXPECT_STREQ(LibraryCardsView::placeholderIcon(documents[0]), "dialog-warning-symbolic");
    gtk_window_destroy(window);
}

}
}
