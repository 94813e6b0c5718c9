/*
 * Adds clickable links and a title to a PDF that is already printed, by finding where each link's
 * text and pictures landed on its pages. Poppler reads the bytes first and gives the characters
 * and pictures with their places. The listed items are then looked for among these in order, and
 * QPDF opens the same bytes again to write one annotation per box found. Boxes are measured from
 * the page's top left until they are written, when they are turned to PDF's bottom left origin.
 * When Poppler cannot open the PDF or QPDF throws, the caller gets its bytes back as they were.
 */
#include "PdfLinks.h"

#include "PopplerLibrary.h"

#include <PlatformKit/Logger.h>

#include <glib.h>
#include <poppler.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

namespace ostrel {

namespace {

struct Box {
    double left, top, right, bottom; // points, from the page's top left
};

// One printed character that is not white space, where it stands.
struct Glyph {
    gunichar character;
    // Counted from 0, as Poppler's page index is; annotated() uses it to pick the page in QPDF's
    // list.
    int page;
    Box box;
};

// One printed picture: its page and where it stands.
struct Picture {
    int page;
    Box box;
};

struct PrintedText {
    std::vector<Glyph> glyphs;
    std::vector<Picture> pictures;
    std::vector<double> pageHeights;
};

// Compatibility forms (ligatures, wide letters) compare as their plain letters.
void appendCharacters(std::vector<gunichar>& characters, gunichar character)
{
    // Soft hyphens go the way of white space, so a word broken at a line end compares equal to the
    // unbroken one. The caller may therefore get no character at all for the one it passed.
    if (g_unichar_isspace(character) || character == 0x00AD)
        return;
    char utf8[8] = {};
    int length = g_unichar_to_utf8(character, utf8);
    std::unique_ptr<gchar, decltype(&g_free)> normal(g_utf8_normalize(utf8, length, G_NORMALIZE_NFKC), g_free);
    if (!normal) {
        characters.push_back(character);
        return;
    }
    for (const char* at = normal.get(); *at; at = g_utf8_next_char(at)) {
        gunichar plain = g_utf8_get_char(at);
        // Normalising can bring in white space of its own: U+00A8 becomes a space and a combining
        // mark, and only the mark is kept.
        if (!g_unichar_isspace(plain))
            characters.push_back(plain);
    }
}

// Puts an item's text through the same reduction as the printed glyphs, one character at a time,
// so that find() can compare the two directly. Any change to the rules must reach both sides.
// Bytes that are not UTF-8 become U+FFFD instead of ending the loop early.
std::vector<gunichar> comparable(std::string_view text)
{
    std::vector<gunichar> characters;
    std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), g_free);
    for (const char* at = valid.get(); *at; at = g_utf8_next_char(at))
        appendCharacters(characters, g_utf8_get_char(at));
    return characters;
}

// Collects the glyphs in Poppler's text order, page after page, into one run, so that a text going
// over a page end can still be found whole. Yields none when Poppler is not usable or cannot open
// the bytes; a page without text still adds its height and pictures.
std::optional<PrintedText> printedText(std::string_view pdf)
{
    if (!PopplerLibrary::usable())
        return std::nullopt;
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(g_bytes_new(pdf.data(), pdf.size()), g_bytes_unref);
    GError* error = nullptr;
    PopplerDocument* document = poppler_document_new_from_bytes(bytes.get(), nullptr, &error);
    if (!document) {
        Logger(LogCategory::app).error("The printed PDF could not be read for its links: %{public}s", error ? error->message : "unknown error");
        g_clear_error(&error);
        return std::nullopt;
    }
    PrintedText printed;
    int pages = poppler_document_get_n_pages(document);
    for (int index = 0; index < pages; ++index) {
        PopplerPage* page = poppler_document_get_page(document, index);
        if (!page)
            continue;
        double width = 0, height = 0;
        poppler_page_get_size(page, &width, &height);
        printed.pageHeights.push_back(height);
        std::unique_ptr<char, decltype(&g_free)> text(poppler_page_get_text(page), g_free);
        PopplerRectangle* boxes = nullptr;
        guint count = 0;
        if (text && poppler_page_get_text_layout(page, &boxes, &count)) {
            guint offset = 0;
            // The layout has one rectangle per character, not per byte, so the offset moves with
            // each UTF-8 character, white space included, even when nothing is kept for it.
            for (const char* at = text.get(); *at && offset < count; at = g_utf8_next_char(at), ++offset) {
                std::vector<gunichar> characters;
                appendCharacters(characters, g_utf8_get_char(at));
                const PopplerRectangle& box = boxes[offset];
                // A character that normalises to several gives each of them the same box: a
                // printed "fi" ligature becomes two glyphs, f and i, standing at one place.
                for (gunichar character : characters)
                    printed.glyphs.push_back({ character, index, { box.x1, box.y1, box.x2, box.y2 } });
            }
        }
        g_free(boxes);
        // The mapping lists a page's pictures last drawn first; their ids count in drawing order.
        GList* mapping = poppler_page_get_image_mapping(page);
        std::vector<std::pair<int, Box>> drawn;
        for (GList* item = mapping; item; item = item->next) {
            auto* image = static_cast<PopplerImageMapping*>(item->data);
            drawn.push_back({ image->image_id, { image->area.x1, image->area.y1, image->area.x2, image->area.y2 } });
        }
        poppler_page_free_image_mapping(mapping);
        std::sort(drawn.begin(), drawn.end(), [](const auto& one, const auto& other) { return one.first < other.first; });
        // Added page by page in drawing order, which matchPictures() relies on as it only moves
        // forward.
        for (const auto& [id, box] : drawn)
            printed.pictures.push_back({ index, box });
        g_object_unref(page);
    }
    g_object_unref(document);
    return printed;
}

// Where an item's text was found among the glyphs: [first, last).
struct Found {
    size_t first;
    size_t last;
};

// The text's place after passing over `skip` earlier places of it; `scanned` counts the glyphs
// looked at.
std::optional<Found> find(const PrintedText& printed, const std::vector<gunichar>& wanted, size_t from, size_t skip, size_t& scanned)
{
    // A link that holds only pictures, or only white space, has nothing to look for here. An empty
    // search would succeed at once with a range that has no glyphs.
    if (wanted.empty())
        return std::nullopt;
    for (;;) {
        if (from >= printed.glyphs.size())
            return std::nullopt;
        auto start = printed.glyphs.begin() + static_cast<std::ptrdiff_t>(from);
        auto at = std::search(start, printed.glyphs.end(), wanted.begin(), wanted.end(),
            [](const Glyph& glyph, gunichar character) { return glyph.character == character; });
        // Counts up to and including the first glyph of the match, or the whole rest when there is
        // none.
        scanned += static_cast<size_t>((at == printed.glyphs.end() ? at : at + 1) - start);
        if (at == printed.glyphs.end())
            return std::nullopt;
        size_t first = static_cast<size_t>(at - printed.glyphs.begin());
        if (skip == 0)
            return Found { first, first + wanted.size() };
        --skip;
        // The next try starts one glyph on, so overlapping places count too: in "aaa", "aa" with a
        // skip of 1 is found at [1, 3).
        from = first + 1;
    }
}

bool sameBox(const Box& one, const Box& other)
{
    constexpr double slack = 1.0;
    return std::abs(one.left - other.left) <= slack && std::abs(one.top - other.top) <= slack
        && std::abs(one.right - other.right) <= slack && std::abs(one.bottom - other.bottom) <= slack;
}

// A printed picture's box when its shape is the page's, width over height. A picture painted as
// a stretched pattern (the faint mark under linked images) is read back with its width and height
// exchanged about its top left corner; that reading is turned back.
std::optional<Box> shaped(const Box& box, double shape)
{
    double width = box.right - box.left;
    double height = box.bottom - box.top;
    if (width <= 0 || height <= 0 || !(shape > 0))
        return std::nullopt;
    // Allows 8 percent of the shape plus one point in width. For shape 2, a picture 104 by 50
    // gives 2.08, which is off by 0.08 where 0.18 is allowed.
    auto fits = [shape](double across, double down) { return std::abs(across / down - shape) <= 0.08 * shape + 1.0 / down; };
    if (fits(width, height))
        return box;
    // With shape 2, a box read as 100 wide and 200 high fails the first test but fits exchanged,
    // and comes back as 200 wide and 100 high from the same corner.
    if (fits(height, width))
        return Box { box.left, box.top, box.left + height, box.top + width };
    return std::nullopt;
}

// The page's pictures matched with the printed ones in order, by their shapes: a printed picture
// the page did not list (a drawn glyph, a picture cut by a page end) is passed over, and a listed
// one that did not print as a picture (a drawing outside a link) finds none.
std::vector<std::optional<Picture>> matchPictures(const PrintedText& printed, const std::vector<double>& shapes)
{
    constexpr size_t lookAhead = 4;
    std::vector<std::optional<Picture>> matched(shapes.size());
    size_t next = 0;
    for (size_t index = 0; index < shapes.size(); ++index) {
        // A listed picture looks at no more than four printed ones. When none fits, the starting
        // place stays, so one that did not print costs the following pictures nothing.
        for (size_t candidate = next; candidate < printed.pictures.size() && candidate < next + lookAhead; ++candidate) {
            const Picture& picture = printed.pictures[candidate];
            auto box = shaped(picture.box, shapes[index]);
            if (!box)
                continue;
            matched[index] = Picture { picture.page, *box };
            next = candidate + 1;
            // A linked picture prints twice, the faint mark under the picture itself.
            if (next < printed.pictures.size() && printed.pictures[next].page == picture.page) {
                auto twin = shaped(printed.pictures[next].box, shapes[index]);
                // Without this step the next listed picture of the same shape would take the
                // second print of this one.
                if (twin && sameBox(*twin, *box))
                    ++next;
            }
            break;
        }
    }
    return matched;
}

// A link's text may wrap over lines and pages: one box per piece on one line of one page.
std::vector<std::pair<int, Box>> lineBoxes(const PrintedText& printed, Found found)
{
    std::vector<std::pair<int, Box>> pieces;
    for (size_t index = found.first; index < found.last; ++index) {
        const Glyph& glyph = printed.glyphs[index];
        if (!pieces.empty()) {
            auto& [page, box] = pieces.back();
            double overlap = std::min(box.bottom, glyph.box.bottom) - std::max(box.top, glyph.box.top);
            double height = glyph.box.bottom - glyph.box.top;
            // A glyph joins the piece when more than half its height overlaps it: one from 104 to
            // 112 beside a box from 100 to 112 overlaps by 8, over the 4 needed. One that starts
            // left of the piece, as after a wrap, begins a new piece.
            if (page == glyph.page && overlap > height / 2 && glyph.box.left >= box.left) {
                box.left = std::min(box.left, glyph.box.left);
                box.right = std::max(box.right, glyph.box.right);
                box.top = std::min(box.top, glyph.box.top);
                box.bottom = std::max(box.bottom, glyph.box.bottom);
                continue;
            }
        }
        pieces.push_back({ glyph.page, glyph.box });
    }
    return pieces;
}

// Either the URI is filled or the destination is set: annotations() drops a link that has neither.
struct Annotation {
    int page;
    Box box;
    std::string uri;
    std::optional<std::pair<int, double>> destination; // page and the top of the target, from the page's top
};

// Works in two passes: the first finds every item's text and notes the targets, the second makes
// the boxes. A link may thus lead to a target further down the document. Links keep pointers into
// the list, which must stay unchanged until the end.
std::vector<Annotation> annotations(const PrintedText& printed, const PdfLinkList& list)
{
    std::map<std::string, std::pair<int, double>> targets;
    struct Placed {
        const PdfLinkItem* item;
        std::optional<Found> text;
    };
    std::vector<Placed> links;
    size_t cursor = 0;
    // A text that is not found is looked for to the end: the glyphs passed over are counted, so
    // that a long document full of unprintable links still exports in bounded time.
    size_t scanned = 0;
    constexpr size_t scanBudget = 64 * 1024 * 1024;
    for (const auto& item : list.items) {
        std::optional<Found> found;
        // Tested before each search, so one search may run past the budget. Afterwards no more
        // text is found, but links with a URI still get boxes on their pictures.
        if (scanned <= scanBudget)
            found = find(printed, comparable(item.text), cursor, item.skip, scanned);
        // The cursor moves to the start of the match, not its end, so a following item inside the
        // same text, such as a link within a target, is still found. Items must come in document
        // order; one not found leaves the cursor alone.
        if (found)
            cursor = found->first;
        if (item.kind == PdfLinkItem::Kind::target) {
            if (found) {
                const Glyph& first = printed.glyphs[found->first];
                // When an ID comes twice, emplace keeps the first place.
                targets.emplace(item.targetID, std::pair(first.page, first.box.top));
            }
        } else {
            links.push_back({ &item, found });
        }
    }
    auto pictures = matchPictures(printed, list.pictureShapes);
    std::vector<Annotation> result;
    for (const auto& [item, found] : links) {
        std::optional<std::pair<int, double>> destination;
        if (item->uri.empty()) {
            auto target = targets.find(item->targetID);
            if (target == targets.end())
                continue;
            destination = target->second;
        }
        if (found)
            for (const auto& [page, box] : lineBoxes(printed, *found))
                result.push_back({ page, box, item->uri, destination });
        // These are indexes into the list's picture shapes; one out of range or without a printed
        // match adds no box.
        for (size_t picture : item->pictures)
            if (picture < pictures.size() && pictures[picture])
                result.push_back({ pictures[picture]->page, pictures[picture]->box, item->uri, destination });
    }
    return result;
}

QPDFObjectHandle numbers(std::initializer_list<double> values)
{
    std::vector<QPDFObjectHandle> items;
    for (double value : values)
        items.push_back(QPDFObjectHandle::newReal(value, 2));
    return QPDFObjectHandle::newArray(items);
}

std::string annotated(std::string_view pdf, const PrintedText& printed, const std::vector<Annotation>& links,
    const std::string& title)
{
    QPDF document;
    document.setSuppressWarnings(true);
    // QPDF reads from these bytes without copying them, so they must stay alive until the writer
    // has finished.
    document.processMemoryFile("export.pdf", pdf.data(), pdf.size());
    auto pages = QPDFPageDocumentHelper(document).getAllPages();
    for (const auto& link : links) {
        if (link.page < 0 || static_cast<size_t>(link.page) >= pages.size()
            || static_cast<size_t>(link.page) >= printed.pageHeights.size())
            continue;
        double height = printed.pageHeights[static_cast<size_t>(link.page)];
        auto dictionary = QPDFObjectHandle::newDictionary();
        dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
        // PDF counts upwards from the bottom: on a page 800 high, a box from 100 to 112 below the
        // top becomes 688 to 700.
        dictionary.replaceKey("/Rect", numbers({ link.box.left, height - link.box.bottom, link.box.right, height - link.box.top }));
        dictionary.replaceKey("/Border", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle> {
            QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0) }));
        if (link.destination) {
            auto [page, top] = *link.destination;
            if (page < 0 || static_cast<size_t>(page) >= pages.size())
                continue;
            double targetHeight = printed.pageHeights[static_cast<size_t>(page)];
            // The view opens 4 points above the target: a top of 100 on a page 800 high gives 704.
            // The nulls leave the reader's horizontal position and zoom as they are.
            dictionary.replaceKey("/Dest", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle> {
                pages[static_cast<size_t>(page)].getObjectHandle(), QPDFObjectHandle::newName("/XYZ"),
                QPDFObjectHandle::newNull(), QPDFObjectHandle::newReal(targetHeight - top + 4, 2), QPDFObjectHandle::newNull() }));
        } else {
            auto action = QPDFObjectHandle::newDictionary();
            action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
            action.replaceKey("/URI", QPDFObjectHandle::newString(link.uri));
            dictionary.replaceKey("/A", action);
        }
        auto page = pages[static_cast<size_t>(link.page)].getObjectHandle();
        auto list = page.getKey("/Annots");
        if (!list.isArray()) {
            list = QPDFObjectHandle::newArray();
            page.replaceKey("/Annots", list);
        }
        // The handle shares its array with the page, so appending reaches the page even after
        // replaceKey. Annotations already there are kept.
        list.appendItem(document.makeIndirectObject(dictionary));
    }
    // An empty title leaves the document's own information untouched; otherwise only the title
    // entry is replaced.
    if (!title.empty()) {
        auto trailer = document.getTrailer();
        auto information = trailer.getKey("/Info");
        if (!information.isDictionary()) {
            information = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", information);
        }
        information.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
    }
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}

std::string withLinks(std::string_view pdf, const PdfLinkList& links, const std::string& title)
{
    auto printed = printedText(pdf);
    if (!printed)
        return std::string(pdf);
    try {
        return annotated(pdf, *printed, annotations(*printed, links), title);
    } catch (const std::exception& error) {
        // The title is lost along with the links, since both are written in the same pass, but the
        // export itself still succeeds.
        Logger(LogCategory::app).error("The links could not be added to the PDF: %{public}s", error.what());
        return std::string(pdf);
    }
}

}
