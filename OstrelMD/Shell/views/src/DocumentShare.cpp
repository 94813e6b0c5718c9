/*
 * Shares a document through the clipboard or a new mail, in both cases as a file. A document
 * without bytes is shared from its own location; one with bytes is first written into the spool
 * folder under a name made from its display name. If that write fails, the error is logged and
 * nothing is shared.
 */
#include <Shell/DocumentShare.h>

#include <PlatformKit/Logger.h>

#include <fstream>

namespace ostrel {

namespace {

// A display name as one plain file name: no folders, no hidden or empty names.
std::string spoolName(const std::string& displayName)
{
    std::string name;
    for (char character : displayName)
        name += (character == '/' || character == '\0') ? '_' : character;
    // An empty name becomes "Document" and ".notes" becomes "Documentnotes" with its dot kept
    // between the two, so ".." cannot name the parent folder either.
    if (name.empty() || name.front() == '.')
        name = "Document" + name;
    // The limit counts bytes, not characters.
    if (name.size() > 200)
        name.resize(200);
    return name;
}

}

DocumentShare::DocumentShare(std::filesystem::path spool)
    : m_spool(std::move(spool))
{
}

std::optional<std::filesystem::path> DocumentShare::fileFor(const ShareableDocument& document) const
{
    if (!document.bytes)
        return document.location.url;
    // The error is not looked at here: without the folder the stream fails to open, and the check
    // after closing catches it.
    std::error_code error;
    std::filesystem::create_directories(m_spool, error);
    auto path = m_spool / spoolName(document.location.displayName);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(document.bytes->data(), static_cast<std::streamsize>(document.bytes->size()));
    out.close();
    // Tested after the close, because buffered bytes may be written only then; a failed open,
    // write or close all end here.
    if (!out) {
        Logger(LogCategory::app).error("Share: could not write %{public}s", path.string().c_str());
        return std::nullopt;
    }
    return path;
}

void DocumentShare::share(GtkWidget* anchor, const ShareableDocument& document, ShareService service) const
{
    switch (service) {
    case ShareService::copy:
        copy(anchor, document);
        return;
    case ShareService::email:
        email(document);
        return;
    }
}

void DocumentShare::copy(GtkWidget* anchor, const ShareableDocument& document) const
{
    if (!anchor)
        return;
    auto path = fileFor(document);
    if (!path)
        return;
    std::vector<GdkContentProvider*> providers;
    GFile* file = g_file_new_for_path(path->c_str());
    GSList* files = g_slist_append(nullptr, file);
    // The provider keeps its own copy of the list with its own file references, so both are
    // released right away.
    providers.push_back(gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files));
    g_slist_free(files);
    g_object_unref(file);
    if (document.bytes) {
        for (const char* type : { "text/markdown", "text/plain;charset=utf-8" }) {
            GBytes* bytes = g_bytes_new(document.bytes->data(), document.bytes->size());
            providers.push_back(gdk_content_provider_new_for_bytes(type, bytes));
            g_bytes_unref(bytes);
        }
    }
    // The union takes over the providers in the array, and the clipboard takes its own reference
    // to the union, so only the union is released here.
    GdkContentProvider* provider = gdk_content_provider_new_union(providers.data(), providers.size());
    gdk_clipboard_set_content(gtk_widget_get_clipboard(anchor), provider);
    g_object_unref(provider);
}

void DocumentShare::email(const ShareableDocument& document) const
{
    auto path = fileFor(document);
    if (!path)
        return;
    // An argument vector, never a command line: the path is passed as it is.
    std::string attachment = path->string();
    const char* argv[] = { "xdg-email", "--attach", attachment.c_str(), nullptr };
    GError* error = nullptr;
    // Only a failure to start the program is noticed; how it ends is not.
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
        Logger(LogCategory::app).error("Share: could not start a mail: %{public}s", error ? error->message : "");
        g_clear_error(&error);
    }
}

}
