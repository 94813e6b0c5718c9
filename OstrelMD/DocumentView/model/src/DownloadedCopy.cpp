/*
 * Carries a file's bytes in memory from read() to write(), and picks the content type that
 * Markdown goes by. read() gives back an empty copy when the path is not a regular file or cannot
 * be opened.
 */
#include <DocumentView/DownloadedCopy.h>

#include <PlatformKit/AtomicFile.h>

#include <gio/gio.h>

#include <fstream>
#include <iterator>

namespace ostrel {

DownloadedCopy DownloadedCopy::read(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code overload does not throw: a missing path simply counts as not regular, as a
    // directory does.
    if (!std::filesystem::is_regular_file(path, error))
        return {};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    DownloadedCopy copy;
    copy.data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad())
        return {};
    return copy;
}

void DownloadedCopy::write(const std::filesystem::path& path) const
{
    // The user's copy is an ordinary document: readable by others like any file they save.
    writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), 0644);
}

std::string DownloadedCopy::markdownContentType(bool systemKnowsMarkdown)
{
    return systemKnowsMarkdown ? "text/markdown" : "text/plain";
}

const std::string& DownloadedCopy::markdownContentType()
{
    // The registry is asked once, on the first call, and the answer holds until the program ends.
    static const std::string type = [] {
        GList* registered = g_content_types_get_registered();
        bool known = false;
        for (GList* item = registered; item; item = item->next)
            known = known || g_strcmp0(static_cast<const char*>(item->data), "text/markdown") == 0;
        // The caller owns both the list and its strings.
        g_list_free_full(registered, g_free);
        return markdownContentType(known);
    }();
    return type;
}

}
