/*
 * Tests the thumbnailer at two levels: ThumbnailProvider called directly for page size and
 * placement, and the built command run as a child process for its pictures, errors and font
 * digest. The child inherits the environment, so a test sets XDG_CACHE_HOME first to keep the
 * digest in a temporary folder. Output files are compared byte for byte where the picture must not
 * depend on how the fonts were loaded. The last test reads the desktop entry that tells the system
 * how to call the command.
 */
#include "ThumbnailProvider.h"

#include <PlatformKit/FileError.h>
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <glib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

using namespace ostrel;
using ostrel::testing::ScopedEnvironment;
using ostrel::testing::contentsOf;
using ostrel::testing::TemporaryFolder;

namespace {

// Waits for the command to end and returns 0 for success, 1 for any other ending and -1 if it
// could not be started. Exit statuses 1 and 2 both come back as 1, so a test that needs the cause
// must look at the error text.
int runThumbnailer(std::vector<std::string> arguments, std::string* errors = nullptr)
{
    // The pointers lead into program and arguments, which both live until the return. The list
    // must end with a null pointer.
    std::vector<char*> argv;
    std::string program = OSTRELMD_THUMBNAILER_PROGRAM;
    argv.push_back(program.data());
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // The null after the arguments stands for the environment and lets the child inherit this
    // process's, with whatever ScopedEnvironment has set.
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &err,
            &status, &error)) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
        return -1;
    }
    if (errors)
        *errors = err ? err : "";
    g_free(err);
    return g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
}

struct Picture {
    int width = 0;
    int height = 0;
    bool opaque = true;
};

// Gives nothing for a file that is missing or is no PNG cairo can read.
std::optional<Picture> readPNG(const std::filesystem::path& path)
{
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    Picture picture { cairo_image_surface_get_width(surface.get()), cairo_image_surface_get_height(surface.get()) };
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + 4 * x, 4);
            // The top byte is the alpha. One pixel below 255 turns the flag off for good.
            picture.opaque = picture.opaque && pixel >> 24 == 0xff;
        }
    }
    return picture;
}

}

TEST(ThumbnailProvider, ContextSize)
{
    TemporaryFolder folder;
    auto file = folder.write("a.md", "# A\ntext");
    // A page is 0.78 times as wide as high. In 256 x 256 the height is the limit: 256 x 0.78 =
    // 199.68. In 100 x 400 the width is: 100 / 0.78 is about 128.2.
    struct Case {
        ThumbnailDrawing::Size maximum;
        ThumbnailDrawing::Size expected;
    } cases[] = {
        { { 256, 256 }, { 199.68, 256 } },
        { { 100, 400 }, { 100, 100 / 0.78 } },
    };
    for (const auto& entry : cases) {
        auto reply = ThumbnailProvider::provideThumbnail(file, entry.maximum);
        EXPECT_NEAR(reply.contextSize.width, entry.expected.width, 0.01);
        EXPECT_NEAR(reply.contextSize.height, entry.expected.height, 0.01);
        EXPECT_EQ(reply.text.title, "A");
    }
}

TEST(ThumbnailProvider, PageSitsAtTheClipOrigin)
{
    TemporaryFolder folder;
    auto reply = ThumbnailProvider::provideThumbnail(folder.write("a.md", ""), { 256, 256 });
    // No clip is set, so the clip box is the whole 400 x 200 surface. The page is fitted to that
    // box and not to the 256 x 256 the reply was made for.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 200), cairo_surface_destroy);
    cairo_t* context = cairo_create(surface.get());
    EXPECT_TRUE(reply.draw(context));
    cairo_destroy(context);
    cairo_surface_flush(surface.get());
    auto* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    // The stride counts bytes, so it is added before the cast to whole pixels.
    auto pixel = [&](int x, int y) { return reinterpret_cast<uint32_t*>(data + y * stride)[x]; };
    // The page is 156 wide (200 x 0.78), at the left, not centred.
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFFFu);
    // The last pixel inside the page; those checked below lie to its right and must stay clear.
    EXPECT_EQ(pixel(155, 199), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(157, 100), 0u);
    EXPECT_EQ(pixel(399, 0), 0u);
}

TEST(ThumbnailerCommand, WritesPNGsOfThePageSize)
{
    TemporaryFolder folder;
    // The command keeps a font digest in the cache folder: never the user's own.
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", (folder / "cache").string());
    std::string text = "# A Title\n\nSome text with **bold** words.\n\n## Section\n\n```\ncode line\n```\n";
    auto input = folder.write("doc.md", text);
    // The widths are 0.78 times the size, rounded: 199.68 gives 200, 99.84 gives 100, 49.92 gives
    // 50 and 798.72 gives 799.
    struct Case {
        int size;
        int width;
        int height;
    } cases[] = { { 256, 200, 256 }, { 128, 100, 128 }, { 64, 50, 64 }, { 1024, 799, 1024 } };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.size);
        auto output = folder / ("out" + std::to_string(entry.size) + ".png");
        std::string errors;
        ASSERT_EQ(runThumbnailer({ "-s", std::to_string(entry.size), input.string(), output.string() }, &errors), 0)
            << errors;
        auto picture = readPNG(output);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, entry.width);
        EXPECT_EQ(picture->height, entry.height);
        // The page covers the picture to its last row and column.
        EXPECT_TRUE(picture->opaque);
    }

    auto uriOutput = folder / "uri.png";
    // The same input as a URI, which the command has to turn back into a path before it can open
    // it.
    std::string uri = "file://" + input.string();
    EXPECT_EQ(runThumbnailer({ "-s", "128", uri, uriOutput.string() }), 0);
    EXPECT_TRUE(readPNG(uriOutput).has_value());
}

TEST(ThumbnailerCommand, Failures)
{
    TemporaryFolder folder;
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", (folder / "cache").string());
    auto fifo = folder / "pipe.md";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so the
    // command has to refuse it without waiting.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string errors;
    EXPECT_NE(runThumbnailer({ "-s", "128", fifo.string(), (folder / "x.png").string() }, &errors), 0);
    // The whole text is compared: the prefix comes from main, and the message names the file
    // without its folder.
    EXPECT_EQ(errors, "ostrelmd-thumbnailer: \"pipe.md\" is not a regular file.\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "x.png"));
    // Size 0 and a missing output argument are both refused as wrong usage, before any file is
    // touched.
    EXPECT_NE(runThumbnailer({ "-s", "0", fifo.string(), (folder / "x.png").string() }), 0);
    EXPECT_NE(runThumbnailer({ "-s", "128", (folder / "missing.md").string() }), 0);
}

// The first start leaves a digest of the font configuration; later starts draw from it the very
// same picture, until it no longer matches what it was made from.
TEST(ThumbnailerCommand, LaterStartsDrawFromTheFontDigest)
{
    TemporaryFolder folder;
    TemporaryFolder cache;
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.path());
    auto input = folder.write("doc.md", "# A Title\n\nSome text with **bold** words.\n\n```\ncode line\n```\n");
    auto digest = cache / "ostrelmd/thumbnail-fonts";
    // Returns the bytes of the PNG, so equal results mean the same picture packed the same way.
    auto draw = [&](const std::string& name) {
        auto output = folder / name;
        std::string errors;
        EXPECT_EQ(runThumbnailer({ "-s", "256", input.string(), output.string() }, &errors), 0) << errors;
        return contentsOf(output);
    };

    auto first = draw("first.png");
    ASSERT_TRUE(std::filesystem::exists(digest));
    auto written = contentsOf(digest);
    EXPECT_EQ(draw("second.png"), first);
    // A start that finds the digest current leaves it as it is.
    EXPECT_EQ(contentsOf(digest), written);

    // A digest that lists no fonts draws another picture: it is the one read.
    auto header = written.substr(0, written.find("\nconfiguration\n") + 15);
    // The header keeps the environment and stamps of the real digest, so this one still counts as
    // current although its configuration is empty.
    folder.write("empty", header + "<fontconfig/>\n");
    std::filesystem::copy_file(folder / "empty", digest, std::filesystem::copy_options::overwrite_existing);
    EXPECT_NE(draw("from-empty.png"), first);

    // Made in another environment, or unreadable: read in full again, and written anew.
    {
        ScopedEnvironment language("LANGUAGE", "de");
        ScopedEnvironment all("LC_ALL", "C.UTF-8");
        ScopedEnvironment path("FONTCONFIG_PATH", "/etc/fonts");
        // The digest on disk is now the one without fonts. The same picture as the first shows
        // that it was not used.
        EXPECT_EQ(draw("other-environment.png"), first);
        EXPECT_NE(contentsOf(digest), written);
    }
    std::filesystem::copy_file(folder / "empty", digest, std::filesystem::copy_options::overwrite_existing);
    folder.write("garbage", "garbage");
    std::filesystem::copy_file(folder / "garbage", digest, std::filesystem::copy_options::overwrite_existing);
    // The variables are restored by now, so the digest written in place of the garbage must equal
    // the first one byte for byte.
    EXPECT_EQ(draw("after-garbage.png"), first);
    EXPECT_EQ(contentsOf(digest), written);
}

// A cache folder that cannot be made (here: below a file) leaves the full configuration read at
// every start, and the same picture.
TEST(ThumbnailerCommand, DrawsWithoutACacheFolder)
{
    TemporaryFolder folder;
    auto input = folder.write("doc.md", "# A Title\n\nSome text.\n");
    std::string expected;
    {
        // The reference picture comes from a start with a usable cache folder; both go away at the
        // end of this block.
        TemporaryFolder cache;
        ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.path());
        ASSERT_EQ(runThumbnailer({ "-s", "128", input.string(), (folder / "with.png").string() }), 0);
        expected = contentsOf(folder / "with.png");
    }
    auto blocker = folder.write("blocker", "a file");
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", blocker / "cache");
    // Twice, because the second start finds no digest from the first and must manage without one
    // again.
    for (const char* name : { "first.png", "second.png" }) {
        SCOPED_TRACE(name);
        std::string errors;
        ASSERT_EQ(runThumbnailer({ "-s", "128", input.string(), (folder / name).string() }, &errors), 0) << errors;
        EXPECT_EQ(contentsOf(folder / name), expected);
    }
    EXPECT_FALSE(std::filesystem::exists(blocker / "cache"));
}

TEST(ThumbnailerEntry, NamesTheCommandAndMarkdown)
{
    std::ifstream stream(OSTRELMD_THUMBNAILER_ENTRY);
    std::stringstream contents;
    contents << stream.rdbuf();
    GKeyFile* file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(file, contents.str().c_str(), contents.str().size(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(file, "Thumbnailer Entry", "Exec", nullptr);
    gchar* types = g_key_file_get_string(file, "Thumbnailer Entry", "MimeType", nullptr);
    // The order matches what main expects: %s is the size, %i the input path and %o the output
    // path.
    EXPECT_STREQ(exec, "ostrelmd-thumbnailer -s %s %i %o");
    // The semicolon ends a list item, so a longer type that merely begins with text/markdown does
    // not count. A missing key is read as an empty list and fails here.
    EXPECT_NE(std::string(types ? types : "").find("text/markdown;"), std::string::npos);
    g_free(exec);
    g_free(types);
    g_key_file_free(file);
}
