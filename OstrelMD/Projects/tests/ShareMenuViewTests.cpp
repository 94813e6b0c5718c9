/*
 * Checks what copying a document puts on the window's clipboard, and what happens when its file
 * can't be read. Each test builds a ShareablePointer from a file in the temporary folder and
 * passes it to ShareMenuView::copy with a worker pool and a failure callback. The result arrives
 * later, so the tests run the main loop until the clipboard or the list of failures shows it.
 */
#include <Projects/ShareMenuView.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Uuid.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel::testing {
namespace {

class ShareMenuViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        adw_init();
        window = GTK_WINDOW(gtk_window_new());
    }
    void TearDown() override
    {
        gtk_window_destroy(window);
        // Runs what is still queued on the main loop while the pool and the folder exist; both are
        // destroyed with the fixture, after TearDown.
        MainLoop::runPending();
    }

    ShareablePointer onDisk(const std::string& name, const std::string& text)
    {
        auto path = folder.write(name, text);
        return ShareablePointer { FileLocation { Uuid::random(), path, name, false, folder.path(), std::nullopt }, std::nullopt };
    }

    bool clipboardOffers(const char* mimeType, GType type = G_TYPE_INVALID)
    {
        GdkContentFormats* formats = gdk_clipboard_get_formats(gtk_widget_get_clipboard(GTK_WIDGET(window)));
        return gdk_content_formats_contain_mime_type(formats, mimeType)
            && (type == G_TYPE_INVALID || gdk_content_formats_contain_gtype(formats, type));
    }

    TemporaryFolder folder;
    WorkerPool pool { 1 };
    GtkWindow* window = nullptr;
};

TEST_F(ShareMenuViewTest, CopyPutsAFileAsItselfAndItsTextAndFetchedContentAsText)
{
    std::vector<std::string> failures;
    auto failed = [&](const std::string& text) { failures.push_back(text); };

    ShareMenuView::copy(GTK_WIDGET(window), onDisk("notes.md", "# Notes\n"), pool, failed);
    EXPECT_TRUE(MainLoop::runUntil([&] { return clipboardOffers(markdownContentType().c_str(), GDK_TYPE_FILE_LIST); }));

    auto fetched = onDisk("README.md", "");
    fetched.location.url = "https://github.com/o/r/blob/main/README.md";
    fetched.bytes = std::vector<std::uint8_t> { '#', ' ', 'R', '\n' };
    ShareMenuView::copy(GTK_WIDGET(window), fetched, pool, failed);
    // The first copy already offered the markdown type, so waiting for that alone could pass at
    // once on the old content. The file offer has to be gone as well.
    EXPECT_TRUE(MainLoop::runUntil([&] { return !clipboardOffers("text/uri-list") && clipboardOffers(markdownContentType().c_str()); }))
        << "content held in memory is offered as text, with no file that is not there";
    EXPECT_TRUE(failures.empty());
}

TEST_F(ShareMenuViewTest, AFileThatCannotBeReadIsReportedAndLeavesTheClipboard)
{
    std::vector<std::string> failures;
    auto gone = onDisk("gone.md", "");
    std::filesystem::remove(gone.location.url);
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window));
    gdk_clipboard_set_text(clipboard, "before");
    // Kept to compare by identity: the same provider afterwards means that the failed copy put
    // nothing in its place, not even equal text.
    GdkContentProvider* before = gdk_clipboard_get_content(clipboard);
    ShareMenuView::copy(GTK_WIDGET(window), gone, pool, [&](const std::string& text) { failures.push_back(text); });
    EXPECT_TRUE(MainLoop::runUntil([&] { return !failures.empty(); }));
    EXPECT_FALSE(failures.at(0).empty());
    EXPECT_EQ(gdk_clipboard_get_content(clipboard), before);
}

}
}
