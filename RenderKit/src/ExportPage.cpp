/*
 * Builds a self-contained HTML page from a rendered body, with the reader's style sheets written
 * into it and images expected as data URIs.
 */
#include <RenderKit/ExportPage.h>

#include <RenderKit/QuickLookPage.h>
#include <RenderKit/RenderResources.h>

#include <glib.h>

#include <optional>
#include <vector>

namespace ostrel::ExportPage {

std::string escapeTitle(std::string_view title) { return QuickLookPage::escaped(title); }

std::string dataURI(std::string_view bytes, std::string_view type)
{
    // GLib allocates the encoded text, so it is copied into the string before being freed.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string uri = "data:" + std::string(type) + ";base64," + encoded;
    g_free(encoded);
    return uri;
}

std::string stylesFrom(const std::filesystem::path& webRoot)
{
    auto texts = RenderResources::readerStyleSheets(webRoot);
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += texts[i];
    }
    return joined;
}

// Read on the first call and kept for the rest of the run, even when no web root was found and the
// text is empty.
const std::string& styles()
{
    static const std::string text = [] {
        auto root = RenderResources::webRoot();
        return root ? stylesFrom(*root) : std::string();
    }();
    return text;
}

// The title is escaped here, but the body is inserted as it is and must already be HTML.
std::string page(std::string_view body, std::string_view title)
{
    std::string page;
    page.reserve(body.size() + styles().size() + 512);
    page += "<!DOCTYPE html>\n<html lang=\"en\" data-theme=\"light\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    // Scripts fall under default-src and do not run. Images load only from data URIs, the form
    // dataURI makes.
    page += "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'";
    page += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page += escapeTitle(title);
    page += "</title>\n<style>";
    page += styles();
    page += "</style>\n</head>\n<body>\n<main class=\"reading-column\">";
    page += body;
    page += "</main>\n</body>\n</html>";
    return page;
}

}
