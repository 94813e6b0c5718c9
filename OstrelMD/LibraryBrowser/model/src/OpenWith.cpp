/*
 * Finds the applications that can open files of an extension, and launches one of them on a file.
 * The extension becomes a GIO content type, and the applications registered for that type are
 * listed without this app, sorted by name, with the default one first. The finished list is kept
 * in m_cache under the lowercased extension, so GIO is asked only when there is no entry yet.
 */
#include <LibraryBrowser/OpenWith.h>

#include <PlatformKit/ApplicationID.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/Text.h>
#include <ProjectKit/ProjectStore.h>

#include <algorithm>
#include <exception>

namespace ostrel {

namespace {

std::string lowercased(std::string text)
{
    // std::tolower is undefined for negative values, so each byte goes in as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

bool knownType(const char* type)
{
    // GIO answers "application/octet-stream" (or the Windows-like "*") for names it cannot place.
    return type && !g_content_type_is_unknown(type) && std::string_view(type) != "*";
}

}

bool OpenWith::isThisApp(std::string_view desktopID)
{
    // A prefix test, so the id matches with or without a suffix such as ".desktop".
    return desktopID.starts_with(kApplicationID);
}

std::string OpenWith::contentType(const std::string& extension)
{
    std::string name = "file." + extension;
    gboolean uncertain = FALSE;
    // GIO sees only the made-up name, no file data. An empty extension skips the guess and goes to
    // the Markdown type below.
    g_autofree char* guessed = extension.empty() ? nullptr : g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    if (knownType(guessed) && !uncertain)
        return guessed;
    g_autofree char* markdown = g_content_type_from_mime_type("text/markdown");
    if (knownType(markdown))
        return markdown;
    return "text/plain";
}

const std::vector<OpenWith::Application>& OpenWith::applications(const std::string& extension)
{
    std::string key = lowercased(extension);
    if (auto cached = m_cache.find(key); cached != m_cache.end())
        return cached->second;

    std::string type = contentType(key);
    auto defaultInfo = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type(type.c_str(), FALSE));
    std::vector<Application> list;
    GList* all = g_app_info_get_all_for_type(type.c_str());
    for (GList* item = all; item; item = item->next) {
        // Each list element carries its own reference, which adopt takes over. An entry skipped
        // below is thus released at the end of its turn, and g_list_free has only the list cells
        // left to free.
        auto info = GObjectPtr<GAppInfo>::adopt(G_APP_INFO(item->data));
        const char* id = g_app_info_get_id(info.get());
        if (id && isThisApp(id))
            continue;
        const char* name = g_app_info_get_display_name(info.get());
        // The id and name strings belong to the info object, which stays alive through the move
        // because only the reference changes hands.
        list.push_back({ std::move(info), id ? id : "", name ? name : "" });
    }
    g_list_free(all);

    // Sorting comes before the default is moved up, as it would otherwise lose its place at the
    // front.
    std::stable_sort(list.begin(), list.end(),
        [](const Application& left, const Application& right) { return localizedStandardCompare(left.displayName, right.displayName) < 0; });
    if (defaultInfo) {
        const char* defaultID = g_app_info_get_id(defaultInfo.get());
        if (!(defaultID && isThisApp(defaultID))) {
            auto found = std::find_if(list.begin(), list.end(),
                [&](const Application& application) { return g_app_info_equal(application.info.get(), defaultInfo.get()); });
            // Brings the default to the front and keeps the others in order: A, B, C with C as the
            // default becomes C, A, B.
            if (found != list.end())
                std::rotate(list.begin(), found, found + 1);
        }
    }
    return m_cache.emplace(key, std::move(list)).first->second;
}

void OpenWith::open(const std::filesystem::path& file, const Application& application)
{
    auto handle = GObjectPtr<GFile>::adopt(g_file_new_for_path(file.c_str()));
    // A one-element list on the stack, so there is nothing to free. The handle keeps its reference
    // until the launch call has returned.
    GList files { handle.get(), nullptr, nullptr };
    GError* error = nullptr;
    if (!g_app_info_launch(application.info.get(), &files, nullptr, &error)) {
        Logger(LogCategory::open).error("Open With failed: %{public}s", error ? error->message : "");
        g_clear_error(&error);
    }
}

void OpenWith::open(const Uuid& pointer, const Application& application, ProjectStore& store)
{
    std::filesystem::path file;
    try {
        // A pointer that is remote, has an empty path or makes the store throw opens nothing and
        // reports nothing.
        FileLocation location = store.location(pointer);
        if (location.remote)
            return;
        file = location.url;
    } catch (const std::exception&) {
        return;
    }
    if (file.empty())
        return;
    open(file, application);
}

}
