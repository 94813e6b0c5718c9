/*
 * Gets a library document out of the app, as bytes, as an e-mail attachment or as a new Markdown
 * file. A ShareablePointer either carries its bytes or just names a file on disk, and both the
 * export and the attachment branch on that. PointerShare makes the second kind, so the content is
 * read when it is exported and not when it is resolved.
 */
#include <Projects/ShareablePointer.h>

#include <AppModel/AppModel.h>
#include <FileAccessKit/Bookmarks.h>
#include <FileAccessKit/CoordinatedFile.h>
#include <PlatformKit/AtomicFile.h>

#include <gio/gio.h>

namespace ostrel {

std::vector<std::uint8_t> ShareablePointer::exportData() const
{
    // Bytes already in memory win. Otherwise the read has to run inside the callback, while access
    // through the scope URL is held.
    if (bytes)
        return *bytes;
    return Bookmarks::withAccess(location.scopeURL, [&] { return CoordinatedFile::read(location.url); });
}

ShareablePointer PointerShare::resolve(AppModel& model) const
{
    auto location = model.store().location(pointer);
    location.displayName = name;
    return ShareablePointer { std::move(location), std::nullopt };
}

void NewMarkdownFile::write(const std::filesystem::path& path)
{
    writeFileAtomically(path, contents(), 0644);
}

const std::string& markdownContentType()
{
    // Worked out on the first call and kept, so a type registered later is not noticed.
    // "text/plain" stays when GIO does not list "text/markdown".
    static const std::string type = [] {
        std::string chosen = "text/plain";
        GList* known = g_content_types_get_registered();
        for (GList* item = known; item; item = item->next) {
            if (g_strcmp0(static_cast<const char*>(item->data), "text/markdown") == 0)
                chosen = "text/markdown";
        }
        // The caller owns both the list and its strings, so both are freed.
        g_list_free_full(known, g_free);
        return chosen;
    }();
    return type;
}

std::vector<MenuItem> ShareCommands::menu(std::function<void()> copy, std::function<void()> email)
{
    return { MenuItem::button("Copy", std::move(copy)), MenuItem::button("Email\u2026", std::move(email)) };
}

std::filesystem::path ShareCommands::attachment(const ShareablePointer& document, const std::filesystem::path& folder)
{
    if (!document.bytes)
        return document.location.url;
    // The name comes from the library; keep only its last component so it stays in `folder`.
    auto name = std::filesystem::path(document.suggestedName()).filename();
    // `filename()` is empty for a name that ends in a slash, and "." and ".." would name a folder.
    if (name.empty() || name == "." || name == "..")
        name = std::string(NewMarkdownFile::defaultName) + ".md";
    std::filesystem::create_directories(folder);
    auto path = folder / name;
    writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(document.bytes->data()), document.bytes->size()), 0600);
    return path;
}

std::vector<std::string> ShareCommands::emailArguments(const std::filesystem::path& attachment)
{
    return { "xdg-email", "--attach", attachment.string() };
}

}
