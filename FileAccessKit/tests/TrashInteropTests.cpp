// What we put in the Trash shows in the desktop's trash view: gio lists trash:/// through gvfs, run in
// a private D-Bus session.
#include <FileAccessKit/Trash.h>

#include <PlatformKitTesting/TemporaryDataHome.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

// The item's name has spaces and a percent sign, so the lookup works only if gio can decode the
// path in our record.
TEST(TrashInterop, itemsWeTrashAreListedByGio)
{
    testing::TemporaryFolder folder;
    auto dataHome = folder / "data";
    testing::TemporaryDataHome dataHomeSetting(dataHome);
    auto item = folder.write("docs/listed by gio %.md", "x");
    auto trashed = Trash::moveToTrash(item);

    // Edits a copy of the environment, so this process keeps its own. The call may reallocate the
    // list, so only the returned pointer is kept and freed.
    gchar** environment = g_environ_setenv(g_get_environ(), "XDG_DATA_HOME", dataHome.c_str(), TRUE);
    const char* argv[] = { "dbus-run-session", "--", "gio", "list", "-a", "trash::orig-path", "trash:///", nullptr };
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), environment,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out, nullptr, &status, &error);
    g_strfreev(environment);
    if (!ran) {
        // The message is copied first, because clearing the error frees it.
        std::string message = error ? error->message : "";
        g_clear_error(&error);
        GTEST_SKIP() << "cannot run gio in a D-Bus session: " << message;
    }
    std::string listing = out ? out : "";
    g_free(out);
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << listing;
    EXPECT_NE(listing.find(trashed.filename().string()), std::string::npos) << listing;
    // gio prints the original path decoded, so it is compared with the plain path, not the
    // percent-encoded one.
    EXPECT_NE(listing.find("trash::orig-path=" + item.string()), std::string::npos) << listing;
}

}
}
