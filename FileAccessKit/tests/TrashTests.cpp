/*
 * Tests moving items to the trash, putting them back, and the record that remembers where each
 * came from. The fixture tests work on real files under a temporary data home, and two of them
 * compare our record format with GLib and gio. The remaining tests call the helpers in the trash
 * namespace directly: choosing a trash folder on a volume, encoding paths, and turning a record
 * back into an original path. Tables of cases cover the refusals, each named through SCOPED_TRACE
 * so that a failure shows which case it was.
 */
#include <FileAccessKit/Trash.h>

#include <PlatformKitTesting/TemporaryDataHome.h>
#include "TrashPrivate.h"

#include <FileAccessKit/FileAccessError.h>
#include <PlatformKit/FileError.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so comparing with the expected text fails
// instead of throwing.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TrashTest : public ::testing::Test {
protected:
    fs::path trashFolder() const { return m_folder / "data/Trash"; }

    // Must come before m_dataHome, whose initializer uses it. Members are destroyed in reverse
    // order, so the data home setting ends before its folder goes.
    testing::TemporaryFolder m_folder;
    testing::TemporaryDataHome m_dataHome { m_folder / "data" };
};

TEST_F(TrashTest, movesItemsToTheHomeTrashWithARecordOfWhereTheyWere)
{
    auto item = m_folder.write("docs/my notes %1.md", "text");
    auto trashed = Trash::moveToTrash(item);
    EXPECT_EQ(trashed, trashFolder() / "files/my notes %1.md");
    EXPECT_FALSE(fs::exists(item));
    EXPECT_EQ(readText(trashed), "text");
    EXPECT_TRUE(Trash::isInTrash(trashed));
    EXPECT_FALSE(Trash::isInTrash(m_folder / "docs/other.md"));
    EXPECT_FALSE(Trash::isInTrash(trashFolder() / "files")) << "the files folder itself is not a trashed item";

    // GLib reads the record the way the desktop's trash view does.
    auto infoPath = trashFolder() / "info/my notes %1.md.trashinfo";
    GKeyFile* keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(keys, infoPath.c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* encoded = g_key_file_get_string(keys, "Trash Info", "Path", nullptr);
    gchar* date = g_key_file_get_string(keys, "Trash Info", "DeletionDate", nullptr);
    // The record holds the path percent-encoded: "my notes %1.md" is stored as
    // "my%20notes%20%251.md", so it has to be decoded before the comparison.
    gchar* decoded = g_uri_unescape_string(encoded, nullptr);
    EXPECT_EQ(std::string(decoded), item.string());
    // Only the shape of the date is checked, since the value depends on when the test runs.
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << date;
    g_free(decoded);
    g_free(date);
    g_free(encoded);
    g_key_file_free(keys);

    struct stat status;
    ASSERT_EQ(::stat(trashFolder().c_str(), &status), 0);
    // The mask keeps the permission bits alone; 0700 means that only the owner can enter the
    // trash.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(Trash::originalPath(trashed), item);
}

TEST_F(TrashTest, itemsOfTheSameNameGetFreeNames)
{
    auto first = Trash::moveToTrash(m_folder.write("a/doc.md", "1"));
    auto second = Trash::moveToTrash(m_folder.write("b/doc.md", "2"));
    auto third = Trash::moveToTrash(m_folder.write("c/doc.md", "3"));
    // Trashes the folder Notes itself, by taking the parent of the file just written into it.
    auto folder = Trash::moveToTrash(m_folder.write("Notes/x.md", "x").parent_path());
    EXPECT_EQ(first.filename(), "doc.md");
    // The number goes before the extension, so a renamed item keeps its file type.
    EXPECT_EQ(second.filename(), "doc.2.md");
    EXPECT_EQ(third.filename(), "doc.3.md");
    EXPECT_EQ(folder.filename(), "Notes");
    EXPECT_EQ(Trash::originalPath(second), m_folder / "b/doc.md");
    // The name comes from the record, not from the trashed file, so "doc.3.md" returns as
    // "doc.md".
    EXPECT_EQ(Trash::putBack(third), m_folder / "c/doc.md");
    EXPECT_EQ(readText(m_folder / "c/doc.md"), "3");
    EXPECT_EQ(Trash::putBack(folder), m_folder / "Notes");
    EXPECT_EQ(readText(m_folder / "Notes/x.md"), "x");
}

TEST_F(TrashTest, putBackNeverOverwritesAndRecreatesMissingFolders)
{
    auto item = m_folder.write("docs/doc.md", "trashed");
    auto trashed = Trash::moveToTrash(item);
    // A new file now occupies the original path, so putting the old one back has to fail and leave
    // both texts as they were.
    m_folder.write("docs/doc.md", "newer");
    try {
        Trash::putBack(trashed);
        ADD_FAILURE() << "put back over an existing file";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.code(), FileAccessErrorCode::destinationExists);
    }
    EXPECT_EQ(readText(item), "newer");
    EXPECT_EQ(readText(trashed), "trashed");

    // Removes the whole docs folder, so the retry has to create it again before the item can
    // return.
    fs::remove_all(m_folder / "docs");
    EXPECT_EQ(Trash::putBack(trashed), item);
    EXPECT_EQ(readText(item), "trashed");
    EXPECT_FALSE(fs::exists(trashed));
    // The record goes along with the item; a leftover would describe something no longer in the
    // trash.
    EXPECT_FALSE(fs::exists(trashFolder() / "info/doc.md.trashinfo"));
}

TEST_F(TrashTest, failuresLeaveEverythingInPlace)
{
    auto outside = m_folder.write("docs/doc.md", "x");
    // Each case sets just one of the two codes. An error of the other type is compared with an
    // empty optional and so fails the test.
    struct Case {
        const char* name;
        std::function<void()> action;
        std::optional<FileAccessErrorCode> accessCode;
        std::optional<FileErrorCode> fileCode;
    };
    // This first move also creates the trash inside "data", which the case that tries to trash
    // "data" depends on.
    auto trashed = Trash::moveToTrash(m_folder.write("gone/lost.md", "lost"));
    // Without its record the item is still in the trash, but nothing says where it belongs.
    fs::remove(trashFolder() / "info/lost.md.trashinfo");
    const Case cases[] = {
        { "missing item", [&] { Trash::moveToTrash(m_folder / "missing.md"); }, {}, FileErrorCode::noSuchFile },
        { "a folder holding the trash", [&] { Trash::moveToTrash(m_folder / "data"); },
            FileAccessErrorCode::trashUnavailable, {} },
        { "already trashed", [&] { Trash::moveToTrash(trashed); }, FileAccessErrorCode::trashUnavailable, {} },
        { "put back an item outside the trash", [&] { Trash::putBack(outside); }, FileAccessErrorCode::notInTrash,
            {} },
        { "put back without a record", [&] { Trash::putBack(trashed); }, FileAccessErrorCode::trashInfoUnreadable,
            {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        try {
            testCase.action();
            ADD_FAILURE() << "no failure";
        } catch (const FileAccessError& error) {
            EXPECT_EQ(std::optional(error.code()), testCase.accessCode) << error.what();
        } catch (const FileError& error) {
            EXPECT_EQ(std::optional(error.code()), testCase.fileCode) << error.what();
        }
    }
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(trashed));
    EXPECT_TRUE(fs::exists(m_folder / "data/Trash/files"));
}

TEST_F(TrashTest, itemsTrashedByGioAreRecognised)
{
    auto item = m_folder.write("docs/from gio %.md", "gio");
    std::string file = item.string();
    const char* argv[] = { "gio", "trash", file.c_str(), nullptr };
    gint status = 0;
    // The null environment lets gio inherit this process's own. Failing to launch it skips the
    // test, while a launched gio that exits with an error fails it.
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
            nullptr, &status, nullptr))
        GTEST_SKIP() << "gio is not installed";
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
    auto trashed = trashFolder() / "files/from gio %.md";
    ASSERT_TRUE(fs::exists(trashed));
    EXPECT_TRUE(Trash::isInTrash(trashed));
    EXPECT_EQ(Trash::originalPath(trashed), item);
    EXPECT_EQ(Trash::putBack(trashed), item);
    EXPECT_EQ(readText(item), "gio");
}

TEST(TrashVolume, usesASharedTrashOnlyWhenItIsARealStickyFolder)
{
    auto uid = ::getuid();
    auto own = ".Trash-" + std::to_string(uid);
    // An empty `expected` means that no folder may be returned; otherwise it is relative to the
    // volume's top.
    struct Case {
        const char* name;
        std::function<void(const fs::path& top)> prepare;
        std::optional<std::string> expected;
        trash::Create create = trash::Create::yes;
    };
    const Case cases[] = {
        { "sticky .Trash", [](const fs::path& top) {
             // The mode is set in a second step because create_directory() gives no sticky bit and
             // is subject to the umask.
             fs::create_directory(top / ".Trash");
             ::chmod((top / ".Trash").c_str(), 01777);
         },
            ".Trash/" + std::to_string(uid) },
        { ".Trash without the sticky bit", [](const fs::path& top) { fs::create_directory(top / ".Trash"); }, own },
        { ".Trash as a link to a sticky folder", [](const fs::path& top) {
             // The link's target would pass the sticky check, so falling back to the user's own
             // folder shows that the link itself is rejected.
             fs::create_directory(top / "elsewhere");
             ::chmod((top / "elsewhere").c_str(), 01777);
             fs::create_directory_symlink(top / "elsewhere", top / ".Trash");
         },
            own },
        { "own trash as a link", [&](const fs::path& top) {
             // There is no shared .Trash here and the user's own name is taken by a link, so no
             // candidate remains and the result is empty.
             fs::create_directory(top / "elsewhere");
             fs::create_directory_symlink(top / "elsewhere", top / own);
         },
            std::nullopt },
        { "nothing, without creating", [](const fs::path&) {}, std::nullopt, trash::Create::no },
        { "nothing", [](const fs::path&) {}, own },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh volume top for each case keeps folders made by one from affecting the next.
        testing::TemporaryFolder top;
        testCase.prepare(top.path());
        auto folder = trash::volumeTrashFolder(top.path(), uid, testCase.create);
        if (!testCase.expected) {
            EXPECT_FALSE(folder);
            continue;
        }
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, top / *testCase.expected);
        struct stat status;
        // lstat() doesn't follow links, so the mode belongs to the returned entry itself.
        ASSERT_EQ(::lstat(folder->c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_TRUE(fs::is_directory(*folder / "files"));
        EXPECT_TRUE(fs::is_directory(*folder / "info"));
    }
}

TEST(TrashInfo, pathsAreEncodedAndParsedStrictly)
{
    // Encoding works byte by byte: the two UTF-8 bytes of the accented letter become %C3%A9, the
    // percent sign becomes %25, and slashes stay as separators.
    EXPECT_EQ(trash::encodePath("/home/a b/caf\xC3\xA9%.md"), "/home/a%20b/caf%C3%A9%25.md");
    EXPECT_EQ(trash::decodePath("/home/a%20b/caf%C3%A9%25.md"), "/home/a b/caf\xC3\xA9%.md");
    struct Case {
        const char* name;
        std::string encoded;
    };
    // "%2" lacks its second digit, "zz" isn't hexadecimal, and a decoded zero byte would cut the
    // path short in C calls. Each rejects the whole path instead of being passed through.
    for (const Case& testCase : { Case { "truncated", "/a%2" }, Case { "not hex", "/a%zz" }, Case { "nul", "/a%00b" } }) {
        SCOPED_TRACE(testCase.name);
        EXPECT_FALSE(trash::decodePath(testCase.encoded));
    }

    // Windows line ends are accepted, and the carriage return must not end up in the path.
    EXPECT_EQ(trash::pathFromTrashInfo("[Trash Info]\r\nPath=/a.md\r\nDeletionDate=2024-01-01T00:00:00\r\n"), "/a.md");
    // Comments before the group and keys before Path are skipped, and a relative path is returned
    // unchanged.
    EXPECT_EQ(trash::pathFromTrashInfo("# note\n[Trash Info]\nDeletionDate=x\nPath=b.md\n"), "b.md");
    EXPECT_FALSE(trash::pathFromTrashInfo("[Other]\nPath=/a.md\n"));
    // A new group header ends [Trash Info], so a Path below it doesn't count.
    EXPECT_FALSE(trash::pathFromTrashInfo("[Trash Info]\n[Other]\nPath=/a.md\n"));
    EXPECT_FALSE(trash::pathFromTrashInfo("Path=/a.md\n"));
}

TEST(TrashInfo, relativeRecordsStayOnTheirVolume)
{
    struct Case {
        const char* name;
        fs::path trashFolder;
        std::string path;
        std::optional<fs::path> original;
    };
    // Relative paths start at the volume's top, which is one level above ".Trash-1000" but two
    // above ".Trash/1000". From /media/stick, "../../etc/passwd" would resolve to /etc/passwd, off
    // the volume, so it gives nothing. An absolute path is only normalized, and the home trash has
    // no volume top to start from.
    const Case cases[] = {
        { "own volume trash", "/media/stick/.Trash-1000", "docs/a%20b.md", fs::path("/media/stick/docs/a b.md") },
        { "shared volume trash", "/media/stick/.Trash/1000", "a.md", fs::path("/media/stick/a.md") },
        { "absolute", "/media/stick/.Trash-1000", "/home/u/x/../a.md", fs::path("/home/u/a.md") },
        { "climbing out", "/media/stick/.Trash-1000", "../../etc/passwd", std::nullopt },
        { "the top itself", "/media/stick/.Trash-1000", ".", std::nullopt },
        { "relative in the home trash", "/home/u/.local/share/Trash", "a.md", std::nullopt },
        { "empty", "/media/stick/.Trash-1000", "", std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto record = "[Trash Info]\nPath=" + testCase.path + "\nDeletionDate=2024-01-01T00:00:00\n";
        EXPECT_EQ(trash::originalFromRecord(testCase.trashFolder, record), testCase.original);
    }
}

}
}
