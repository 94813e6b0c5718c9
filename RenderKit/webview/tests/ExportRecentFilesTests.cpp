// GTK's file printer, which the PDF export prints through, adds what it writes to the user's
// recently used files. The export's temporary PDF must never show up there, and the user's own
// entries must stay as they were.
#include <RenderKit/ExportRenderer.h>

#include <PlatformKitTesting/MainLoopRun.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every test of this program prints, so the whole program gets a data home of its own, set
// before GLib first reads $XDG_DATA_HOME: no test touches the list of the user running them.
class PrivateDataHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_folder.emplace();
        ::setenv("XDG_DATA_HOME", (m_folder->path() / "data").c_str(), 1);
    }
    void TearDown() override { m_folder.reset(); }

private:
    std::optional<testing::TemporaryFolder> m_folder;
};

[[maybe_unused]] ::testing::Environment* const privateDataHome = ::testing::AddGlobalTestEnvironment(new PrivateDataHome);

// When the list file was last replaced (GTK writes a new file and renames it over the old one).
struct FileStamp {
    ino_t inode = 0;
    timespec modified {};

    static FileStamp of(const fs::path& file)
    {
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0)
            return {};
        return { status.st_ino, status.st_mtim };
    }
    bool operator==(const FileStamp& other) const
    {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::vector<std::string> listedUris(const fs::path& file)
{
    std::vector<std::string> uris;
    GBookmarkFile* bookmarks = g_bookmark_file_new();
    if (g_bookmark_file_load_from_file(bookmarks, file.c_str(), nullptr)) {
        gchar** all = g_bookmark_file_get_uris(bookmarks, nullptr);
        for (gchar** uri = all; uri && *uri; ++uri)
            uris.emplace_back(*uri);
        g_strfreev(all);
    }
    g_bookmark_file_free(bookmarks);
    return uris;
}

bool contains(const std::vector<std::string>& uris, const std::string& wanted)
{
    return std::find(uris.begin(), uris.end(), wanted) != uris.end();
}

// Iterates the main loop until the list file has been replaced since `before` and then stayed
// unchanged for a second, so that every write the print caused has landed. Gives every entry
// any version of the list held on the way, or none when the list never settled.
std::optional<std::vector<std::string>> urisUntilSettled(const fs::path& file, const FileStamp& before)
{
    guint tick = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    std::vector<std::string> seen;
    FileStamp last = before;
    gint64 lastChange = 0;
    bool settled = testing::iterateMainLoopUntil([&] {
        FileStamp now = FileStamp::of(file);
        if (!(now == last)) {
            last = now;
            lastChange = g_get_monotonic_time();
            for (auto& uri : listedUris(file))
                if (!contains(seen, uri))
                    seen.push_back(uri);
        }
        return lastChange != 0 && g_get_monotonic_time() - lastChange > G_USEC_PER_SEC;
    }, 60s);
    g_source_remove(tick);
    if (!settled)
        return std::nullopt;
    return seen;
}

TEST(ExportRecentFiles, PrintingAddsNothingAndKeepsTheUsersOwnEntries)
{
    gtk_init();
    // GTK adds entries only for a program with a name, as the application has.
    if (!g_get_prgname())
        g_set_prgname("ostrelmd-tests");
    testing::TemporaryFolder docs;
    GtkRecentManager* recent = gtk_recent_manager_get_default();
    gchar* name = nullptr;
    g_object_get(recent, "filename", &name, nullptr);
    ASSERT_NE(name, nullptr);
    fs::path list = name;
    g_free(name);
    ASSERT_EQ(list.parent_path(), fs::path(g_getenv("XDG_DATA_HOME"))) << "the test would touch the user's own list";

    // The user's own entry, as any program adds it.
    std::string own = "file://" + (docs / "notes.md").string();
    GtkRecentData data {};
    data.mime_type = const_cast<char*>("text/markdown");
    data.app_name = const_cast<char*>("editor");
    data.app_exec = const_cast<char*>("editor %u");
    ASSERT_TRUE(gtk_recent_manager_add_full(recent, own.c_str(), &data));
    ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return contains(listedUris(list), own); }, 30s));

    FileStamp before = FileStamp::of(list);
    {
        ExportRenderer renderer([&](const fs::path&) { return std::optional(docs.path()); }, false);
        testing::runOnMainLoop(renderer.load({ "# Recent\n\nText.\n", "doc", docs / "doc.md" }, 30s), 180s);
        EXPECT_FALSE(testing::runOnMainLoop(renderer.pdf(PaperSize::a4), 180s).empty());
        renderer.close();
    }
    auto seen = urisUntilSettled(list, before);
    ASSERT_TRUE(seen.has_value()) << "the list was never written after printing";
    // Not even for a moment: other programs watch the list.
    for (const auto& uri : *seen)
        EXPECT_EQ(uri.find("ostrelmd-export-"), std::string::npos) << uri;

    auto uris = listedUris(list);
    EXPECT_TRUE(contains(uris, own)) << "the user's own entry was lost";
    EXPECT_EQ(uris.size(), 1u);
}

}
}
