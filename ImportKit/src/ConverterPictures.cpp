/*
 * Turns the pictures of a Word document into segment atoms and a list of image files. drawing()
 * and vmlPicture() each walk one element tree, gather relationship ids and alternative text, and
 * hand them to pictureAtom(), which resolves the id and asks importPicture() for a path.
 * importPicture() loads the part, has sniffImageType() settle its format and remembers the outcome
 * by part name. Formats passed through keep their bytes, while BMP and TIFF data is decoded to
 * RGBA and written anew as PNG. The walks also queue text boxes in pendingTextBoxes and keep the
 * counts in the report.
 */
#include "ConverterPrivate.h"

#include "WordNamesPrivate.h"

#include <png.h>
#include <tiffio.h>

#include <cstring>

namespace ostrel::docx {

namespace {

// What one walk over a drawing has gathered. The two seen flags are separate, so embed and link
// each keep the first value found, even when these sit on different blips.
struct DrawingWalk {
    std::optional<std::string> alt;
    std::optional<std::string> embed;
    std::optional<std::string> link;
    bool embedSeen = false;
    bool linkSeen = false;
    std::optional<std::string> graphicType;
    bool hasTextBox = false;
};

// The same for a VML picture, where the first id and the first title found are kept independently
// of each other.
struct VMLWalk {
    std::optional<std::string> imageId;
    std::optional<std::string> title;
    bool idSeen = false;
    bool titleSeen = false;
    bool hasTextBox = false;
};

// An absent text ends with nothing, so a drawing without graphicData fails each of the type tests.
bool endsWith(const std::optional<std::string>& text, std::string_view suffix)
{
    return text && text->ends_with(suffix);
}

// The length test must come first, as std::equal reads as many bytes as the signature has.
bool beginsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> signature)
{
    if (bytes.size() < signature.size())
        return false;
    return std::equal(signature.begin(), signature.end(), bytes.begin());
}

// An RGBA image ready for PNG encoding.
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Both sides come from fields of at most 32 bits, so the 64-bit product cannot wrap. 10000 x 10000
// is exactly the limit and passes; 10001 x 10000 is refused.
bool acceptableSize(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width * height <= maximumDecodedPixels;
}

// Expects rgba to hold width * height * 4 bytes, top row first with no padding between rows. The
// result is empty if libpng cannot be set up or reports an error.
std::optional<Bytes> encodePNG(const Pixels& pixels)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    Bytes output;
    // An error in any libpng call below jumps back to this setjmp, which then returns nonzero, so
    // this one branch cleans up for both a failed setup and a failed write.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return std::nullopt;
    }
    png_set_write_fn(
        png, &output,
        [](png_structp writer, png_bytep data, png_size_t length) {
            // The pointer registered with png_set_write_fn comes back here; libpng delivers the
            // file in pieces, which are appended in order.
            auto* buffer = static_cast<Bytes*>(png_get_io_ptr(writer));
            buffer->insert(buffer->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, pixels.width, pixels.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t row = 0; row < pixels.height; ++row)
        png_write_row(png, pixels.rgba.data() + std::size_t(row) * pixels.width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return output;
}

// Reads a little-endian number of up to four bytes, starting at its highest byte: 0x10 0x27
// becomes 0x27, then 0x2710, which is 10000. There is no bounds check, so callers must have made
// sure that offset + size lies within the bytes.
std::uint32_t little(std::span<const std::uint8_t> bytes, std::size_t offset, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[offset + i];
    return value;
}

// Uncompressed Windows bitmaps: 1, 4 and 8 bits with a palette, 24 and 32 bits.
std::optional<Pixels> decodeBMP(std::span<const std::uint8_t> bytes)
{
    // 14 bytes of file header and 40 of the smallest accepted info header. This covers every fixed
    // offset read below, the last being the four bytes at 46.
    if (bytes.size() < 54)
        return std::nullopt;
    std::uint32_t dataOffset = little(bytes, 10, 4);
    std::uint32_t headerSize = little(bytes, 14, 4);
    // The 14ull makes the sum 64 bits wide, so a huge declared header size cannot wrap round and
    // pass.
    if (headerSize < 40 || 14ull + headerSize > bytes.size())
        return std::nullopt;
    std::int32_t width = std::int32_t(little(bytes, 18, 4));
    std::int32_t rawHeight = std::int32_t(little(bytes, 22, 4));
    std::uint32_t bits = little(bytes, 28, 2);
    std::uint32_t compression = little(bytes, 30, 4);
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return std::nullopt;
    // A negative height means that the top row is stored first: -200 gives topDown and a height of
    // 200. Otherwise the bottom row comes first.
    bool topDown = rawHeight < 0;
    std::uint64_t height = std::uint64_t(topDown ? -std::int64_t(rawHeight) : rawHeight);
    // The declared size is checked before anything is allocated.
    if (!acceptableSize(std::uint64_t(width), height))
        return std::nullopt;
    // Combinations let through here have pixels at fixed bit positions within a row, which the
    // loop below relies on.
    if (!(compression == 0 || (compression == 3 && bits == 32)) || !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32))
        return std::nullopt;
    // Rows are padded to a multiple of four bytes. Three pixels of 24 bits take 72 bits, (72 + 31)
    // / 32 is 3, and so the stride is 12 bytes, of which 9 hold pixels.
    std::uint64_t stride = ((std::uint64_t(width) * bits + 31) / 32) * 4;
    // The offset is tested first because the subtraction would wrap if it lay past the end. After
    // this, each row the loop reads is known to be inside the bytes.
    if (dataOffset > bytes.size() || stride * height > bytes.size() - dataOffset)
        return std::nullopt;
    std::vector<std::array<std::uint8_t, 3>> palette;
    if (bits <= 8) {
        std::uint32_t colours = little(bytes, 46, 4);
        // Zero stands for a full palette, and a count too large for the depth is cut to the same
        // size: 16 entries for 4 bits.
        if (colours == 0 || colours > (1u << bits))
            colours = 1u << bits;
        std::size_t paletteOffset = 14 + headerSize;
        // The palette has to end before the pixel data starts. As dataOffset was checked against
        // the size, this also keeps the entry reads in bounds.
        if (paletteOffset + std::size_t(colours) * 4 > dataOffset)
            return std::nullopt;
        for (std::uint32_t i = 0; i < colours; ++i) {
            std::size_t at = paletteOffset + std::size_t(i) * 4;
            // Entries are stored as blue, green, red and a fourth byte that is ignored; the
            // palette keeps them as red, green, blue.
            palette.push_back({ bytes[at + 2], bytes[at + 1], bytes[at] });
        }
    }
    Pixels pixels;
    pixels.width = std::uint32_t(width);
    pixels.height = std::uint32_t(height);
    pixels.rgba.resize(std::size_t(width) * height * 4);
    for (std::uint64_t row = 0; row < height; ++row) {
        // The output is always top row first. For a bottom-up picture of height 3, row 0 is read
        // from stored row 2.
        std::size_t source = dataOffset + std::size_t((topDown ? row : height - 1 - row) * stride);
        std::uint8_t* target = pixels.rgba.data() + std::size_t(row) * width * 4;
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* out = target + std::size_t(x) * 4;
            if (bits <= 8) {
                std::size_t bitOffset = std::size_t(x) * bits;
                std::uint8_t byte = bytes[source + bitOffset / 8];
                // The leftmost pixel sits in the highest bits of a byte. With 4 bits and x = 3,
                // bitOffset is 12, so byte 1 is shifted by 8 - 4 - 4 = 0 and masked with 15,
                // giving its low half; x = 2 shifts by 4 and gives the high half.
                std::uint32_t index = (byte >> (8 - bits - bitOffset % 8)) & ((1u << bits) - 1);
                // A palette may be shorter than the depth allows, so an index can point past it;
                // the whole picture is then given up.
                if (index >= palette.size())
                    return std::nullopt;
                out[0] = palette[index][0];
                out[1] = palette[index][1];
                out[2] = palette[index][2];
                out[3] = 255;
            } else {
                const std::uint8_t* in = bytes.data() + source + std::size_t(x) * (bits / 8);
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                // The fourth byte of a 32-bit pixel is not used as alpha; the result is opaque.
                out[3] = 255;
            }
        }
    }
    return pixels;
}

// The handle that libtiff passes to the callbacks below. It only views the bytes, so they must
// outlive the open TIFF.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    toff_t position = 0;
};

tsize_t readMemory(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // seekMemory() may leave the position past the end. That counts as end of file, and the test
    // keeps the subtraction below from wrapping.
    if (file->position >= file->bytes.size())
        return 0;
    tsize_t available = tsize_t(std::min<toff_t>(toff_t(size), file->bytes.size() - file->position));
    std::memcpy(buffer, file->bytes.data() + file->position, std::size_t(available));
    file->position += toff_t(available);
    return available;
}

tsize_t writeMemory(thandle_t, tdata_t, tsize_t)
{
    return -1;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? toff_t(file->bytes.size()) : 0;
    // toff_t is unsigned in libtiff, so a step backwards arrives as a wrapped value and the
    // addition wraps back: position 10 and a step of -4 give 6. The result is not limited to the
    // size.
    file->position = base + offset;
    return file->position;
}

int closeMemory(thandle_t)
{
    return 0;
}

toff_t sizeMemory(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile*>(handle)->bytes.size());
}

// Zero tells libtiff that no mapping is available, so it gets its data through readMemory().
int mapMemory(thandle_t, tdata_t*, toff_t*)
{
    return 0;
}

void unmapMemory(thandle_t, tdata_t, toff_t)
{
}

void quietHandler(const char*, const char*, va_list)
{
}

// Decodes the first image of the file only, as no other directory is ever selected.
std::optional<Pixels> decodeTIFF(std::span<const std::uint8_t> bytes)
{
    // The handlers belong to the whole process, so this also silences any other use of libtiff in
    // it. The static initialiser runs once, even with several threads.
    static const bool quiet = [] {
        TIFFSetErrorHandler(quietHandler);
        TIFFSetWarningHandler(quietHandler);
        return true;
    }();
    (void)quiet;
    // Declared before the TIFF and so destroyed after it: the handle stays valid until TIFFClose
    // has run.
    MemoryFile file { bytes };
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
        TIFFClientOpen("picture", "rm", &file, readMemory, writeMemory, seekMemory, closeMemory, sizeMemory, mapMemory, unmapMemory),
        TIFFClose);
    if (!tiff)
        return std::nullopt;
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return std::nullopt;
    // The declared size is checked before anything is decoded.
    if (!acceptableSize(width, height))
        return std::nullopt;
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    // The top-left orientation gives the row order that encodePNG() expects. The final 0 asks
    // libtiff to carry on after a read error where it can, so a partly damaged picture may still
    // come out.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
        return std::nullopt;
    pixels.rgba.resize(raster.size() * 4);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        // libtiff packs a pixel into one 32-bit word; its macros take out the channels whatever
        // the byte order of the machine.
        pixels.rgba[i * 4] = std::uint8_t(TIFFGetR(raster[i]));
        pixels.rgba[i * 4 + 1] = std::uint8_t(TIFFGetG(raster[i]));
        pixels.rgba[i * 4 + 2] = std::uint8_t(TIFFGetB(raster[i]));
        pixels.rgba[i * 4 + 3] = std::uint8_t(TIFFGetA(raster[i]));
    }
    return pixels;
}

// Bitmaps and TIFFs are decoded whole: a part left in its file is read in for that, and fails
// as sharedData() does.
Bytes wholePart(const PartBytes& bytes)
{
    try {
        return bytes.bytes();
    } catch (const ZipReader::Failure& failure) {
        // Rewrapped as the type that importPicture() catches, where it is decided whether the
        // failure costs one picture or ends the import.
        throw OfficePackage::Failure(failure);
    }
}

}

// Converts only BMP and the two byte orders of TIFF. Anything else, a PNG included, gives an empty
// result, as does a picture that fails to decode.
std::optional<Bytes> pngData(std::span<const std::uint8_t> bytes)
{
    std::optional<Pixels> pixels;
    if (beginsWith(bytes, { 0x42, 0x4D }))
        pixels = decodeBMP(bytes);
    else if (beginsWith(bytes, { 0x49, 0x49, 0x2A, 0x00 }) || beginsWith(bytes, { 0x4D, 0x4D, 0x00, 0x2A }))
        pixels = decodeTIFF(bytes);
    if (!pixels)
        return std::nullopt;
    return encodePNG(*pixels);
}

// Goes by content alone, not by part name. An empty result means the format is unknown or its
// decoding failed; a failed read of a whole part throws instead.
std::optional<SniffedImage> sniffImageType(PartBytes bytes)
{
    const std::span<const std::uint8_t> head = bytes.head();
    // Moves the part out, so it may run only once and its result has to be returned straight away.
    auto as = [&bytes](const char* extension) { return SniffedImage { std::move(bytes), extension }; };
    if (beginsWith(head, { 0x89, 0x50, 0x4E, 0x47 }))
        return as("png");
    if (beginsWith(head, { 0xFF, 0xD8, 0xFF }))
        return as("jpg");
    if (beginsWith(head, { 0x47, 0x49, 0x46, 0x38 }))
        return as("gif");
    // RIFF is a container for other formats too, so the tag after the four size bytes must also
    // match.
    if (head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0)
        return as("webp");
    // "<svg" is plain ASCII, so invalid sequences around it cannot hide or fake it.
    std::string_view text(reinterpret_cast<const char*>(head.data()), std::min<std::size_t>(head.size(), 512));
    // SVG has no fixed signature and its tag may follow an XML declaration or comments, so the
    // start is searched. A tag beyond the first 512 bytes is not found.
    if (text.find("<svg") != std::string_view::npos)
        return as("svg");
    // The head is enough to tell whether the whole part is worth reading in; pngData() then tests
    // the signature again to pick the decoder.
    if (beginsWith(head, { 0x49, 0x49, 0x2A, 0x00 }) || beginsWith(head, { 0x4D, 0x4D, 0x00, 0x2A }) || beginsWith(head, { 0x42, 0x4D })) {
        if (auto png = pngData(wholePart(bytes)))
            return SniffedImage { PartBytes(std::move(*png)), "png" };
    }
    return std::nullopt;
}

// Yields at most one atom for the drawing. Text boxes do not come back through the result but wait
// in pendingTextBoxes for the block walk.
std::optional<Segment::Atom> Converter::drawing(const XML::Element& element)
{
    DrawingWalk walk;
    // A lambda cannot name itself, so it is handed to itself as self for the recursion.
    auto visit = [&](const XML::Element& node, auto& self) -> void {
        const std::string& local = node.name.local();
        if (local == "docPr") {
            auto descr = node.attribute("", "descr");
            auto title = node.attribute("", "title");
            // The description wins over the title, and an empty one counts as missing.
            walk.alt = descr && !descr->empty() ? descr : title && !title->empty() ? title : std::nullopt;
        } else if (local == "blip") {
            if (!walk.embedSeen) {
                walk.embed = node.attribute(wordNames::r, "embed");
                walk.embedSeen = walk.embed.has_value();
            }
            if (!walk.linkSeen) {
                walk.link = node.attribute(wordNames::r, "link");
                walk.linkSeen = walk.link.has_value();
            }
            return;
        } else if (local == "graphicData") {
            walk.graphicType = node.attribute("", "uri");
        } else if (local == "txbxContent") {
            walk.hasTextBox = true;
            // The walk stops here, so pictures inside a text box are not mistaken for the picture
            // of this drawing. The queue holds pointers into the XML tree, which must stay alive
            // until it is flushed.
            pendingTextBoxes.push_back(node.elements());
            return;
        }
        for (const XML::Element* child : node.elements())
            self(*child, self);
    };
    visit(element, visit);
    // Tested before any picture is looked up, so a chart adds only to its own count. Both endings
    // are needed, since a type ending in /chartex does not end in /chart.
    if (endsWith(walk.graphicType, "/chart") || endsWith(walk.graphicType, "/chartex")) {
        ++report.charts;
        return std::nullopt;
    }
    if (endsWith(walk.graphicType, "/diagram")) {
        ++report.diagrams;
        return std::nullopt;
    }
    // Counts once per drawing, however many text boxes it holds.
    if (walk.hasTextBox)
        ++report.textBoxes;
    return pictureAtom(walk.embed, walk.link, walk.alt.value_or(""));
}

std::optional<Segment::Atom> Converter::vmlPicture(const XML::Element& element)
{
    VMLWalk walk;
    auto visit = [&](const XML::Element& node, auto& self) -> void {
        const std::string& local = node.name.local();
        if (local == "imagedata") {
            if (!walk.idSeen) {
                walk.imageId = node.attribute(wordNames::r, "id");
                walk.idSeen = walk.imageId.has_value();
            }
            if (!walk.titleSeen) {
                walk.title = node.attribute(wordNames::o, "title");
                walk.titleSeen = walk.title.has_value();
            }
        } else if (local == "txbxContent") {
            walk.hasTextBox = true;
            pendingTextBoxes.push_back(node.elements());
            return;
        }
        for (const XML::Element* child : node.elements())
            self(*child, self);
    };
    visit(element, visit);
    if (walk.hasTextBox)
        ++report.textBoxes;
    if (!walk.imageId)
        return std::nullopt;
    // The id is passed as the embedded one; pictureAtom() still finds out from the relationship
    // whether the picture is external.
    return pictureAtom(walk.imageId, std::nullopt, walk.title.value_or(""));
}

// The embedded id is preferred and the link is used only without one. An id that is missing or not
// in the table gives no atom and adds to no count.
std::optional<Segment::Atom> Converter::pictureAtom(const std::optional<std::string>& embed, const std::optional<std::string>& link,
    const std::string& alt)
{
    const std::optional<std::string>& id = embed ? embed : link;
    if (!id)
        return std::nullopt;
    // The table is dereferenced untested, so one must be in place before any picture is reached.
    auto it = relationships->find(*id);
    if (it == relationships->end())
        return std::nullopt;
    const OfficePackage::Relationship& relationship = it->second;
    auto altAtom = [&]() -> std::optional<Segment::Atom> {
        if (alt.empty())
            return std::nullopt;
        return Segment::Atom::makeText(alt);
    };
    // External pictures are never loaded; the description, if there is one, takes their place in
    // the text.
    if (relationship.external) {
        ++report.linkedImages;
        return altAtom();
    }
    if (!embed)
        return std::nullopt;
    // The atom keeps the address of the stored image, which stays valid because a deque does not
    // move its elements when it grows at the end. A picture used twice shares one path but has an
    // entry, and so a description, for each use.
    if (auto path = importPicture(relationship.target))
        return Segment::Atom::makeImage(m_images.emplace_back(MarkdownDocument::Image { *path, alt, std::nullopt }));
    ++report.unreadableImages;
    return altAtom();
}

// Gives the path under which a part is exported, or nothing if it cannot be shown.
std::optional<std::string> Converter::importPicture(const std::string& part)
{
    // Failures are remembered too: a bad part used three times is tried once, yet pictureAtom()
    // counts it three times.
    if (auto it = imagePaths.find(part); it != imagePaths.end())
        return it->second;
    std::optional<std::string> path;
    try {
        if (auto sniffed = sniffImageType(package.sharedData(part))) {
            // Numbered by the pictures kept so far, so a failed one leaves no gap: after two
            // successes the next PNG is image3.png.
            std::string name = "image" + std::to_string(images.size() + 1) + "." + sniffed->extension;
            path = assetsFolder.empty() ? name : assetsFolder + "/" + name;
            images.push_back(ImportedImage { *path, std::move(sniffed->bytes) });
        }
    } catch (const OfficePackage::Failure& failure) {
        // A damaged picture is left out and counted; a file that cannot be read any more is no
        // picture's fault and ends the import.
        auto archive = failure.archiveFailure();
        if (archive && archive->code() == ZipReader::Failure::Code::unreadable)
            throw;
        path.reset();
    }
    imagePaths[part] = path;
    return path;
}

}
