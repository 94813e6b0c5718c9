/*
 * Prints the loaded reader page to a PDF and cuts diagram pictures out of view snapshots. For a
 * PDF, the page is first prepared for the paper's width and asked for its links, then WebKit
 * prints it through GTK's file printer into a temporary folder, and the bytes are read back and
 * passed on with the links and the title. The document must have been loaded beforehand, and the
 * links are collected after the preparation and before the print job. The cropping function serves
 * the diagram export, which supplies the snapshot and the rectangle.
 */
#include <RenderKit/ExportRenderer.h>

#include <RenderKit/ExportFolder.h>

#include <PlatformKit/Uuid.h>

#include "../src/CallbackAwaitPrivate.h"
#include "ExportRendererPrivate.h"
#include "PdfLinks.h"
#include "RecentFilesGuard.h"

#include <cairo.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

// GTK's file printer, under the name its backend gives it in the current language.
const char* filePrinterName() { return g_dgettext("gtk40", "Print to File"); }

// A file that cannot be opened gives the same empty string as an empty file, so the caller has one
// test for a print job that left nothing behind.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Cairo calls this repeatedly with successive pieces of the PNG; the closure is the string that
// collects them.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The page's links as the page lists them; none when it lists nothing usable.
PdfLinkList linkList(const nlohmann::json& listed)
{
    PdfLinkList list;
    if (!listed.is_object())
        return list;
    auto text = [](const nlohmann::json& item, const char* key) {
        auto found = item.find(key);
        return found != item.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    // Accepts a number from the page as a whole count. The negated comparison also rejects NaN,
    // and the upper bound keeps the conversion within range. 2.9 becomes 2, while -1 and 1e13 give
    // nothing.
    auto count = [](const nlohmann::json& value) -> std::optional<std::size_t> {
        if (!value.is_number())
            return std::nullopt;
        double number = value.get<double>();
        if (!(number >= 0) || number > 1e12)
            return std::nullopt;
        return static_cast<std::size_t>(number);
    };
    auto shapes = listed.find("pictures");
    // An entry that is not a number becomes 0.0 instead of being dropped, so the shapes after it
    // keep their positions in the list.
    if (shapes != listed.end() && shapes->is_array())
        for (const auto& shape : *shapes)
            list.pictureShapes.push_back(shape.is_number() ? shape.get<double>() : 0.0);
    auto items = listed.find("items");
    if (items == listed.end() || !items->is_array())
        return list;
    for (const auto& item : *items) {
        if (!item.is_object())
            continue;
        PdfLinkItem link;
        // Anything other than "target", a missing kind included, counts as a link.
        link.kind = text(item, "kind") == "target" ? PdfLinkItem::Kind::target : PdfLinkItem::Kind::link;
        link.text = text(item, "text");
        link.uri = text(item, "uri");
        link.targetID = text(item, "targetID");
        // A missing or unusable value falls back to 0; the null default is refused by count() like
        // any other non-number.
        link.skip = count(item.value("skip", nlohmann::json())).value_or(0);
        auto pictures = item.find("pictures");
        if (pictures != item.end() && pictures->is_array())
            for (const auto& picture : *pictures)
                if (auto place = count(picture))
                    link.pictures.push_back(*place);
        list.items.push_back(std::move(link));
    }
    return list;
}

}

fs::path ExportRenderer::temporaryFolder() { return ExportFolder::base(); }

// Produces the PDF as a string of bytes. A folder that cannot be created, a failed print job and
// an empty file all end in the same noOutput failure.
Task<std::string> ExportRenderer::pdf(PaperSize paper, std::string title)
{
    // The engine lays the printed page out a quarter wider, in CSS pixels, than the paper's
    // printable width in points, and scales it down to the paper.
    nlohmann::json printable = { { "w", (paper.width - 2 * PaperSize::margin) * 1.25 } };
    co_await m_private->runQuietly("return await OstrelReader.prepareForPrinting(w)", std::move(printable));
    auto links = linkList(co_await m_private->runQuietly("return OstrelReader.linkItems()"));

    // The PDF goes into a private folder of its own, removed on every way out.
    std::optional<ExportFolder> folder;
    try {
        folder.emplace("ostrelmd-print-");
    } catch (const fs::filesystem_error&) {
        throw Failure(Failure::Code::noOutput);
    }
    fs::path file = folder->path() / ("ostrelmd-export-" + Uuid::random().toString() + ".pdf");

    GtkPrintSettings* settings = gtk_print_settings_new();
    // GTK finds the printer by its displayed name, which is translated, so a fixed English name
    // would match nothing in another language.
    gtk_print_settings_set_printer(settings, filePrinterName());
    gchar* escaped = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    std::string uri = escaped ? escaped : "";
    g_free(escaped);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    // The size is given in points, like the margins below. The setup and the settings each keep
    // their own copy, so this one is freed as soon as both have it.
    GtkPaperSize* size = gtk_paper_size_new_custom(paper.name.c_str(), paper.name.c_str(), paper.width, paper.height, GTK_UNIT_POINTS);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_paper_size(setup, size);
    gtk_page_setup_set_top_margin(setup, PaperSize::margin, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup, PaperSize::margin, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(setup, PaperSize::margin, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup, PaperSize::margin, GTK_UNIT_POINTS);
    gtk_print_settings_set_paper_size(settings, size);
    gtk_paper_size_free(size);

    WebKitPrintOperation* operation = webkit_print_operation_new(WEBKIT_WEB_VIEW(m_private->web->widget()));
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_set_page_setup(operation, setup);
    // The operation holds its own references to the settings and the setup, so these release the
    // ones made here.
    g_object_unref(settings);
    g_object_unref(setup);

    // "finished" follows "failed" too; the first report wins.
    struct Report {
        std::function<void(bool)> deliver;
        bool failed = false;
    };
    // Both handlers are connected before printing starts, so neither signal can be missed. The
    // failed handler just sets a flag, and the finished one delivers the result, which resumes the
    // coroutine once for a job however it ended.
    auto call = render::awaitCallback<bool>([operation](auto deliver) {
        auto* report = new Report { std::move(deliver) };
        g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) {
            static_cast<Report*>(data)->failed = true;
        }), report);
        g_signal_connect_data(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) {
            auto* report = static_cast<Report*>(data);
            // The report is not freed here: it belongs to the finished handler's closure, whose
            // destroy function deletes it when the closure goes.
            report->deliver(!report->failed);
        }), report, [](gpointer data, GClosure*) { delete static_cast<Report*>(data); }, GConnectFlags(0));
        webkit_print_operation_print(operation);
    });
    bool success = co_await call;
    // The printer lists what it wrote among the user's recent files, whether the job failed or not.
    RecentFilesGuard::keepOut(uri);
    g_signal_handlers_disconnect_matched(operation, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
    g_object_unref(operation);

    // The bytes must be in memory before the folder is removed, as the file goes with it.
    std::string bytes = success ? readFile(file) : std::string();
    folder->remove();
    if (bytes.empty())
        throw Failure(Failure::Code::noOutput);
    co_return withLinks(bytes, links, title);
}

// Cuts a rectangle, given in view coordinates, out of a snapshot and encodes it as PNG. It sets
// the pixel sizes only; the caller adds the display size. The texture stays the caller's. A
// rectangle wholly outside the picture, or a Cairo failure, gives no image.
std::optional<ExportImage> cropToPNG(GdkTexture* texture, int viewWidth, double x, double y, double width, double height)
{
    int textureWidth = gdk_texture_get_width(texture);
    int textureHeight = gdk_texture_get_height(texture);
    // The texture may hold several pixels to one view unit. For a texture 1600 wide and a view of
    // 800 the scale is 2, so x 10.3 and width 100 cover 20.6 to 220.6; rounding outwards gives 20
    // to 221, and no edge pixel is lost.
    double scale = viewWidth > 0 ? static_cast<double>(textureWidth) / viewWidth : 1.0;
    int left = std::max(0, static_cast<int>(std::floor(x * scale)));
    int top = std::max(0, static_cast<int>(std::floor(y * scale)));
    int right = std::min(textureWidth, static_cast<int>(std::ceil((x + width) * scale)));
    int bottom = std::min(textureHeight, static_cast<int>(std::ceil((y + height) * scale)));
    if (right <= left || bottom <= top)
        return std::nullopt;

    cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, textureWidth, textureHeight);
    if (cairo_surface_status(whole) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(whole);
        return std::nullopt;
    }
    // Cairo has to be told when its pixels are written directly: flush before the download, mark
    // dirty after it. Otherwise it could work from stale contents. The download's default format
    // matches ARGB32, so no conversion is needed.
    cairo_surface_flush(whole);
    gdk_texture_download(texture, cairo_image_surface_get_data(whole), static_cast<gsize>(cairo_image_surface_get_stride(whole)));
    cairo_surface_mark_dirty(whole);

    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, right - left, bottom - top);
    cairo_t* cr = cairo_create(part);
    // The whole picture is shifted up and to the left, which puts the crop's corner at the origin
    // of the smaller surface.
    cairo_set_source_surface(cr, whole, -left, -top);
    cairo_paint(cr);
    cairo_destroy(cr);
    ExportImage image;
    image.pixelWidth = right - left;
    image.pixelHeight = bottom - top;
    // Errors from creating or painting the smaller surface also surface here, since Cairo keeps a
    // surface's error and the writer returns it. That is why there is no check after each step.
    cairo_status_t status = cairo_surface_write_to_png_stream(part, &appendBytes, &image.png);
    cairo_surface_destroy(part);
    cairo_surface_destroy(whole);
    if (status != CAIRO_STATUS_SUCCESS || image.png.empty())
        return std::nullopt;
    return image;
}

}
