#include "DocxTestSupport.h"

#include <DocumentKit/Crc32.h>
#include <DocumentKit/ZipReader.h>

namespace ostrel::testing {

namespace {

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

void appendBigEndian(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

void appendChunk(Bytes& out, std::string_view type, const Bytes& data)
{
    appendBigEndian(out, std::uint32_t(data.size()));
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    appendBigEndian(out, crc32(typed));
}

}

std::string inlineToken(std::string_view children) { return R"({"type":"inline","children":[)" + std::string(children) + "]}"; }

std::string textToken(std::string_view text) { return R"({"type":"text","content":)" + quoted(text) + "}"; }

std::string paragraphTokens(std::string_view children)
{
    return R"({"type":"paragraph_open"},)" + inlineToken(children) + R"(,{"type":"paragraph_close"})";
}

std::string headingTokens(int level, std::string_view id, std::string_view text)
{
    return R"({"type":"heading_open","tag":"h)" + std::to_string(level) + R"(","id":)" + quoted(id) + "},"
        + inlineToken(textToken(text)) + R"(,{"type":"heading_close"})";
}

std::string itemTokens(std::string_view children, std::string_view task)
{
    std::string inlines = task.empty() ? std::string(children)
                                       : R"({"type":"ostrel_task","checked":)" + std::string(task) + "}," + std::string(children);
    return R"({"type":"list_item_open"},)" + paragraphTokens(inlines) + R"(,{"type":"list_item_close"})";
}

std::string sampleTokens()
{
    auto cell = [](const char* tag, const char* align, std::string_view text) {
        return std::string(R"({"type":")") + tag + R"(_open","align":)" + align + "}," + inlineToken(textToken(text))
            + R"(,{"type":")" + tag + R"(_close"})";
    };
    std::string tokens = "[";
    tokens += headingTokens(1, "introduction", "Introduction") + ",";
    tokens += paragraphTokens(textToken("See ") + R"(,{"type":"link_open","href":"#results"},)" + textToken("the results")
        + R"(,{"type":"link_close"},)" + textToken(" and ")
        + R"(,{"type":"link_open","href":"https://example.com/docs?a=1&b=2","title":"Docs"},)" + textToken("the docs")
        + R"(,{"type":"link_close"},)" + textToken(". ") + R"(,{"type":"strong_open"},)" + textToken("Bold words")
        + R"(,{"type":"strong_close"})") + ",";
    tokens += R"({"type":"bullet_list_open"},)" + itemTokens(textToken("Apple")) + "," + itemTokens(textToken("Banana"))
        + R"(,{"type":"bullet_list_close"},)";
    tokens += R"({"type":"bullet_list_open"},)" + itemTokens(textToken("Done task"), "true") + ","
        + itemTokens(textToken("Open task"), "false") + R"(,{"type":"bullet_list_close"},)";
    tokens += R"({"type":"ordered_list_open","start":3},)" + itemTokens(textToken("Third")) + "," + itemTokens(textToken("Fourth"))
        + R"(,{"type":"ordered_list_close"},)";
    tokens += R"({"type":"table_open"},{"type":"thead_open"},{"type":"tr_open"},)" + cell("th", R"("left")", "Name") + ","
        + cell("th", R"("right")", "Count") + R"(,{"type":"tr_close"},{"type":"thead_close"},{"type":"tbody_open"},)"
        + R"({"type":"tr_open"},)" + cell("td", "null", "Pears") + "," + cell("td", "null", "42")
        + R"(,{"type":"tr_close"},{"type":"tbody_close"},{"type":"table_close"},)";
    tokens += paragraphTokens(R"({"type":"image","src":"pic.png","content":"A picture"})") + ",";
    tokens += R"({"type":"fence","info":"cpp","content":"int main() {\n    return 0;\n}\n"},)";
    tokens += R"({"type":"fence","info":"mermaid","content":"graph TD; A-->B\n"},)";
    tokens += R"({"type":"blockquote_open"},)" + paragraphTokens(textToken("Quoted words")) + R"(,{"type":"blockquote_close"},)";
    tokens += headingTokens(2, "results", "Results") + ",";
    tokens += paragraphTokens(textToken("Final paragraph & more")) + ",";
    tokens += R"({"type":"hr"})";
    tokens += "]";
    return tokens;
}

Bytes pngImage(std::uint32_t width, std::uint32_t height)
{
    Bytes png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    Bytes header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.insert(header.end(), { 8, 2, 0, 0, 0 }); // 8-bit RGB
    appendChunk(png, "IHDR", header);

    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (std::uint32_t x = 0; x < width; ++x)
            raw.insert(raw.end(), { 0x33, 0x66, 0x99 });
    }
    // zlib stream of stored blocks.
    Bytes zlib { 0x78, 0x01 };
    std::size_t offset = 0;
    do {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - offset);
        const bool last = offset + length == raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(std::uint8_t(length));
        zlib.push_back(std::uint8_t(length >> 8));
        zlib.push_back(std::uint8_t(~length));
        zlib.push_back(std::uint8_t(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + std::ptrdiff_t(offset), raw.begin() + std::ptrdiff_t(offset + length));
        offset += length;
    } while (offset < raw.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(zlib, (b << 16) | a);
    appendChunk(png, "IDAT", zlib);
    appendChunk(png, "IEND", {});
    return png;
}

std::vector<std::pair<std::string, std::string>> archiveEntries(const Bytes& archive)
{
    const ZipReader reader(archive);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const ZipReader::Entry& entry : reader.entries()) {
        const Bytes data = reader.data(entry);
        entries.emplace_back(entry.name, std::string(data.begin(), data.end()));
    }
    return entries;
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

std::size_t occurrences(std::string_view text, std::string_view needle)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

}
