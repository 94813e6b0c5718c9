/*
 * Loads small markdown documents into an ExportRenderer and checks what comes out: printed PDFs, a
 * standalone HTML page, pictures of diagrams and the data of images. A fixture starts GTK and
 * keeps one folder for the document and one for the output; run() and settle() turn the main loop
 * until a task ends, so that a test reads as plain steps, with load() before any export. Printed
 * bytes are saved and read back in two ways: by the command line tools for text, paper size and
 * images, and through Poppler for links, places and pixels. The helpers give all places from the
 * page's bottom, so that links, words and pictures can be compared.
 */
#include <RenderKit/ExportFolder.h>
#include <PlatformKitTesting/MainLoopRun.h>
#include <RenderKit/ExportRenderer.h>
#include <RenderKit/ReaderWebView.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <PlatformKitTesting/TestHttpsServer.h>

#include <gtest/gtest.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <poppler.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string_view>
#include <regex>
#include <sys/stat.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long the page gets to answer here.
constexpr std::chrono::seconds pageWait { 180 };

// Turns the main loop until `done` holds or pageWait has passed. The result must be checked: the
// tests wrap it in ASSERT_TRUE so as not to go on with a state that was never reached.
bool waitFor(const std::function<bool()>& done)
{
    return testing::iterateMainLoopUntil(done, pageWait);
}

// For tasks that are expected to fail: the failure stays in the Outcome, and value() throws it
// where the test wants to look at it.
template<class T>
Outcome<T> settle(Task<T> task)
{
    return testing::settleOnMainLoop(std::move(task), pageWait);
}

// For tasks that are expected to succeed: hands back the value itself, so that steps can be
// written one after the other. Use settle() where the failure is what is being tested.
template<class T>
T run(Task<T> task)
{
    return testing::runOnMainLoop(std::move(task), pageWait);
}

// Cairo's write callback: it is called with the PNG in pieces, so each piece is added to the
// std::string that `closure` points to. Returning success tells Cairo to go on.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A 64x48 PNG with a gradient, so that a PDF keeps it as a picture.
const std::string& picture()
{
    // Drawn once and kept, so that the file in the document folder, the server's answer and the
    // expected base64 text are the same bytes.
    static const std::string bytes = [] {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 48);
        cairo_t* cr = cairo_create(surface);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 64, 48);
        cairo_pattern_add_color_stop_rgb(gradient, 0, 0.9, 0.2, 0.1);
        cairo_pattern_add_color_stop_rgb(gradient, 1, 0.1, 0.3, 0.9);
        cairo_set_source(cr, gradient);
        cairo_paint(cr);
        cairo_pattern_destroy(gradient);
        cairo_destroy(cr);
        std::string png;
        cairo_surface_write_to_png_stream(surface, &appendBytes, &png);
        // The surface goes last, since the PNG is written from it after the context that drew on
        // it is gone.
        cairo_surface_destroy(surface);
        return png;
    }();
    return bytes;
}

// Encodes with GLib and copies the result, because the buffer GLib allocates has to be freed here.
std::string base64(const std::string& bytes)
{
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string encoded = text;
    g_free(text);
    return encoded;
}

// A member of this type runs gtk_init() while the fixture's members are being built, before the
// body of its constructor and before a test can make a web view. GTK allows repeated calls, so one
// per test does no harm.
struct GtkStarted {
    GtkStarted() { gtk_init(); }
};

// Gives each test its own document and output folders, with the picture already in place.
// Renderers are locals of the tests, so they are destroyed before the folders they read from.
class ExportRendering : public ::testing::Test {
protected:
    ExportRendering()
    {
        // The temporary stream closes at the end of the statement, so the picture is fully written
        // before a test can load a document that names it.
        std::ofstream(docs / "pic.png", std::ios::binary) << picture();
    }

    // Builds a renderer that may read the document folder and nothing else. Remote images are off
    // unless a test asks for them, and `options` lets a test put in its own HTTP client.
    std::unique_ptr<ExportRenderer> makeRenderer(bool remoteImages = false, ExportRenderer::Options options = {})
    {
        // Copied into the callback by value, so the callback does not depend on the fixture or on
        // this call's locals.
        fs::path granted = docs.path();
        return std::make_unique<ExportRenderer>([granted](const fs::path&) { return std::optional(granted); }, remoteImages,
            Clock::system(), std::move(options));
    }

    // The document's path lies in `docs` though no such file is written: the text is handed over
    // directly, and the path is what relative sources such as pic.png are resolved against.
    ReaderDocument document(std::string markdown) { return { std::move(markdown), "doc", docs / "doc.md" }; }

    // Saves into the output folder, away from the document's files. A second write under the same
    // name replaces the first, which the tests that print in a loop rely on.
    fs::path write(const std::string& name, const std::string& bytes)
    {
        fs::path file = output / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    // Declared first, so GTK is started before the other members are built.
    GtkStarted gtkStarted;
    testing::TemporaryFolder docs;
    testing::TemporaryFolder output;
};

// Text of the whole PDF on standard output ("-"). With -layout the lines keep their printed
// arrangement, and a form feed follows each page, which lets a caller split the text into pages.
std::string pdfText(const fs::path& folder, const fs::path& file)
{
    return testing::runProgram(folder, { "pdftotext", "-layout", file.string(), "-" }).output;
}

// One load serves both papers: the second print has to come out right from a page that has already
// been printed once.
TEST_F(ExportRendering, PdfIsPrintedOnTheChosenPaperWithTheDocumentText)
{
    auto renderer = makeRenderer();
    run(renderer->load(document("# Title\n\nFirst paragraph.\n\n![pic](pic.png)\n\n## Second\n\nLast words.\n"), 30s));
    for (const PaperSize& paper : { PaperSize::letter, PaperSize::a4 }) {
        SCOPED_TRACE(paper.name);
        std::string bytes = run(renderer->pdf(paper));
        // Stops here on anything that is not a PDF, before the tools are run on it.
        ASSERT_TRUE(bytes.starts_with("%PDF-"));
        auto file = write(paper.name + ".pdf", bytes);
        auto info = testing::runProgram(output.path(), { "pdfinfo", file.string() });
        // Group 1 is the width and group 2 the height, both in points, the unit PaperSize uses as
        // well.
        std::smatch size;
        ASSERT_TRUE(std::regex_search(info.output, size, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts"))) << info.output;
        // The PDF writer rounds the media box to whole points.
        EXPECT_NEAR(std::stod(size[1]), paper.width, 0.5);
        EXPECT_NEAR(std::stod(size[2]), paper.height, 0.5);
        std::string text = pdfText(output.path(), file);
        auto title = text.find("Title");
        auto first = text.find("First paragraph.");
        auto last = text.find("Last words.");
        ASSERT_NE(title, std::string::npos) << text;
        EXPECT_LT(title, first);
        EXPECT_LT(first, last);
        // The list has one row per picture with its type in a column, so " image " between spaces
        // shows that the picture was embedded in the PDF.
        auto images = testing::runProgram(output.path(), { "pdfimages", "-list", file.string() });
        EXPECT_NE(images.output.find(" image "), std::string::npos) << images.output;
    }
    renderer->close();
}

// The last line of a page that holds more than white space; empty when none does. Read by hand:
// a regular expression for it backtracked through the whole page, most of the test's time.
std::string_view lastWrittenLine(std::string_view page)
{
    // For "One\nTwo \n\n" this finds the "o" of "Two" at 6, past which only white space follows.
    auto end = page.find_last_not_of(" \t\n\r\v");
    if (end == std::string_view::npos)
        return {};
    // The line starts after the newline before that character: in the example the newline is at 3,
    // so the start is 4 and the result is "Two". With no newline before it the line starts at 0.
    auto start = page.rfind('\n', end);
    start = start == std::string_view::npos ? 0 : start + 1;
    return page.substr(start, end + 1 - start);
}

// Prints many headed sections and looks at the last written line of each page: a heading there
// would be cut off from the text that belongs to it.
TEST_F(ExportRendering, AHeadingIsNeverTheLastLineOfAPage)
{
    std::string markdown;
    for (int i = 0; i < 60; ++i) {
        markdown += "## Heading " + std::to_string(i) + "\n\n";
        // Sections of uneven heights, so that page ends fall at every kind of place.
        std::string words;
        // The number of words jumps about from section to section: 1 for i = 0, 38 for i = 1, 75
        // for i = 2, then 22 for i = 3, since 111 % 90 is 21.
        for (int word = 0; word < 1 + (i * 37) % 90; ++word)
            words += "word" + std::to_string(word) + " ";
        markdown += "Body " + std::to_string(i) + " " + words + "end.\n\n";
    }
    auto renderer = makeRenderer();
    run(renderer->load(document(markdown), 30s));
    auto file = write("headings.pdf", run(renderer->pdf(PaperSize::letter)));
    std::string text = pdfText(output.path(), file);
    int pages = 0;
    std::size_t start = 0;
    // Each form feed closes a page, so the text between two of them is one page. `start` moves
    // past the form feed before the next search, or the same one would be found again.
    for (std::size_t end = text.find('\f'); end != std::string::npos; start = end + 1, end = text.find('\f', start)) {
        std::string_view line = lastWrittenLine(std::string_view(text).substr(start, end - start));
        if (line.empty())
            continue;
        // Only pages with text are counted, so the number in a failure message leaves out blank
        // ones.
        ++pages;
        EXPECT_EQ(line.find("Heading"), std::string::npos) << "page " << pages << " ends with " << line;
    }
    // Without several page ends the loop above would have had next to nothing to check.
    EXPECT_GT(pages, 2);
}

// The printed file as Poppler reads it, or null; the caller unrefs it.
PopplerDocument* openPdf(const fs::path& file)
{
    // Poppler opens documents by URI, and GLib makes one only from an absolute path. The string is
    // GLib's and is freed once the document has been opened.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    PopplerDocument* pdf = poppler_document_new_from_file(uri, nullptr, nullptr);
    g_free(uri);
    return pdf;
}

// Puts web, mail and in-page links on the first page and the jump's target on a later one, then
// compares all links found in the PDF with those written. The link to another markdown file must
// leave no address behind.
TEST_F(ExportRendering, PdfLinksLeadWhereThePageLinksLead)
{
    std::string markdown = "# Links\n\nSee [the site](https://example.com/page?a=1&b=2), [write](mailto:someone@example.com) "
                           "or [jump to the end](#the-end). A [file](other.md) link stays text.\n\n";
    // Pushes the heading off the first page, so that a jump to its page cannot be mistaken for a
    // jump to the page the link is on.
    for (int i = 0; i < 60; ++i)
        markdown += "Paragraph " + std::to_string(i) + " fills the first page.\n\n";
    markdown += "## The End\n\nLast words and [one more](https://example.com/last).\n";
    auto renderer = makeRenderer();
    run(renderer->load(document(markdown), 30s));
    auto file = write("links.pdf", run(renderer->pdf(PaperSize::a4, "Links Document")));

    PopplerDocument* pdf = openPdf(file);
    ASSERT_NE(pdf, nullptr);
    // The title given to pdf() must arrive in the PDF's own properties. Poppler hands over a copy,
    // which is freed after the comparison.
    gchar* title = poppler_document_get_title(pdf);
    EXPECT_STREQ(title, "Links Document");
    g_free(title);

    // A multiset, so that a link printed twice would show up as a difference.
    std::multiset<std::string> addresses;
    std::vector<int> jumps;
    // Stays -1 while the heading has not been found, which the check after the loop also catches.
    int endPage = -1;
    for (int index = 0; index < poppler_document_get_n_pages(pdf); ++index) {
        PopplerPage* page = poppler_document_get_page(pdf, index);
        gchar* text = poppler_page_get_text(page);
        // The search minds case: "jump to the end" on the first page does not match, only the
        // heading "The End" does.
        if (text && std::string_view(text).find("The End") != std::string_view::npos)
            endPage = index;
        g_free(text);
        GList* mapping = poppler_page_get_link_mapping(page);
        for (GList* item = mapping; item; item = item->next) {
            auto* link = static_cast<PopplerLinkMapping*>(item->data);
            if (link->action->type == POPPLER_ACTION_URI) {
                addresses.insert(link->action->uri.uri);
            } else if (link->action->type == POPPLER_ACTION_GOTO_DEST) {
                // Belongs to the link mapping and goes with it, so it is read before the mapping
                // is freed and is not freed itself.
                PopplerDest* destination = link->action->goto_dest.dest;
                ASSERT_EQ(destination->type, POPPLER_DEST_XYZ);
                // Poppler counts a destination's pages from 1, while the loop and endPage count
                // from 0.
                jumps.push_back(destination->page_num - 1);
                EXPECT_EQ(index, 0) << "the jump is where its text is";
            }
        }
        // Frees the list together with its links and actions; the addresses needed later were
        // copied into `addresses`.
        poppler_page_free_link_mapping(mapping);
        g_object_unref(page);
    }
    g_object_unref(pdf);
    EXPECT_GT(endPage, 0) << "the heading is on a later page";
    EXPECT_EQ(addresses, (std::multiset<std::string> { "https://example.com/page?a=1&b=2", "mailto:someone@example.com",
                             "https://example.com/last" }));
    // Exactly one jump, and it leads to the page the heading was found on.
    EXPECT_EQ(jumps, std::vector<int> { endPage });
}

// One link annotation of a printed PDF: where it is (PDF points, from the page's bottom) and
// where it leads, a web address or the page of a jump.
struct PrintedLink {
    // Counted from 0, as poppler_document_get_page() takes it.
    int page;
    PopplerRectangle area;
    // Empty for a jump.
    std::string uri;
    // Counted from 0 as well; -1 means the link is not a jump, so a test for jump >= 0 tells the
    // two kinds apart.
    int jump = -1;
};

// Collects the links of all pages in page order. Everything is copied out, so the result stays
// usable after the document is closed.
std::vector<PrintedLink> printedLinks(PopplerDocument* pdf)
{
    std::vector<PrintedLink> links;
    for (int index = 0; index < poppler_document_get_n_pages(pdf); ++index) {
        PopplerPage* page = poppler_document_get_page(pdf, index);
        GList* mapping = poppler_page_get_link_mapping(page);
        for (GList* item = mapping; item; item = item->next) {
            auto* link = static_cast<PopplerLinkMapping*>(item->data);
            // Starts with no address and with jump at -1. A link of any other kind is still listed
            // that way, so it would turn up as an unexpected empty target in a comparison.
            PrintedLink printed { index, link->area, {} };
            if (link->action->type == POPPLER_ACTION_URI)
                printed.uri = link->action->uri.uri;
            else if (link->action->type == POPPLER_ACTION_GOTO_DEST)
                printed.jump = link->action->goto_dest.dest->page_num - 1;
            links.push_back(printed);
        }
        poppler_page_free_link_mapping(mapping);
        g_object_unref(page);
    }
    return links;
}

// Where a text stands on a page, each occurrence, in PDF points from the page's bottom.
std::vector<PopplerRectangle> placesOf(PopplerDocument* pdf, int pageIndex, const char* text)
{
    PopplerPage* page = poppler_document_get_page(pdf, pageIndex);
    std::vector<PopplerRectangle> places;
    // Case counts in this search, but it also finds the text inside longer words. Tests therefore
    // pick words that occur a known number of times and check that number.
    GList* found = poppler_page_find_text_with_options(page, text, POPPLER_FIND_CASE_SENSITIVE);
    for (GList* item = found; item; item = item->next)
        places.push_back(*static_cast<PopplerRectangle*>(item->data));
    // The rectangles were copied above; the list and each rectangle in it belong to the caller and
    // are freed here.
    g_list_free_full(found, reinterpret_cast<GDestroyNotify>(poppler_rectangle_free));
    g_object_unref(page);
    return places;
}

// A printed page's text and where each of its characters stands, read once for many searches:
// each of poppler's own searches reads the whole page again.
class PrintedPage {
public:
    // Reads the text and one rectangle per character of it, in the same order. Nothing of
    // Poppler's is kept, so the object does not depend on the document afterwards.
    PrintedPage(PopplerDocument* pdf, int pageIndex)
    {
        PopplerPage* page = poppler_document_get_page(pdf, pageIndex);
        poppler_page_get_size(page, &m_width, &m_height);
        char* text = poppler_page_get_text(page);
        m_text = text ? text : "";
        g_free(text);
        PopplerRectangle* layout = nullptr;
        guint count = 0;
        // When Poppler gives no layout, m_layout stays empty and placesOf() finds nothing.
        if (poppler_page_get_text_layout(page, &layout, &count))
            m_layout.assign(layout, layout + count);
        g_free(layout);
        g_object_unref(page);
    }

    double width() const { return m_width; }

    // Where `word` is printed, measured from the page's bottom as poppler's search measures.
    std::vector<PopplerRectangle> placesOf(std::string_view word) const
    {
        std::vector<PopplerRectangle> places;
        // Searching on from at + 1 finds every occurrence, even ones that overlap.
        for (auto at = m_text.find(word); at != std::string::npos; at = m_text.find(word, at + 1)) {
            // The text is searched in bytes but the layout has one entry per character. In "é R1"
            // the word starts at byte 3, as é takes two bytes, yet at character 2, and that is its
            // index in m_layout.
            auto first = static_cast<std::size_t>(g_utf8_pointer_to_offset(m_text.c_str(), m_text.c_str() + at));
            auto count = static_cast<std::size_t>(g_utf8_strlen(word.data(), static_cast<gssize>(word.size())));
            // An empty word has no rectangle to start from, and a word running past the layout
            // would read beyond its end.
            if (count == 0 || first + count > m_layout.size())
                break;
            // Grows from the first character's rectangle to the smallest one holding them all. For
            // a word broken over two lines that is a box spanning both lines.
            PopplerRectangle place = m_layout[first];
            for (std::size_t index = first + 1; index < first + count; ++index) {
                place.x1 = std::min(place.x1, m_layout[index].x1);
                place.y1 = std::min(place.y1, m_layout[index].y1);
                place.x2 = std::max(place.x2, m_layout[index].x2);
                place.y2 = std::max(place.y2, m_layout[index].y2);
            }
            // The layout is measured from the top, so the two y values are turned over and change
            // places: on a page 800 high, 100 to 112 from the top becomes 688 to 700 from the
            // bottom.
            places.push_back({ place.x1, m_height - place.y2, place.x2, m_height - place.y1 });
        }
        return places;
    }

private:
    double m_width = 0;
    double m_height = 0;
    std::string m_text;
    std::vector<PopplerRectangle> m_layout;
};

// Places of the embedded pictures on a page, turned so that they can be compared with link areas
// directly.
std::vector<PopplerRectangle> picturesOn(PopplerDocument* pdf, int pageIndex)
{
    PopplerPage* page = poppler_document_get_page(pdf, pageIndex);
    std::vector<PopplerRectangle> pictures;
    double height = 0;
    poppler_page_get_size(page, nullptr, &height);
    GList* mapping = poppler_page_get_image_mapping(page);
    for (GList* item = mapping; item; item = item->next) {
        // Image areas are measured from the top; the links' and the found texts' from the bottom.
        PopplerRectangle area = static_cast<PopplerImageMapping*>(item->data)->area;
        // Upper and lower edge change places when measured from the other side; taking y2 for the
        // new y1 keeps y1 the smaller one.
        pictures.push_back({ area.x1, height - area.y2, area.x2, height - area.y1 });
    }
    poppler_page_free_image_mapping(mapping);
    g_object_unref(page);
    return pictures;
}

// Whether `outer` holds `inner`, where each side may fall short by `slack` points: with 1.5, an
// outer left edge at 101 still covers words starting at 100. Asked in both directions, it tells
// whether two areas are nearly the same.
bool covers(const PopplerRectangle& outer, const PopplerRectangle& inner, double slack)
{
    return outer.x1 <= inner.x1 + slack && outer.x2 >= inner.x2 - slack && outer.y1 <= inner.y1 + slack && outer.y2 >= inner.y2 - slack;
}

// Strict comparisons: areas that merely touch along an edge do not overlap.
bool overlaps(const PopplerRectangle& one, const PopplerRectangle& other)
{
    return one.x1 < other.x2 && other.x1 < one.x2 && one.y1 < other.y2 && other.y1 < one.y2;
}

// A link's clickable area must match what is printed for it. The document holds the cases that
// differ: a word that also stands unlinked on the line, a linked bitmap, a linked vector drawing,
// a link broken over two lines and a jump within the page.
TEST_F(ExportRendering, PdfLinksLieOverTheLinksThemselves)
{
    // Four and a half times as wide as high, a shape checked again further down.
    std::ofstream(docs / "badge.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='90' height='20'>"
                                         "<rect width='90' height='20' fill='#4c1'/></svg>";
    // Moves the start of the next link towards the end of its line, so that the link has to wrap.
    std::string filler;
    for (int i = 0; i < 14; ++i)
        filler += "filler" + std::to_string(i) + " ";
    std::string markdown = "# Top\n\nPlain words: here is a place. Then a link: [here](https://example.com/one)\n\n"
                           "Badges: [![CI](pic.png)](https://example.com/ci) and [![Vector](badge.svg)](https://example.com/vector)\n\n"
        + filler + "[wrapping words that run over the end of the line](https://example.com/wrapped) done.\n\n"
                   "Back [to the Top](#top) again.\n";
    auto renderer = makeRenderer();
    run(renderer->load(document(markdown), 30s));
    auto file = write("placed.pdf", run(renderer->pdf(PaperSize::a4)));
    PopplerDocument* pdf = openPdf(file);
    ASSERT_NE(pdf, nullptr);
    // Everything below looks at page 0 only, so the document has to fit on it.
    ASSERT_EQ(poppler_document_get_n_pages(pdf), 1);

    auto links = printedLinks(pdf);
    std::multiset<std::string> targets;
    for (const auto& link : links)
        targets.insert(link.jump >= 0 ? "page " + std::to_string(link.jump) : link.uri);
    // The wrapped link has a rectangle on each of its lines.
    EXPECT_EQ(targets, (std::multiset<std::string> { "https://example.com/one", "https://example.com/ci", "https://example.com/vector",
                           "https://example.com/wrapped", "https://example.com/wrapped", "page 0" }));
    // The areas of all links to one target. "jump" stands for any link within the document, since
    // those have no address.
    auto linked = [&](const std::string& target) {
        std::vector<PopplerRectangle> areas;
        for (const auto& link : links)
            if (link.uri == target || (target == "jump" && link.jump >= 0))
                areas.push_back(link.area);
        return areas;
    };

    // The same word is on the line twice, first plain and then as a link. The two are told apart
    // by their x, not by the order in which Poppler finds them.
    auto heres = placesOf(pdf, 0, "here");
    ASSERT_EQ(heres.size(), 2u);
    const auto& plain = heres[0].x1 < heres[1].x1 ? heres[0] : heres[1];
    const auto& own = heres[0].x1 < heres[1].x1 ? heres[1] : heres[0];
    for (const auto& area : linked("https://example.com/one")) {
        EXPECT_TRUE(covers(area, own, 1.5)) << "the link lies over its own words, at x " << area.x1 << ", not " << own.x1;
        EXPECT_FALSE(overlaps(area, plain)) << "not over the same words before it";
    }

    auto pictures = picturesOn(pdf, 0);
    // The bitmap is recognised by its shape, 64 to 48 or about 1.33, whatever size it was printed
    // at.
    auto png = std::find_if(pictures.begin(), pictures.end(),
        [](const PopplerRectangle& area) { return std::abs((area.x2 - area.x1) / (area.y2 - area.y1) - 64.0 / 48.0) < 0.05; });
    ASSERT_NE(png, pictures.end());
    // Covering in both directions means that the area is neither smaller nor larger than the
    // picture, within 1.5 points.
    for (const auto& area : linked("https://example.com/ci"))
        EXPECT_TRUE(covers(area, *png, 1.5) && covers(*png, area, 1.5))
            << "the badge's link is the picture's area: " << area.x1 << "," << area.y1 << " " << area.x2 << "," << area.y2;
    // The drawn badge stands after the words "and" on the badges' line.
    auto ands = placesOf(pdf, 0, "and");
    ASSERT_EQ(ands.size(), 1u);
    // Checked by position instead: to the right of the word before it, on the same line because
    // the heights overlap, and with the drawing's own proportions of 90 to 20.
    for (const auto& area : linked("https://example.com/vector")) {
        EXPECT_GT(area.x1, ands[0].x2 - 0.5);
        EXPECT_LT(area.y1, ands[0].y2);
        EXPECT_GT(area.y2, ands[0].y1);
        EXPECT_NEAR((area.x2 - area.x1) / (area.y2 - area.y1), 90.0 / 20.0, 0.3);
    }

    auto wrapped = linked("https://example.com/wrapped");
    ASSERT_EQ(wrapped.size(), 2u);
    // Two areas on the same line would have nearly the same y1, so a clear difference shows that
    // they lie on different lines.
    EXPECT_GT(std::abs(wrapped[0].y1 - wrapped[1].y1), 5) << "one rectangle per line";
    auto starts = placesOf(pdf, 0, "wrapping");
    auto ends = placesOf(pdf, 0, "line");
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    // Which of the two areas comes first is left open, so the link's first word may lie in either,
    // and its last word likewise.
    EXPECT_TRUE(covers(wrapped[0], starts[0], 1.5) || covers(wrapped[1], starts[0], 1.5));
    EXPECT_TRUE(covers(wrapped[0], ends[0], 1.5) || covers(wrapped[1], ends[0], 1.5));

    auto tops = placesOf(pdf, 0, "Top");
    ASSERT_EQ(tops.size(), 2u);
    // Measured from the bottom, the higher y1 is further up the page, which makes it the heading;
    // the other is the link at the document's end.
    const auto& heading = tops[0].y1 > tops[1].y1 ? tops[0] : tops[1];
    const auto& jumpWords = tops[0].y1 > tops[1].y1 ? tops[1] : tops[0];
    for (const auto& area : linked("jump")) {
        EXPECT_TRUE(covers(area, jumpWords, 1.5));
        EXPECT_FALSE(overlaps(area, heading)) << "the jump lies over its words, not over the heading it leads to";
    }
    g_object_unref(pdf);
}

// Numbers the blocks and reads the numbers back from the print, so that a lost, repeated or
// misplaced block breaks the count.
TEST_F(ExportRendering, ALongDocumentPrintsEveryBlockOnceInOrder)
{
    // Enough blocks that printing regroups them more than one level deep.
    constexpr int blocks = 2600;
    std::string markdown;
    for (int i = 0; i < blocks; ++i) {
        if (i % 10 == 0)
            markdown += "## Part " + std::to_string(i / 10) + "\n\n";
        markdown += "Block " + std::to_string(i) + " ends.\n\n";
    }
    auto renderer = makeRenderer();
    run(renderer->load(document(markdown), 120s));
    auto file = write("long.pdf", run(renderer->pdf(PaperSize::a4)));
    std::string text = pdfText(output.path(), file);
    std::regex block(R"(Block ([0-9]+) ends\.)");
    int expected = 0;
    // The number found must be the next one expected. Stopping at the first mismatch keeps one
    // lost block from being reported for all that follow it.
    for (auto match = std::sregex_iterator(text.begin(), text.end(), block); match != std::sregex_iterator(); ++match) {
        ASSERT_EQ(std::stoi((*match)[1]), expected) << "blocks out of order or missing";
        ++expected;
    }
    // The loop cannot notice blocks missing from the end; the final count does.
    EXPECT_EQ(expected, blocks);
}

// Prints seven documents of growing length, from 15 to 21 paragraphs, and requires text of a
// paragraph on every page of each, so that an extra empty page shows up.
TEST_F(ExportRendering, TextEndingAtAPagesFootLeavesNoBlankPageAfterIt)
{
    // Each document a paragraph longer: one of them ends just above the first page's foot.
    for (int paragraphs = 15; paragraphs <= 21; ++paragraphs) {
        // Names the length in a failure message, as only one of them may go wrong.
        SCOPED_TRACE(paragraphs);
        std::string markdown = "# Title\n\n";
        for (int i = 0; i < paragraphs; ++i)
            markdown += "Paragraph " + std::to_string(i) + " of some words.\n\n";
        auto renderer = makeRenderer();
        run(renderer->load(document(markdown), 30s));
        auto file = write("foot.pdf", run(renderer->pdf(PaperSize::a4)));
        PopplerDocument* pdf = openPdf(file);
        ASSERT_NE(pdf, nullptr);
        for (int index = 0; index < poppler_document_get_n_pages(pdf); ++index) {
            PopplerPage* page = poppler_document_get_page(pdf, index);
            gchar* text = poppler_page_get_text(page);
            EXPECT_TRUE(text && std::string_view(text).find("Paragraph") != std::string_view::npos) << "page " << index << " is blank";
            g_free(text);
            g_object_unref(page);
        }
        g_object_unref(pdf);
        renderer->close();
    }
}

// A table of `columns` columns, each cell marked by one word: "cell<row>x<column>". Each line
// starts with `indent`, so that the table can stand in a list item.
std::string tableOf(int rows, int columns, const std::string& cellText, const std::string& indent = "")
{
    // The first column is extra: it is headed "#" and holds the row's name. With 2 columns and "!"
    // as cell text, row 1 reads "| R1 | cell1x0! | cell1x1! |".
    std::string markdown = indent + "| #";
    for (int column = 0; column < columns; ++column)
        markdown += " | Column " + std::to_string(column) + " with a wide heading";
    markdown += " |\n" + indent + "|---";
    for (int column = 0; column < columns; ++column)
        markdown += "|---";
    markdown += "|\n";
    // Rows count from 1 and columns from 0; the helpers that look for the cells count in the same
    // way.
    for (int row = 1; row <= rows; ++row) {
        markdown += indent + "| R" + std::to_string(row);
        for (int column = 0; column < columns; ++column)
            markdown += " | cell" + std::to_string(row) + "x" + std::to_string(column) + cellText;
        markdown += " |\n";
    }
    return markdown;
}

// The `words` not printed whole inside the paper's printable width.
std::set<std::string> wordsNotPrintedWhole(const fs::path& file, std::set<std::string> missing)
{
    // `missing` starts as the full set and shrinks page by page. If the PDF cannot be opened the
    // full set is returned, so that the caller's check fails rather than passes.
    PopplerDocument* pdf = openPdf(file);
    if (!pdf)
        return missing;
    for (int index = 0; index < poppler_document_get_n_pages(pdf); ++index) {
        PrintedPage page(pdf, index);
        // A mark cut at the paper's edge is not found at all.
        for (auto word = missing.begin(); word != missing.end();) {
            auto places = page.placesOf(*word);
            // A word is struck off when a page has it and all its places there lie between the
            // margins, with half a point allowed for rounding. The test for emptiness is needed
            // because all_of is true for an empty list.
            bool inside = !places.empty() && std::all_of(places.begin(), places.end(), [&](const PopplerRectangle& place) {
                return place.x1 >= PaperSize::margin - 0.5 && place.x2 <= page.width() - PaperSize::margin + 0.5;
            });
            // erase() gives the next iterator, since the one erased is no longer valid; a word
            // that stays is simply stepped over.
            word = inside ? missing.erase(word) : std::next(word);
        }
    }
    g_object_unref(pdf);
    return missing;
}

// The cells of a `rows` by `columns` table not printed whole inside the paper's printable width.
std::set<std::string> cellsNotPrintedWhole(const fs::path& file, int rows, int columns)
{
    // Builds the same names that tableOf() writes into the cells.
    std::set<std::string> cells;
    for (int row = 1; row <= rows; ++row)
        for (int column = 0; column < columns; ++column)
            cells.insert("cell" + std::to_string(row) + "x" + std::to_string(column));
    return wordsNotPrintedWhole(file, std::move(cells));
}

// How wide a word is printed on the first page, in points; 0 when it is not there.
double printedWidth(const fs::path& file, const char* word)
{
    PopplerDocument* pdf = openPdf(file);
    if (!pdf)
        return 0;
    auto places = placesOf(pdf, 0, word);
    g_object_unref(pdf);
    // The width follows the size the page was printed at, so a print that was scaled down gives a
    // smaller number.
    return places.empty() ? 0 : places.front().x2 - places.front().x1;
}

// Tables too wide for the paper must still show all their cells between the margins, at the top
// level and inside a list item, where less width is left.
TEST_F(ExportRendering, AWideTablePrintsEveryCellWithinThePaper)
{
    constexpr int rows = 30;
    const std::string cell = " holds some text";
    struct Case {
        const char* name;
        int columns;
        std::string markdown;
    };
    // The last table is indented by two spaces, which makes it part of the list item instead of a
    // block after the list.
    const Case cases[] = {
        { "eight columns", 8, tableOf(rows, 8, cell) },
        { "fourteen columns", 14, tableOf(rows, 14, cell) },
        { "in a list item", 8, "- The list item.\n\n" + tableOf(rows, 8, cell, "  ") },
    };
    for (const Case& wide : cases) {
        SCOPED_TRACE(wide.name);
        auto renderer = makeRenderer();
        run(renderer->load(document("# Wide\n\nBefore the table.\n\n" + wide.markdown + "\nAfter the table.\n"), 30s));
        // Both papers are printed from the same load, so what was done to fit the first must not
        // spoil the second.
        for (const PaperSize& paper : { PaperSize::letter, PaperSize::a4 }) {
            SCOPED_TRACE(paper.name);
            auto file = write("wide.pdf", run(renderer->pdf(paper)));
            auto missing = cellsNotPrintedWhole(file, rows, wide.columns);
            EXPECT_TRUE(missing.empty()) << missing.size() << " cells are not printed whole, the first "
                                         << (missing.empty() ? std::string() : *missing.begin());
            std::string text = pdfText(output.path(), file);
            EXPECT_LT(text.find("Before the table."), text.find("After the table."));
        }
        renderer->close();
    }
}

// Code lines do not wrap by themselves on screen, so one long line shows whether the print breaks
// it instead of cutting it off at the margin.
TEST_F(ExportRendering, ALongCodeLinePrintsWholeWithinThePaper)
{
    std::set<std::string> words;
    std::string line;
    for (int number = 1; number <= 60; ++number) {
        // Room for the six characters of "tok060" and the closing zero; fixed digits keep one mark
        // from being part of another.
        char word[16];
        std::snprintf(word, sizeof word, "tok%03d", number);
        words.insert(word);
        line += std::string(number > 1 ? " " : "") + word;
    }
    // One word too long for any line as well, which can only be broken inside.
    words.insert("unbroken");
    // Only the word's beginning is searched for as a whole, because the run of x after it is bound
    // to be split over lines.
    line += " unbroken" + std::string(300, 'x');
    auto renderer = makeRenderer();
    run(renderer->load(document("# Code\n\n```\n" + line + "\n```\n\nAfter the code.\n"), 30s));
    for (const PaperSize& paper : { PaperSize::letter, PaperSize::a4 }) {
        SCOPED_TRACE(paper.name);
        auto file = write("code.pdf", run(renderer->pdf(paper)));
        auto missing = wordsNotPrintedWhole(file, words);
        EXPECT_TRUE(missing.empty()) << missing.size() << " words of the code line are not printed whole, the first "
                                     << (missing.empty() ? std::string() : *missing.begin());
        std::string text = pdfText(output.path(), file);
        // No other text of the document has an x, so counting the letter over the whole print
        // shows that none was lost where the run was broken.
        EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), 300) << "the long word's letters";
    }
    renderer->close();
}

// Whether a page has a line drawn across [left, right] points somewhere between `top` and `bottom`
// points from the page's top: a pixel row at 4 pixels a point, nearly all of it darker than the paper.
bool lineAcross(PopplerPage* page, double left, double right, double top, double bottom)
{
    constexpr double scale = 4;
    double width = 0;
    double height = 0;
    poppler_page_get_size(page, &width, &height);
    // Four pixels a point keep a thin line at least partly visible as a row of its own.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width * scale), static_cast<int>(height * scale));
    cairo_t* cr = cairo_create(surface);
    // A new surface is all zeros, which is black in this format; without white paper under it
    // every row would count as a line.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    poppler_page_render_for_printing(page, cr);
    cairo_destroy(cr);
    // Cairo may still hold back drawing, so it is flushed before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    bool found = false;
    // Goes down the strip row by row and stops at the first line found.
    for (int y = static_cast<int>(top * scale); y < static_cast<int>(bottom * scale) && !found; ++y) {
        int dark = 0;
        int from = static_cast<int>(left * scale);
        int to = static_cast<int>(right * scale);
        for (int x = from; x < to; ++x) {
            // `stride` counts bytes, so the row is found on the byte pointer first and only then
            // is the pointer read as 32-bit pixels.
            const auto* pixel = reinterpret_cast<const std::uint32_t*>(pixels + y * stride) + x;
            // The lowest byte of an RGB24 pixel is blue. Below 0xf0 it is visibly darker than
            // white, which also takes in light grey lines.
            if ((*pixel & 0xff) < 0xf0)
                ++dark;
        }
        // Nine tenths of the strip has to be dark: over 100 points, 360 of 400 pixels. A row
        // through text has too many gaps for that, while small breaks in a line are let through.
        found = dark >= (to - from) * 9 / 10;
    }
    cairo_surface_destroy(surface);
    return found;
}

// A row must not be divided between two pages, and the row that opens a later page must have its
// line drawn above it. Each cell has a mark at its start and the word "text" at its end, so a
// divided cell shows as a difference between the two counts.
TEST_F(ExportRendering, ATableRowIsPrintedWholeOnOnePageWithALineAboveIt)
{
    constexpr int rows = 30;
    constexpr int columns = 8;
    auto renderer = makeRenderer();
    run(renderer->load(document("# Rows\n\nBefore the table.\n\n" + tableOf(rows, columns, " holds some text") + "\nAfter.\n"), 30s));
    for (const PaperSize& paper : { PaperSize::letter, PaperSize::a4 }) {
        SCOPED_TRACE(paper.name);
        auto file = write("rows.pdf", run(renderer->pdf(paper)));
        PopplerDocument* pdf = openPdf(file);
        ASSERT_NE(pdf, nullptr);
        int pages = poppler_document_get_n_pages(pdf);
        // Rows must really run over several pages, or there would be no page ends to check.
        ASSERT_GT(pages, 2);
        // One more than the rows, since rows count from 1; entry 0 stays empty.
        std::vector<std::set<int>> rowPages(rows + 1);
        // A row's name is not broken over two lines in a column measured too narrow for it.
        std::set<int> named;
        for (int index = 0; index < pages; ++index) {
            PrintedPage printed(pdf, index);
            for (int row = 1; row <= rows; ++row)
                if (!printed.placesOf("R" + std::to_string(row)).empty())
                    named.insert(row);
            // A row's last words are on the page of its first: each cell's "text" where its mark is.
            std::size_t marks = 0;
            std::optional<PopplerRectangle> first;
            std::optional<PopplerRectangle> last;
            for (int row = 1; row <= rows; ++row)
                for (int column = 0; column < columns; ++column) {
                    auto places = printed.placesOf("cell" + std::to_string(row) + "x" + std::to_string(column));
                    if (places.empty())
                        continue;
                    // Counts the cells that begin on this page, to be compared with those that end
                    // on it.
                    ++marks;
                    rowPages[row].insert(index);
                    // Rows are visited from the top, so the first hit in column 0 is the page's
                    // uppermost row. `last` is overwritten by each row, which is fine as only its
                    // right edge is used.
                    if (column == 0 && !first)
                        first = places.front();
                    if (column == columns - 1)
                        last = places.front();
                }
            EXPECT_EQ(printed.placesOf("text").size(), marks) << "a cell is split at the foot of page " << index + 1;
            // On the first page the table starts below other text and its own header, so the check
            // is for later pages. A page without both outer cells has no span to look along.
            if (index == 0 || !first || !last)
                continue;
            PopplerPage* page = poppler_document_get_page(pdf, index);
            double height = 0;
            poppler_page_get_size(page, nullptr, &height);
            // Found texts are measured from the page's bottom; the first row's mark is its top line.
            EXPECT_TRUE(lineAcross(page, first->x1, last->x2, PaperSize::margin - 1, height - first->y2))
                << "the top row of page " << index + 1 << " has no line above it";
            g_object_unref(page);
        }
        for (int row = 1; row <= rows; ++row) {
            // One page exactly: none would mean that the row is lost, two that it was divided.
            EXPECT_EQ(rowPages[row].size(), 1u) << "row " << row << " is printed on " << rowPages[row].size() << " pages";
            EXPECT_TRUE(named.contains(row)) << "R" << row << " is not printed whole";
        }
        g_object_unref(pdf);
    }
    renderer->close();
}

// Fitting a wide table must not touch documents that need no fitting: a word outside the table has
// to be printed as wide with a small table as with none.
TEST_F(ExportRendering, ATableThatFitsLeavesThePrintAtItsSize)
{
    // Prints to the same file name each time, so the first print has to be measured before the
    // second is made.
    auto printed = [&](const std::string& markdown) {
        auto renderer = makeRenderer();
        run(renderer->load(document("# Narrow\n\nBefore the table.\n\n" + markdown), 30s));
        auto file = write("narrow.pdf", run(renderer->pdf(PaperSize::a4)));
        renderer->close();
        return file;
    };
    double plain = printedWidth(printed("No table at all.\n"), "Before");
    ASSERT_GT(plain, 0);
    auto file = printed(tableOf(3, 3, ""));
    EXPECT_TRUE(cellsNotPrintedWhole(file, 3, 3).empty());
    EXPECT_NEAR(printedWidth(file, "Before"), plain, 0.01);
}

// The exported page must stand alone: pictures are carried inside it as data, the title is
// escaped, and neither the script element nor the event handler of the markdown gets through.
TEST_F(ExportRendering, HtmlInlinesImagesAndStylesAndCarriesNoScript)
{
    auto renderer = makeRenderer();
    // The missing picture is there on purpose: the export must still succeed and must not keep the
    // reader's own asset address for it.
    run(renderer->load(document("# A & B\n\n![pic](pic.png) ![gone](missing.png)\n\n<img src=x onerror=alert(1)>\n"
                                "<script>alert(2)</script>\n"), 30s));
    std::string page = run(renderer->html("A & \"B\""));
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(page.find("<title>A &amp; &quot;B&quot;</title>"), std::string::npos);
    EXPECT_NE(page.find("data:image/png;base64," + base64(picture())), std::string::npos);
    EXPECT_EQ(page.find("ostrelmd-asset:"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("onerror"), std::string::npos);
    // Ends exactly with the closing tags, so nothing was cut off or added after them.
    EXPECT_TRUE(page.ends_with("</main>\n</body>\n</html>"));
}

// The two diagrams differ in direction and length, so that their pictures cannot be equal by
// chance and a picture cut out at the wrong place is noticed.
TEST_F(ExportRendering, DiagramsAreCapturedAsPicturesInPageOrder)
{
    auto renderer = makeRenderer();
    run(renderer->load(document("# D\n\n```mermaid\ngraph TD; A-->B;\n```\n\ntext\n\n```mermaid\ngraph LR; C-->D; D-->E;\n```\n"), 30s));
    auto images = run(renderer->diagramImages());
    ASSERT_EQ(images.size(), 2u);
    for (auto& image : images) {
        // Each entry is optional, so it is checked before it is read.
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(image->png.starts_with("\x89PNG"));
        EXPECT_GT(image->pixelWidth, 0);
        EXPECT_GT(image->width, 0);
        EXPECT_GT(image->height, 0);
    }
    // Both lie in one view, pictured once: each is cut out at its own place.
    EXPECT_NE(images[0]->png, images[1]->png);
    EXPECT_NE(images[0]->width, images[1]->width);
}

// Printing changes how the page is laid out. Pictures and HTML are therefore asked for after a
// print from the same load, and the diagram must still have a size.
TEST_F(ExportRendering, DiagramsAreStillCapturedAfterPrinting)
{
    auto renderer = makeRenderer();
    run(renderer->load(document("# D\n\n```mermaid\ngraph TD; A-->B;\n```\n\ntext\n"), 30s));
    EXPECT_FALSE(run(renderer->pdf(PaperSize::a4)).empty());
    auto images = run(renderer->diagramImages());
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(images[0].has_value());
    EXPECT_GT(images[0]->width, 0);
    EXPECT_GT(images[0]->height, 0);
    EXPECT_NE(run(renderer->html("D")).find("text"), std::string::npos);
}

// A diagram's labels print inside its boxes wherever the diagram falls on its page: at some places
// the print moved them out of the boxes, and only the tops of a few letters were left.
TEST_F(ExportRendering, DiagramLabelsPrintWhereverTheDiagramFallsOnItsPage)
{
    // One renderer loads all 25 documents, each load replacing the one before.
    auto renderer = makeRenderer();
    // Each line of code moves the diagram down by one line.
    for (int lines = 24; lines <= 48; ++lines) {
        std::string markdown = "# Labels\n\n```\n";
        for (int line = 0; line < lines; ++line)
            markdown += "code line " + std::to_string(line) + "\n";
        markdown += "```\n\nText.\n\n```mermaid\ngraph TD\n  A[Start label] --> B[Middle label]\n  B --> C[End label]\n```\n\nAfter.\n";
        run(renderer->load(document(markdown), 30s));
        auto file = write("labels.pdf", run(renderer->pdf(PaperSize::a4)));
        std::string text = pdfText(output.path(), file);
        for (const char* label : { "Start label", "Middle label", "End label" })
            EXPECT_NE(text.find(label), std::string::npos) << label << " after " << lines << " lines of code";
    }
}

// `count` small diagrams, each after a paragraph.
std::string manyDiagrams(int count)
{
    // The number is also part of the node names, "A0-->B0" and then "A1-->B1", so that each
    // diagram has a source of its own.
    std::string markdown = "# Many\n\n";
    for (int index = 0; index < count; ++index) {
        std::string n = std::to_string(index);
        markdown += "Step " + n + ".\n\n```mermaid\ngraph TD; A" + n + "-->B" + n + ";\n```\n\n";
    }
    return markdown;
}

// Watches the page from inside while 24 diagrams are drawn: they have to arrive in one change of
// the page, and the progress told on the way must never fall.
TEST_F(ExportRendering, DiagramsGoIntoThePageTogetherAndProgressIsTold)
{
    constexpr int count = 24;
    auto renderer = makeRenderer();
    std::vector<ExportProgress> told;
    // Set before load(), since progress is told while load() runs.
    renderer->setProgressHandler([&](ExportProgress now) { told.push_back(now); });
    // The observer below has to be in the page before the document is, so the page must be ready
    // for scripts first.
    ASSERT_TRUE(waitFor([&] { return renderer->reader().isReady(); }));
    // Every change to the page's diagrams is counted as the page makes it: each batch of drawn
    // diagrams put into the page is one turn of the observer.
    run(renderer->reader().runInPage(R"(
        window.diagramTurns = 0;
        window.diagramsAdded = 0;
        new MutationObserver(function (records) {
          var added = records.filter(function (record) {
            return record.target.matches && record.target.matches("pre.mermaid")
              && Array.prototype.some.call(record.addedNodes, function (node) { return node.localName === "svg"; });
          }).length;
          if (added > 0) { window.diagramTurns += 1; window.diagramsAdded += added; }
        }).observe(document.getElementById("content"), { childList: true, subtree: true });
    )"));
    run(renderer->load(document(manyDiagrams(count)), 120s));
    // Reads the observer's counts and the state of the page in one step: the diagrams now in the
    // document, and elements left over in the frame they are drawn in.
    auto counted = run(renderer->reader().runInPage(
        "return { turns: window.diagramTurns, added: window.diagramsAdded,"
        " drawn: document.querySelectorAll('#content pre.mermaid svg').length,"
        " scratch: document.querySelector('iframe.diagram-drawing').contentDocument.querySelectorAll('[id^=dmermaid-]').length }"));
    // Each diagram drawn once, all put in at once: the page is not laid out again per diagram.
    EXPECT_EQ(counted["drawn"].get<int>(), count);
    EXPECT_EQ(counted["added"].get<int>(), count);
    EXPECT_EQ(counted["turns"].get<int>(), 1);
    // Nothing may stay behind in the drawing frame once a diagram has been moved to the page.
    EXPECT_EQ(counted["scratch"].get<int>(), 0);
    // Drawing in a frame must not have set off a navigation that the reader had to stop.
    EXPECT_EQ(renderer->reader().cancelledNavigations(), std::vector<std::string>());
    // The count rises to the whole.
    for (size_t i = 1; i < told.size(); ++i) {
        EXPECT_GE(told[i].drawn, told[i - 1].drawn);
    }
    // How often progress is told is left open, even to not at all; if it is told, the last report
    // has to be the full count.
    if (!told.empty()) {
        EXPECT_EQ(told.back(), (ExportProgress { count, count }));
    }
    // Pictured over many views of the page, every one of them.
    auto images = run(renderer->diagramImages());
    ASSERT_EQ(images.size(), static_cast<size_t>(count));
    for (auto& image : images) {
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(image->png.starts_with("\x89PNG"));
        EXPECT_GT(image->height, 0);
    }
}

// Puts a broken diagram between two good ones, so that both the one before it and the one after it
// show whether the error stayed where it belongs.
TEST_F(ExportRendering, ADiagramThatDoesNotParseShowsTheLibrarysErrorAndTheRestAreDrawn)
{
    auto renderer = makeRenderer();
    run(renderer->load(document("```mermaid\ngraph TD; A-->B;\n```\n\n```mermaid\nnot a diagram {{{\n```\n\n"
                                "```mermaid\n  graph LR;\n    C-->D;\n```\n"), 30s));
    auto page = run(renderer->reader().runInPage(
        "return Array.prototype.map.call(document.querySelectorAll('#content pre.mermaid'), function (pre) {"
        " return { drawn: !!pre.querySelector('svg'), error: /Syntax error/.test(pre.textContent) }; })"));
    ASSERT_EQ(page.size(), 3u);
    EXPECT_TRUE(page[0]["drawn"].get<bool>());
    EXPECT_FALSE(page[0]["error"].get<bool>());
    // The error itself is shown as an SVG, so the broken diagram counts as drawn too, and only its
    // text tells it apart.
    EXPECT_TRUE(page[1]["drawn"].get<bool>());
    EXPECT_TRUE(page[1]["error"].get<bool>());
    // An indented diagram's common indent is not part of its text.
    EXPECT_TRUE(page[2]["drawn"].get<bool>());
    EXPECT_FALSE(page[2]["error"].get<bool>());
}

// Opens a reader in a window, lets it draw three diagrams, then exports a document with the same
// three and one more. The export should take over the three and draw just the fourth.
TEST_F(ExportRendering, DiagramsAnOpenReaderHasDrawnAreTakenNotDrawnAgain)
{
    std::string markdown = manyDiagrams(3) + "```mermaid\ngraph LR; Only-->Here;\n```\n";
    ReaderWebView reader;
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), reader.widget());
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(waitFor([&] { return reader.controller().isReady(); }));
    // Remembered so that the wait below cannot be satisfied by something rendered earlier.
    int before = reader.controller().lastRenderedSequence();
    run(reader.controller().present({ manyDiagrams(3), "doc", docs / "doc.md" }));
    // Waits for both steps: a newer document is rendered, and its own diagrams have settled.
    // Comparing the sequences keeps an older document's settled state from counting.
    ASSERT_TRUE(waitFor([&] {
        auto& settled = reader.controller().lastDiagramsSettled();
        return reader.controller().lastRenderedSequence() > before && settled
            && settled->sequence == reader.controller().lastRenderedSequence();
    }));

    auto renderer = makeRenderer();
    run(renderer->load(document(markdown), 60s));
    auto page = run(renderer->reader().runInPage(
        "var ids = Array.prototype.map.call(document.querySelectorAll('#content pre.mermaid > svg'), function (svg) { return svg.id; });"
        "return { progress: OstrelReader.diagramProgress(), ids: ids, unique: new Set(ids).size }"));
    // Three taken from the reader, under ids of the export's own; the one the reader lacks drawn.
    EXPECT_EQ(page["progress"]["reused"].get<int>(), 3);
    EXPECT_EQ(page["progress"]["drawn"].get<int>(), 4);
    EXPECT_EQ(page["ids"].size(), 4u);
    // Repeated ids in one page would mix up the styles and markers of the drawings, as they are
    // referred to by id.
    EXPECT_EQ(page["unique"].get<int>(), 4);
    std::string html = run(renderer->html("doc"));
    EXPECT_NE(html.find("Only"), std::string::npos);
    // The reader stays open until the export is done, because its drawings are what the export
    // takes over.
    gtk_window_destroy(GTK_WINDOW(window));
}

// Stops a load after the first diagrams are drawn. The number of diagrams is large so that the
// load is still under way when the stop is asked for.
TEST_F(ExportRendering, CancellingWhileDiagramsAreDrawnEndsTheLoadAndThePage)
{
    constexpr int count = 400;
    auto renderer = makeRenderer();
    std::optional<ExportProgress> first;
    // Keeps only the first report with something drawn, the sign that drawing has begun.
    renderer->setProgressHandler([&](ExportProgress now) {
        if (!first && now.drawn > 0)
            first = now;
    });
    std::optional<Outcome<void>> outcome;
    // Starts the load without waiting for it and returns the handle to stop it; the result arrives
    // in `outcome` as the main loop turns.
    auto stop = startDetached(renderer->load(document(manyDiagrams(count)), 120s),
        [&](Outcome<void> result) { outcome.emplace(std::move(result)); });
    // Also ends when the load finishes or fails early, so the next check can report that at once
    // instead of after the full wait.
    ASSERT_TRUE(waitFor([&] { return first.has_value() || outcome.has_value(); }));
    ASSERT_FALSE(outcome.has_value()) << "every diagram was drawn before the first count";
    stop.request_stop();
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_THROW(std::move(*outcome).value(), Cancelled);
    // The page still answers after the stop, and its count short of the whole shows that drawing
    // ended there.
    auto drawn = run(renderer->reader().runInPage("return OstrelReader.diagramProgress().drawn"));
    EXPECT_LT(drawn.get<int>(), count);
    // Closing ends the page's process: nothing of the export goes on drawing.
    renderer->close();
    // settle() and not run(), as the failure is the expected result: a closed page must not
    // answer.
    auto after = settle(renderer->reader().runInPage("return 1"));
    EXPECT_ANY_THROW(std::move(after).value());
}

// Goes through the sources an image can have: a file in the document folder, a path leading out of
// it, plain HTTP, HTTPS with a picture, HTTPS with something else, and HTTPS while remote images
// are off.
TEST_F(ExportRendering, ImagesByTheirSourceAsWritten)
{
    testing::TestHttpsServer server;
    server.route("/pic.png", { 200, { { "Content-Type", "image/png" } }, picture() });
    server.route("/page", { 200, { { "Content-Type", "text/html" } }, "<p>" });
    ExportRenderer::Options options;
    HttpClientOptions clientOptions;
    // The test server's certificate is not known to the system, so the client is given the
    // authority to check it against.
    clientOptions.caFile = server.caFile();
    options.httpClient = std::make_shared<HttpClient>(clientOptions);
    auto renderer = makeRenderer(/*remoteImages=*/true, options);
    run(renderer->load(document("# Images\n"), 30s));

    auto local = run(renderer->imageData("pic.png"));
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->type, "image/png");
    EXPECT_EQ(local->data, picture());
    EXPECT_FALSE(run(renderer->imageData("../outside.png")).has_value());
    // Refused although remote images are on: the address is plain HTTP.
    EXPECT_FALSE(run(renderer->imageData("http://127.0.0.1/pic.png")).has_value());
    auto remote = run(renderer->imageData(server.url("/pic.png")));
    ASSERT_TRUE(remote.has_value());
    EXPECT_EQ(remote->type, "image/png");
    // The request succeeds, but what comes back is declared as HTML and so is not taken as an
    // image.
    EXPECT_FALSE(run(renderer->imageData(server.url("/page"))).has_value());

    // The same client and server as before, so the setting for remote images is all that can make
    // the difference.
    auto blocked = makeRenderer(/*remoteImages=*/false, options);
    run(blocked->load(document("# Blocked\n"), 30s));
    EXPECT_FALSE(run(blocked->imageData(server.url("/pic.png"))).has_value());
}

// With no time allowed at all, load() must end with the failure's own timeout code instead of
// hanging or ending as loaded.
TEST_F(ExportRendering, APageThatNeverRendersTimesOutAtTheDeadline)
{
    auto renderer = makeRenderer();
    auto outcome = settle(renderer->load(document("# Slow\n"), 0s));
    try {
        outcome.value();
        // Reached only if value() did not throw, that is, if the load succeeded.
        ADD_FAILURE() << "loaded";
    } catch (const ExportRenderer::Failure& failure) {
        EXPECT_EQ(failure.code(), ExportRenderer::Failure::Code::timedOut);
    }
}

// A print goes through a temporary file; after two prints the folder used for it must be empty
// again.
TEST_F(ExportRendering, PrintingLeavesNoFileBehind)
{
    // A folder of its own, so that other programs printing at the same time do not count.
    testing::TemporaryFolder runtime;
    // Set before the renderer is made, and put back when the test ends. It is declared after the
    // folder, so it goes out of scope first, while the folder still exists.
    testing::ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", runtime.path());
    auto renderer = makeRenderer();
    run(renderer->load(document("# Twice\n"), 30s));
    EXPECT_FALSE(run(renderer->pdf(PaperSize::a4)).empty());
    EXPECT_FALSE(run(renderer->pdf(PaperSize::a4)).empty());
    // Makes sure the export really uses this folder; otherwise finding it empty would prove
    // nothing.
    EXPECT_EQ(ExportRenderer::temporaryFolder(), runtime.path());
    EXPECT_TRUE(fs::is_empty(runtime.path()));
}

}
}
