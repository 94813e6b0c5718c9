/*
 * Checks how an address or plain path becomes an OpenItem, and how many items one delivery may
 * bring. The kind depends on the scheme, the host and what is really on disk, so the first test
 * lays out files, folders and a link before it classifies their addresses. The second test
 * overfills the list of addresses and the two GIO forms, an array of files and a list model, and
 * expects each to stop at the same limit.
 */
#include <Shell/OpenItem.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::testing::TemporaryFolder;

namespace {

// Percent-encodes what an address cannot hold, such as the space in "b b.md". GLib accepts only
// absolute paths here. The C string is copied into the result before g_autofree releases it.
std::string uriOf(const std::filesystem::path& path)
{
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    return uri;
}

}

// Expected paths are compared part by part, so "Notes/" and "Notes" differ: a slash at the end of
// the address is still there in the item's path.
TEST(OpenItem, TheDiskTellsFilesFromFolders)
{
    TemporaryFolder folder;
    folder.write("Notes/a.md", "# A\n");
    folder.write("My Notes/b b.md", "# B\n");
    // The link is followed to find the kind, but the item keeps the link's own name as its path.
    std::filesystem::create_directory_symlink(folder / "Notes", folder / "Linked");
    using Kind = OpenItem::Kind;
    struct Case {
        const char* name;
        std::string uri;
        Kind kind;
        std::filesystem::path path;
    };
    const std::vector<Case> cases {
        { "a file", uriOf(folder / "Notes/a.md"), Kind::file, folder / "Notes/a.md" },
        // A file manager's drop and a file chooser name folders without a trailing slash.
        { "a folder without a slash", uriOf(folder / "Notes"), Kind::folder, folder / "Notes" },
        { "a folder with a slash", uriOf(folder / "Notes") + "/", Kind::folder, folder / "Notes/" },
        { "a link to a folder", uriOf(folder / "Linked"), Kind::folder, folder / "Linked" },
        { "a percent-encoded name", uriOf(folder / "My Notes/b b.md"), Kind::file, folder / "My Notes/b b.md" },
        { "a missing file", uriOf(folder / "gone.md"), Kind::file, folder / "gone.md" },
        { "a plain path", (folder / "Notes").string(), Kind::folder, folder / "Notes" },
        { "upper-case scheme", "FILE://" + uriOf(folder / "Notes/a.md").substr(7), Kind::file, folder / "Notes/a.md" },
        // Web addresses are never folders on this computer, whatever their path ends with.
        { "a web address ending in a slash", "https://example.org/docs/", Kind::other, {} },
        { "a web address of a markdown file", "https://example.org/readme.md", Kind::other, {} },
        { "another scheme", "sftp://host/home/u/", Kind::other, {} },
        { "a file on another host", "file://elsewhere/home/u/a.md", Kind::other, {} },
        { "this host by name", "file://localhost" + (folder / "Notes").string(), Kind::folder, folder / "Notes" },
        { "a relative path", "notes/a.md", Kind::other, {} },
        { "nothing", "", Kind::other, {} },
        { "a path cut short by a NUL", (folder / "Notes").string() + std::string(1, '\0') + "x.md", Kind::other, {} },
        { "a missing folder with a slash", uriOf(folder / "Gone") + "/", Kind::file, folder / "Gone/" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto item = classifyOpenItem(test.uri);
        EXPECT_EQ(item.kind, test.kind);
        EXPECT_EQ(item.path, test.path);
        // The address is kept exactly as it came, even for items of kind other and for the one
        // with a NUL inside, which std::string compares in full.
        EXPECT_EQ(item.uri, test.uri);
    }
}

// Extra entries are dropped without an error: 10 or 3 above the limit still give exactly
// kMaxOpenItems.
TEST(OpenItem, OneDeliveryIsBounded)
{
    // Parentheses choose the constructor that repeats one address; braces would mean a list of
    // elements.
    std::vector<std::string> uris(kMaxOpenItems + 10, "https://example.org/");
    EXPECT_EQ(classifyOpenItems(uris).size(), kMaxOpenItems);

    std::vector<GFile*> files;
    for (std::size_t index = 0; index < kMaxOpenItems + 3; ++index)
        files.push_back(g_file_new_for_path("/tmp/x.md"));
    EXPECT_EQ(openItemURIs(files.data(), static_cast<int>(files.size())).size(), kMaxOpenItems);
    g_autoptr(GListStore) store = g_list_store_new(G_TYPE_FILE);
    for (auto* file : files) {
        // The store takes a reference of its own, so the one from g_file_new_for_path can be given
        // up right after. From then on the store alone keeps the files alive.
        g_list_store_append(store, file);
        g_object_unref(file);
    }
    auto uris2 = openItemURIs(G_LIST_MODEL(store));
    // Stops the test on a wrong size, because front() needs at least one element.
    ASSERT_EQ(uris2.size(), kMaxOpenItems);
    EXPECT_EQ(uris2.front(), "file:///tmp/x.md");
}
