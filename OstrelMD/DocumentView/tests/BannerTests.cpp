/*
 * Checks which banner a reader session shows, what banners say and which mode a window falls back
 * to. The session tests use a reader that does nothing, raise banners and look at the session's
 * observable banner value, where the outcome depends on the banner already up. The mode test needs
 * no session: it passes a wanted mode and the available ones to a plain function.
 */
#include <DocumentView/Banner.h>
#include <DocumentView/DocumentReader.h>
#include <DocumentView/ReaderSession.h>
#include <DocumentView/WindowState.h>

#include <gtest/gtest.h>

#include <optional>

namespace ostrel {
namespace {

// Satisfies the reader that a session needs while finishing at once with empty results, so the
// banner logic runs without any rendering.
class NoReader final : public DocumentReader {
public:
    Task<std::optional<LineDiffResult>> present(ReaderDocument, std::optional<ReaderAnchor>) override { co_return std::nullopt; }
    Task<int> markChanges(std::vector<std::pair<int, int>>) override { co_return 0; }
    Task<void> clearChanges() override { co_return; }
    void setLocalImageAccess(LocalImageAccess) override { }
    void setDocumentImageLoader(ImageLoader) override { }
};

TEST(BannerTest, PrecedenceDecidesWhetherANewBannerReplacesTheCurrentOne)
{
    const std::optional<Banner> none;
    const auto updated = Banner::updated(2);
    const auto moved = Banner::moved("/tmp/a.md");
    const auto conflict = Banner::conflict();
    const auto changed = Banner::changedOnDisk();
    const auto images = Banner::localImages();
    const auto trash = Banner::inTrash();
    const auto cached = Banner::cachedCopy();
    struct Case {
        std::optional<Banner> current;
        Banner raised;
        bool replaces;
    };
    // The cases amount to four ranks: conflict, then changed on disk and in the Trash, then
    // updated, then moved, local images and saved copy. A banner gives way to one of its own rank
    // or higher. So updated(5) replaces updated(2), and moved does not replace updated though
    // updated replaces moved.
    const Case cases[] = {
        { none, moved, true },
        { conflict, updated, false },
        { conflict, changed, false },
        { conflict, trash, false },
        { conflict, moved, false },
        { conflict, images, false },
        { conflict, cached, false },
        { conflict, conflict, true },
        { changed, conflict, true },
        { trash, conflict, true },
        { changed, trash, true },
        { trash, changed, true },
        { changed, updated, false },
        { trash, updated, false },
        { updated, changed, true },
        { updated, trash, true },
        { updated, Banner::updated(5), true },
        { updated, moved, false },
        { updated, images, false },
        { updated, cached, false },
        { moved, updated, true },
        { cached, images, true },
        { moved, images, true },
        { images, cached, true },
        { cached, moved, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE((test.current ? test.current->text("/home/u") : std::string("none")) + " <- " + test.raised.text("/home/u"));
        NoReader reader;
        ReaderSession session(reader);
        if (test.current)
            session.banner().set(*test.current);
        // The current banner was set directly, not raised, so precedence is applied once, here.
        session.raise(test.raised);
        EXPECT_EQ(session.banner().get(), test.replaces ? std::optional(test.raised) : test.current);
    }
}

TEST(BannerTest, TextsAreShownVerbatim)
{
    struct Case {
        Banner banner;
        const char* text;
    };
    // The home folder is shortened to ~ but has to match as a whole folder name: with home
    // /home/u, /home/user/a.md stays as it is although it begins the same way. Of the counts
    // tested, 1 is singular and 0 takes the plural.
    const Case cases[] = {
        { Banner::updated(1), "Updated. 1 section changed." },
        { Banner::updated(2), "Updated. 2 sections changed." },
        { Banner::updated(0), "Updated. 0 sections changed." },
        { Banner::moved("/home/u/Documents/a.md"), "Now at ~/Documents/a.md." },
        { Banner::moved("/home/user/a.md"), "Now at /home/user/a.md." },
        { Banner::moved("/srv/notes/a.md"), "Now at /srv/notes/a.md." },
        { Banner::conflict(), "This file changed on disk while you were editing." },
        { Banner::changedOnDisk(), "This file changed on disk." },
        { Banner::localImages(), "This document has local images." },
        { Banner::inTrash(), "This file is in the Trash." },
        { Banner::cachedCopy(), "Saved copy. GitHub could not be reached." },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(test.banner.text("/home/u"), test.text);
        EXPECT_FALSE(test.banner.iconName().empty());
    }
}

TEST(BannerTest, ClearingWritesOnlyWhenABannerIsUp)
{
    NoReader reader;
    ReaderSession session(reader);
    int writes = 0;
    // Observing does not report the present value, so writes starts at 0; the subscription is kept
    // in a variable for the length of the test.
    auto subscription = session.banner().observe([&](const std::optional<Banner>&) { ++writes; });
    session.clearBanner();
    EXPECT_EQ(writes, 0);
    session.raise(Banner::changedOnDisk());
    // An equal banner raised again is no write: the count stays at 1, and reset adds the second by
    // clearing the banner.
    session.raise(Banner::changedOnDisk());
    EXPECT_EQ(writes, 1);
    session.reset();
    EXPECT_EQ(session.banner().get(), std::nullopt);
    EXPECT_EQ(writes, 2);
}

TEST(WindowStateTest, AModeTheDocumentLacksFallsBackToRead)
{
    using Mode = WindowState::Mode;
    const std::vector<Mode> all { Mode::read, Mode::edit, Mode::split };
    const std::vector<Mode> readOnly { Mode::read };
    struct Case {
        Mode mode;
        std::vector<Mode> available;
        Mode effective;
    };
    const Case cases[] = {
        { Mode::read, all, Mode::read },
        { Mode::edit, all, Mode::edit },
        { Mode::split, all, Mode::split },
        { Mode::read, readOnly, Mode::read },
        // A GitHub document: never an editor on a web address.
        { Mode::edit, readOnly, Mode::read },
        { Mode::split, readOnly, Mode::read },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(WindowState::rawValue(test.mode)));
        // A mode in the available list is kept; edit or split with read alone available becomes
        // read.
        EXPECT_EQ(WindowState::resolved(test.mode, test.available), test.effective);
    }
}

}
}
