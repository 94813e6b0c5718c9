/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the containing folder when
 * that does not work. The folder URI and both callbacks travel in a Pending, which lives until the
 * reply is in. A missing session bus and a failed call lead to the same fallback, and after either
 * the failure callback runs only if the opener returns a reason. Connecting to the bus blocks; the
 * call itself does not.
 */
#include <MovedAndMissing/ShowInFiles.h>

#include <MovedAndMissing/HomePaths.h>

#include <PlatformKit/Logger.h>

#include <gio/gio.h>

#include <memory>

namespace ostrel {

namespace {

std::string uriOf(const std::string& path)
{
    g_autoptr(GError) error = nullptr;
    // g_filename_to_uri takes absolute paths only, so "a.md" ends as an empty string, which show()
    // treats as an error.
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    return uri ? std::string(uri) : std::string();
}

std::optional<std::string> openWithDefault(const std::string& folderURI)
{
    g_autoptr(GError) error = nullptr;
    if (g_app_info_launch_default_for_uri(folderURI.c_str(), nullptr, &error))
        return std::nullopt;
    return error ? std::string(error->message) : std::string("No application opens folders.");
}

struct Pending {
    std::string folderURI;
    ShowInFiles::OpenFolder openFolder;
    ShowInFiles::Failed failed;

    void openInstead()
    {
        auto reason = openFolder(folderURI);
        if (!reason)
            return;
        Logger(LogCategory::app).error("Show in Files failed: %{public}s", reason->c_str());
        if (failed)
            failed(*reason);
    }
};

void answered(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes back the ownership that show() released, so the Pending is freed whether the call
    // worked or not.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply)
        return;
    pending->openInstead();
}

}

std::string ShowInFiles::fileURI(const std::string& path)
{
    return uriOf(path);
}

std::string ShowInFiles::folderURI(const std::string& path)
{
    return uriOf(parentPath(path));
}

std::string ShowInFiles::failureMessage(const std::string& path, const std::string& reason)
{
    auto folder = abbreviatedPath(parentPath(path), homeFolderPath());
    auto message = "No file manager could show \u201C" + folder + "\u201D.";
    if (reason.empty())
        return message;
    // A reason "Not supported" is added as " Not supported."; one that already ends in a full
    // stop, "!" or "?" gets nothing more.
    message += " " + reason;
    // The desktop's reasons come without a full stop.
    if (auto last = message.back(); last != '.' && last != '!' && last != '?')
        message += '.';
    return message;
}

void ShowInFiles::show(const std::string& path, Failed failed, OpenFolder openFolder)
{
    auto file = fileURI(path);
    if (file.empty()) {
        Logger(LogCategory::app).error("Show in Files: not a file path");
        if (failed)
            failed("The path is not a full file path.");
        return;
    }
    // The default opener replaces an empty openFolder, so openInstead() can call it unchecked;
    // failed may stay empty and is tested there.
    auto pending = std::make_unique<Pending>(
        Pending { folderURI(path), openFolder ? std::move(openFolder) : OpenFolder(&openWithDefault), std::move(failed) });
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        pending->openInstead();
        return;
    }
    // The ^as format reads strings up to a null pointer, so the array has to end with one.
    const char* uris[] = { file.c_str(), nullptr };
    // A file manager that is not running is started by the bus; one that never answers is
    // given up on after 5 seconds.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &answered, pending.release());
}

}
