// The exported HTML looks like the reader: the same document shown in the reader and its HTML
// export opened in headless Chromium, both at the same width, give the same layout. Fonts are
// drawn by two different engines, so the pictures are compared by where the ink lies (the bands
// of text lines and pictures, and their left and right edges), not pixel for pixel.
#include <RenderKit/ExportRenderer.h>
#include <PlatformKitTesting/MainLoopRun.h>
#include <RenderKit/ReaderWebView.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace ostrel {
// Named rather than anonymous: the test sources are compiled together, and the other export
// tests have helpers of the same names.
namespace screenshotPair {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int width = 800;
constexpr int height = 1100;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// How long the page gets to answer here.
constexpr std::chrono::seconds pageWait { 60 };

bool waitFor(const std::function<bool()>& done)
{
    return testing::iterateMainLoopUntil(done, pageWait);
}

template<class T>
T run(Task<T> task)
{
    return testing::runOnMainLoop(std::move(task), pageWait);
}

Surface adoptSurface(cairo_surface_t* surface) { return Surface(surface, cairo_surface_destroy); }

// A solid block, so that a picture shows as one band of ink in both.
std::string blockPicture()
{
    auto surface = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 240, 90));
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 0.15, 0.3, 0.6);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface.get(), [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }, &png);
    return png;
}

// Every block kind the reader styles, short enough to fit on the first screen.
const char* sampleMarkdown = R"(# Quarterly notes

A paragraph with *emphasis*, **strong words**, `inline code` and a [link](https://example.com).
It runs long enough to wrap onto a second line at the reading width of the page.

## A list and a quote

- First item
- Second item with more words
  1. Nested and numbered

> A quoted remark that stands apart from the text.

```cpp
int main() { return 42; }
```

| Name | Value |
|------|-------|
| one  | 1     |
| two  | 2     |

![block](block.png)

Closing words.
)";

// One horizontal band of rows that hold ink, with the columns its ink spans.
struct Band {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

std::ostream& operator<<(std::ostream& out, const Band& band)
{
    return out << "rows " << band.top << "-" << band.bottom << " columns " << band.left << "-" << band.right;
}

// Ink: clearly darker than the page and the light fills of code blocks and table headers.
bool isInk(uint32_t pixel)
{
    int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    return (red * 299 + green * 587 + blue * 114) / 1000 < 170;
}

// The bands of ink from the top of the picture down; gaps of a few rows (between the lines of
// a wrapped paragraph's glyphs) split bands, so each text line is a band of its own.
std::vector<Band> inkBands(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    int rows = std::min(cairo_image_surface_get_height(surface), height);
    int columns = std::min(cairo_image_surface_get_width(surface), width);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<Band> bands;
    std::optional<Band> open;
    for (int row = 0; row < rows; ++row) {
        auto* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * stride);
        int left = -1, right = -1;
        for (int column = 0; column < columns; ++column) {
            if (!isInk(pixels[column]))
                continue;
            if (left < 0)
                left = column;
            right = column;
        }
        if (left < 0) {
            if (open)
                bands.push_back(*std::exchange(open, std::nullopt));
            continue;
        }
        if (!open)
            open = Band { row, row, left, right };
        open->bottom = row;
        open->left = std::min(open->left, left);
        open->right = std::max(open->right, right);
    }
    if (open && open->bottom < rows - 1)
        bands.push_back(*open);
    // A band cut by the bottom edge is left out: the two engines may cut it at different rows.
    return bands;
}

Surface textureSurface(GdkTexture* texture)
{
    auto surface = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture),
        gdk_texture_get_height(texture)));
    cairo_surface_flush(surface.get());
    gdk_texture_download(texture, cairo_image_surface_get_data(surface.get()),
        static_cast<gsize>(cairo_image_surface_get_stride(surface.get())));
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// The reader as exports see it, in a window of the export's width, shot once it has rendered.
Surface readerScreenshot(const ReaderDocument& document, const fs::path& images)
{
    ReaderAppearance appearance = ReaderAppearance::standard();
    appearance.theme = ReaderAppearance::Theme::light;
    appearance.fontSize = 16;
    appearance.bodyFont = BodyFont::system;
    appearance.codeFont = CodeFont::sfMono;
    ReaderWebView reader(appearance);
    reader.controller().assets().localImageAccess = [images](const fs::path&) { return std::optional(images); };
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_child(GTK_WINDOW(window), reader.widget());
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(waitFor([&] { return reader.controller().isReady(); }));
    int before = reader.controller().lastRenderedSequence();
    run(reader.controller().show(document));
    EXPECT_TRUE(waitFor([&] { return reader.controller().lastRenderedSequence() > before; }));
    run(reader.runInPage("await OstrelReader.imagesSettled(10000);"
                         "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))",
        nlohmann::json::object()));

    GdkTexture* texture = nullptr;
    bool done = false;
    webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(reader.widget()), WEBKIT_SNAPSHOT_REGION_VISIBLE,
        WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::pair<GdkTexture**, bool*>> out(static_cast<std::pair<GdkTexture**, bool*>*>(data));
            *out->first = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            *out->second = true;
        },
        new std::pair<GdkTexture**, bool*>(&texture, &done));
    EXPECT_TRUE(waitFor([&] { return done; }));
    Surface surface = texture ? textureSurface(texture) : adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    if (texture)
        g_object_unref(texture);
    gtk_window_destroy(GTK_WINDOW(window));
    return surface;
}

std::string exportedPage(const ReaderDocument& document, const fs::path& images)
{
    ExportRenderer renderer([images](const fs::path&) { return std::optional(images); }, false);
    run(renderer.load(document, 30s));
    std::string page = run(renderer.html("notes"));
    renderer.close();
    return page;
}

TEST(ExportedHtml, LooksLikeTheReaderInAScreenshotPair)
{
    gchar* found = g_find_program_in_path("chromium");
    if (!found)
        GTEST_SKIP() << "chromium is not installed";
    std::string chromium = found;
    g_free(found);
    gtk_init();

    testing::TemporaryFolder folder;
    folder.write("block.png", blockPicture());
    ReaderDocument document { sampleMarkdown, "notes", folder / "notes.md" };

    auto reader = readerScreenshot(document, folder.path());
    auto page = folder.write("notes.html", exportedPage(document, folder.path()));
    auto shot = folder / "chromium.png";
    auto outcome = testing::runProgram(folder.path(),
        { chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions",
            "--hide-scrollbars", "--force-device-scale-factor=1", "--user-data-dir=" + (folder / "profile").string(),
            "--window-size=" + std::to_string(width) + "," + std::to_string(height), "--screenshot=" + shot.string(),
            "file://" + page.string() });
    ASSERT_TRUE(fs::exists(shot)) << outcome.output;
    auto exported = adoptSurface(cairo_image_surface_create_from_png(shot.c_str()));
    ASSERT_EQ(cairo_surface_status(exported.get()), CAIRO_STATUS_SUCCESS);
    if (const char* keep = g_getenv("OSTREL_SCREENSHOT_PAIR_DIR")) {
        cairo_surface_write_to_png(reader.get(), (fs::path(keep) / "reader.png").c_str());
        fs::copy_file(shot, fs::path(keep) / "export.png", fs::copy_options::overwrite_existing);
    }

    auto shown = inkBands(reader.get());
    auto printed = inkBands(exported.get());
    ASSERT_GT(shown.size(), 10u) << "the reader showed too little to compare";
    ASSERT_EQ(shown.size(), printed.size()) << "different numbers of lines and pictures";
    // Line heights round differently in the two engines; allow a few pixels, growing slowly
    // down the page, and the width of a glyph or two at the line ends.
    for (size_t index = 0; index < shown.size(); ++index) {
        SCOPED_TRACE(::testing::Message() << "band " << index << ": reader " << shown[index] << ", export " << printed[index]);
        double vertical = 4 + shown[index].top * 0.01;
        EXPECT_NEAR(printed[index].top, shown[index].top, vertical);
        EXPECT_NEAR(printed[index].bottom, shown[index].bottom, vertical);
        EXPECT_NEAR(printed[index].left, shown[index].left, 4);
        EXPECT_NEAR(printed[index].right, shown[index].right, 24);
    }
}

}
}
