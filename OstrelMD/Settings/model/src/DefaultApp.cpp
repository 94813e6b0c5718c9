/*
 * Finds out which application opens Markdown files and makes this one the default through GIO.
 * DefaultApp asks the system afresh on each call and keeps only its desktop ID; DefaultAppRowModel
 * holds the last answer for display and renews it in refresh().
 */
#include <Settings/DefaultApp.h>

#include <PlatformKit/ApplicationID.h>
#include <PlatformKit/Logger.h>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <array>

namespace ostrel {

namespace {

constexpr std::array<std::string_view, 2> claimedTypes { "text/markdown", "text/x-markdown" };

// The search starts over after each removal, so a piece formed by closing the gap goes too:
// ".a.apppp" ends up empty. The piece must not be empty, or the loop would not end.
std::string removingAll(std::string text, std::string_view piece)
{
    for (auto found = text.find(piece); found != std::string::npos; found = text.find(piece))
        text.erase(found, piece.size());
    return text;
}

}

std::span<const std::string_view> DefaultApp::contentTypes()
{
    return claimedTypes;
}

DefaultApp::DefaultApp(std::string desktopID)
    : m_desktopID(std::move(desktopID))
{
}

std::optional<DefaultApp::Handler> DefaultApp::currentHandler() const
{
    if (contentTypes().empty())
        return std::nullopt;
    // The first type, text/markdown, speaks for both.
    std::string type(contentTypes().front());
    GAppInfo* info = g_app_info_get_default_for_type(type.c_str(), FALSE);
    if (!info)
        return std::nullopt;
    Handler handler;
    // GIO may have no ID for an application; the handler's ID then stays empty.
    if (const char* id = g_app_info_get_id(info))
        handler.id = id;
    if (const char* name = g_app_info_get_display_name(info))
        handler.displayName = name;
    g_object_unref(info);
    return handler;
}

bool DefaultApp::isDefault() const
{
    auto handler = currentHandler();
    if (!handler)
        return false;
    // Dropping the 8 characters of ".desktop" turns "editor.desktop" into "editor", so IDs that
    // merely begin with it count as this application too.
    auto prefix = m_desktopID.ends_with(".desktop") ? m_desktopID.substr(0, m_desktopID.size() - 8) : m_desktopID;
    return handler->id.starts_with(prefix);
}

bool DefaultApp::makeDefault() const
{
    // This gives null when the desktop entry isn't installed; the loop then logs an error for each
    // type.
    GDesktopAppInfo* app = g_desktop_app_info_new(m_desktopID.c_str());
    for (auto type : contentTypes()) {
        std::string name(type);
        if (!app) {
            Logger(LogCategory::app).error("Not made the default for %{public}s: %{public}s", name,
                "the application's desktop entry is not installed");
            continue;
        }
        GError* error = nullptr;
        // A failure for one type is logged and the next is still tried.
        if (!g_app_info_set_as_default_for_type(G_APP_INFO(app), name.c_str(), &error)) {
            Logger(LogCategory::app).error("Not made the default for %{public}s: %{public}s", name,
                error ? error->message : "unknown error");
            g_clear_error(&error);
        }
    }
    if (app)
        g_object_unref(app);
    // The answer is read back from the system and doesn't depend on what the calls above reported.
    return isDefault();
}

std::string DefaultApp::handlerText(bool isDefault, const std::optional<std::string>& name)
{
    if (isDefault)
        return "Ostrel MD";
    if (name)
        return removingAll(*name, ".app");
    return "No app";
}

std::string_view DefaultApp::noteText(bool isDefault)
{
    if (isDefault)
        return "Files you open in Files go to this app.";
    return "Once Ostrel MD is the default, files you open in Files go to it.";
}

void DefaultAppRowModel::refresh()
{
    auto handler = m_app.currentHandler();
    m_name = handler ? std::optional<std::string>(handler->displayName) : std::nullopt;
    m_isDefault = m_app.isDefault();
}

void DefaultAppRowModel::makeDefault()
{
    // The mark is up only during the request and is cleared before refresh() reads the outcome.
    m_asking = true;
    m_app.makeDefault();
    m_asking = false;
    refresh();
}

}
