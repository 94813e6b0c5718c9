/*
 * Decides from the path alone whether a file counts as Markdown: known extensions pass at once,
 * and others are left to the desktop's content types.
 */
#include <AppModel/MarkdownFile.h>

#include <ProjectKit/FolderListing.h>

#include <gio/gio.h>

#include <algorithm>
#include <string>

namespace ostrel {

namespace {

bool extensionConformsToText(const std::string& extension)
{
    // The type is made from the extension as written; the desktop's database decides.
    const std::string name = "file." + extension;
    gboolean uncertain = FALSE;
    g_autofree gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    if (!type)
        return false;
    // Subtypes pass as well, so a type derived from plain text is enough.
    return g_content_type_is_a(type, "text/markdown") || g_content_type_is_a(type, "text/plain");
}

}

bool isMarkdownFile(const std::filesystem::path& url)
{
    const std::string& text = url.native();
    if (!url.is_absolute() || text.empty() || text.back() == '/')
        return false;
    std::string extension = url.extension().string();
    // Refuses names without an extension, such as ".md", and those ending in a bare dot.
    if (extension.size() < 2)
        return false;
    extension.erase(0, 1);
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (FolderListing::markdownExtensions().contains(lower))
        return true;
    return extensionConformsToText(extension);
}

}
