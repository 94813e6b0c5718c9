/*
 * Supplies the acknowledgements: a fixed table of libraries, an introduction and the text of one
 * licence file. The table's file names are the keys that licenceText takes. It looks them up in a
 * licence folder when one is given, then in the application's resource bundle, and answers with a
 * fixed message when neither can supply the text.
 */
#include <Settings/Acknowledgements.h>

#include <glib.h>

#include <fstream>
#include <system_error>

namespace ostrel {

// The table is built on the first call and lives until the program ends, so the returned span
// stays valid. One library may name several files, as DOMPurify does for its two licences. File
// names must be plain, without a slash, or licenceText refuses them.
std::span<const Acknowledgements::Library> Acknowledgements::libraries()
{
    // System libraries are those of the distribution the build was made on; their texts are the
    // packages' copyright files.
    static const std::vector<Library> table {
        { "markdown-it", "15.0.3", "MIT", { "markdown-it.txt" } },
        { "highlight.js", "11.12.0", "BSD 3-Clause", { "highlight.js.txt" } },
        { "DOMPurify", "3.4.17", "Apache 2.0 or MPL 2.0", { "dompurify.txt", "dompurify-mpl.txt" } },
        { "Mermaid", "12.2.0", "MIT", { "mermaid.txt" } },
        { "ProseMirror", "1", "MIT",
            { "prosemirror-model.txt", "prosemirror-state.txt", "prosemirror-view.txt", "prosemirror-transform.txt",
                "prosemirror-commands.txt", "prosemirror-history.txt", "prosemirror-keymap.txt",
                "prosemirror-schema-list.txt", "prosemirror-tables.txt", "prosemirror-markdown.txt", "orderedmap.txt",
                "rope-sequence.txt", "w3c-keyname.txt" } },
        { "Courier Prime", "3.018", "SIL Open Font License 1.1", { "debian-fonts-courier-prime.txt" } },
        { "GTK", "4", "LGPL 2.1 or later", { "debian-libgtk-4-1.txt" } },
        { "libadwaita", "1", "LGPL 2.1 or later", { "debian-libadwaita-1-0.txt" } },
        { "GLib", "2", "LGPL 2.1 or later", { "debian-libglib2.0-0.txt" } },
        { "WebKitGTK", "6.0", "LGPL 2 and BSD", { "debian-libwebkitgtk-6.0-4.txt" } },
        { "GtkSourceView", "5", "LGPL 2.1 or later", { "debian-libgtksourceview-5-0.txt" } },
        { "Pango", "1", "LGPL 2 or later", { "debian-libpango-1.0-0.txt" } },
        { "cairo", "1", "LGPL 2.1 or MPL 1.1", { "debian-libcairo2.txt" } },
        { "Fontconfig", "2", "MIT", { "debian-libfontconfig1.txt" } },
        { "GStreamer", "1", "LGPL 2 or later", { "debian-libgstreamer1.0-0.txt", "debian-libgstreamer-plugins-base1.0-0.txt" } },
        { "Enchant", "2", "LGPL 2.1 or later", { "debian-libenchant-2-2.txt" } },
        { "Xlib", "1", "MIT", { "debian-libx11-6.txt" } },
        { "libsecret", "1", "LGPL 2.1 or later", { "debian-libsecret-1-0.txt" } },
        { "SQLite", "3", "Public domain", { "debian-libsqlite3-0.txt" } },
        { "ICU", "72", "Unicode licence", { "debian-libicu72.txt" } },
        { "OpenSSL", "3", "Apache 2.0", { "debian-libssl3.txt" } },
        { "libcurl", "7", "curl licence", { "debian-libcurl4.txt" } },
        { "Expat", "2", "MIT", { "debian-libexpat1.txt" } },
        { "zlib", "1", "zlib licence", { "debian-zlib1g.txt" } },
        { "Zstandard", "1", "BSD or GPL 2", { "debian-libzstd1.txt" } },
        { "libpng", "1.6", "libpng licence", { "debian-libpng16-16.txt" } },
        { "libjpeg-turbo", "2", "IJG and BSD", { "debian-libjpeg62-turbo.txt" } },
        { "LibTIFF", "4", "libtiff licence", { "debian-libtiff6.txt" } },
        { "JSON for Modern C++", "3", "MIT", { "debian-nlohmann-json3-dev.txt" } },
        { "simdjson", "3", "Apache 2.0", { "debian-libsimdjson14.txt" } },
        // Symbols of projects, labels and menus.
        { "Bootstrap Icons", "1.13.1", "MIT", { "bootstrap-icons.txt" } },
    };
    return table;
}

std::string Acknowledgements::introduction()
{
    // The engine's name becomes a std::string first, because a string literal can only be joined
    // with + to a std::string.
    return "Ostrel MD renders documents with these open-source libraries, writes in the Zivodav Eror in Courier Prime, and updates itself with "
        + std::string(updateEngineName) + ".";
}

std::string Acknowledgements::licenceText(std::string_view fileName, const std::optional<std::filesystem::path>& licenses,
    const ResourceBundle& bundle)
{
    std::string name(fileName);
    // The name is joined to a folder path, so anything that could point outside that folder is
    // refused: "a/b.txt", "." and ".." all get the missing-licence message, as does an empty name.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::string(missingLicence);
    if (licenses) {
        FolderBundle folder(*licenses);
        // A file present in the folder settles the answer. If its text can't be read, the result
        // is the missing-licence message and not the bundle's copy, which might differ from the
        // file that is there. The bundle is asked only when no folder was given or the folder
        // lacks the file.
        if (folder.filePath(name)) {
            if (auto text = folder.text(name))
                return *text;
            return std::string(missingLicence);
        }
    }
    // The bundle keeps the texts under one prefix, so "mermaid.txt" is looked up as
    // "Licenses/mermaid.txt".
    if (auto text = bundle.text("Licenses/" + name))
        return *text;
    return std::string(missingLicence);
}

}
