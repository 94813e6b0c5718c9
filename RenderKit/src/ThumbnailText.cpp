/*
 * Turns the head of a Markdown file into the few plain lines a page thumbnail shows, with an
 * optional title and a kind for lines that are headings or code. Control runs from read, which
 * checks the file and loads at most headLength bytes, to parse, which decodes them, keeps the body
 * after the front matter and walks its raw lines once. Headings and body lines pass through
 * plainText, a chain of small scanners. The kinds map is keyed by position in lines, which is what
 * ties the two together.
 */
#include <RenderKit/ThumbnailText.h>

#include "TextPrivate.h"

#include <RenderKit/FrontMatter.h>

#include <FileAccessKit/DecodedText.h>

#include <PlatformKit/FileError.h>

#include <glib.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

// The thumbnail's own small markup cleaner. A regex engine would cost a whole-process
// thumbnailer more to load than the few lines it cleans; these scans keep the leftmost,
// non-overlapping matches such patterns would find.

// Decimal digits of any script, then "." or ")" and a space, at the start of the line.
size_t orderedNumberLength(std::string_view text)
{
    // Counts bytes, not characters, since a digit of another script can take several. For "12.
    // Buy" the scan stops at index 2, finds "." and a space, and returns 4, the length plainText
    // cuts off.
    size_t index = 0;
    while (index < text.size()) {
        const char* at = text.data() + index;
        gunichar character = g_utf8_get_char_validated(at, static_cast<gssize>(text.size() - index));
        if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2) || !g_unichar_isdigit(character))
            break;
        index += static_cast<size_t>(g_utf8_next_char(at) - at);
    }
    // The length test has to come before the two subscripts it guards. It also means that "12."
    // with nothing after it keeps its text.
    if (index == 0 || index + 1 >= text.size() || (text[index] != '.' && text[index] != ')') || text[index + 1] != ' ')
        return 0;
    return index + 2;
}

// "[label](target)" and "![label](target)" become their label.
std::string withoutLinkTargets(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t index = 0;
    while (index < text.size()) {
        size_t open = index + (text[index] == '!' && index + 1 < text.size() && text[index + 1] == '[' ? 1 : 0);
        if (text[open] == '[') {
            // The label ends at the first closing bracket and the target at the first closing
            // parenthesis after it, so "![a](b) c" gives "a c".
            size_t close = text.find(']', open + 1);
            if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '(') {
                size_t end = text.find(')', close + 2);
                if (end != std::string_view::npos) {
                    result.append(text.substr(open + 1, close - open - 1));
                    index = end + 1;
                    continue;
                }
            }
        }
        // No complete link starts here: one character is kept and the search resumes at the next,
        // where a later bracket may still match.
        result.push_back(text[index]);
        ++index;
    }
    return result;
}

// "<...>" with something between the brackets goes.
std::string withoutTags(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t index = 0;
    while (index < text.size()) {
        // "<>" stays, and so does a "<" with no ">" after it: "a < b" comes out unchanged,
        // "<b>x</b>" as "x".
        if (text[index] == '<' && index + 1 < text.size() && text[index + 1] != '>') {
            size_t end = text.find('>', index + 2);
            if (end != std::string_view::npos) {
                index = end + 1;
                continue;
            }
        }
        result.push_back(text[index]);
        ++index;
    }
    return result;
}

bool isEmphasisMark(char character)
{
    return character == '*' || character == '_' || character == '`' || character == '~';
}

// The head read from a file can end inside a character. That tail is dropped before the bytes'
// encoding is judged, so that a cut does not make a UTF-8 file read as Windows-1252.
std::string_view withoutCutCharacter(std::string_view bytes)
{
    auto byteAt = [&](size_t index) { return static_cast<unsigned char>(bytes[index]); };
    // FF FE and FE FF are the UTF-16 byte order marks, little- and big-endian. Such text is cut by
    // two-byte units, not by UTF-8 sequences.
    bool utf16 = bytes.size() >= 2 && ((byteAt(0) == 0xFF && byteAt(1) == 0xFE) || (byteAt(0) == 0xFE && byteAt(1) == 0xFF));
    if (utf16) {
        bytes = bytes.substr(0, bytes.size() - bytes.size() % 2);
        if (bytes.size() >= 4) {
            // The high byte of the last unit comes last in little-endian order and second to last
            // in big-endian. D8 to DB marks the first half of a surrogate pair, whose second half
            // was cut off.
            unsigned char high = byteAt(0) == 0xFF ? byteAt(bytes.size() - 1) : byteAt(bytes.size() - 2);
            if (high >= 0xD8 && high <= 0xDB)
                bytes.remove_suffix(2);
        }
        return bytes;
    }
    // A cut character leaves at most three of its bytes, so three steps back are enough. With E2
    // 82 at the end, the first step skips 82 as a continuation byte, the second finds E2, whose
    // length 3 exceeds the 2 bytes present, and both go.
    for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        unsigned char byte = byteAt(bytes.size() - back);
        if ((byte & 0xC0) == 0x80)
            continue;
        size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back)
            bytes.remove_suffix(back);
        break;
    }
    return bytes;
}

// "[![badge](picture)](link)" needs a second pass: the first leaves "![badge](link)".
std::string withoutNestedLinkTargets(std::string_view text)
{
    std::string result = withoutLinkTargets(text);
    // Each replaced link loses at least its four punctuation characters, so every pass that
    // changes the text shortens it and the loop ends.
    for (;;) {
        std::string again = withoutLinkTargets(result);
        if (again == result)
            return result;
        result = std::move(again);
    }
}

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Raw lines split at every newline character, each on its own (CR LF gives an empty line between).
std::vector<std::string_view> rawLines(std::string_view text)
{
    // The views point into text, which must outlive them. The last piece is added even when empty,
    // so an empty text gives one empty line.
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t index = 0;
    while (index < text.size()) {
        auto byte = static_cast<unsigned char>(text[index]);
        size_t length = 0;
        if (byte >= 0x0A && byte <= 0x0D)
            length = 1;
        else if (byte == 0xC2 && index + 1 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x85)
            length = 2;
        else if (byte == 0xE2 && index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x80
            && (static_cast<unsigned char>(text[index + 2]) == 0xA8 || static_cast<unsigned char>(text[index + 2]) == 0xA9))
            length = 3;
        if (length == 0) {
            ++index;
            continue;
        }
        lines.push_back(text.substr(start, index - start));
        index += length;
        start = index;
    }
    lines.push_back(text.substr(start));
    return lines;
}

bool isRuleOrBlank(std::string_view line)
{
    for (char character : line) {
        if (std::string_view("-=*_|: ").find(character) == std::string_view::npos)
            return false;
    }
    return true;
}

}

std::string ThumbnailText::plainText(std::string_view line)
{
    std::string_view text = render::trimHorizontal(line);
    // At most one prefix goes. The checkbox forms must stand before "- ", which would otherwise
    // match first and leave "[ ] " in the text. A number behind the prefix goes too: "- 2. Milk"
    // becomes "Milk".
    for (std::string_view prefix : { "> ", "- [ ] ", "- [x] ", "- ", "* ", "+ " }) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            break;
        }
    }
    text.remove_prefix(orderedNumberLength(text));
    std::string result = withoutNestedLinkTargets(text);
    std::erase_if(result, isEmphasisMark);
    result = withoutTags(result);
    return std::string(render::trimHorizontal(result));
}

ThumbnailText ThumbnailText::parse(std::string_view bytes, int lineLimit)
{
    // Read as the reader reads the whole file, so a card and the open document agree.
    std::string text = DecodedText::decode(withoutCutCharacter(bytes)).text();
    while (text.ends_with(replacementCharacter))
        text.resize(text.size() - replacementCharacter.size());
    // Held in a named string because the views from rawLines point into it for the whole loop.
    std::string body = FrontMatter::split(text).body;

    ThumbnailText result;
    bool inFence = false;
    auto limitReached = [&] { return static_cast<int>(result.lines.size()) >= lineLimit; };
    for (auto raw : rawLines(body)) {
        std::string_view trimmed = render::trimHorizontal(raw);
        if (trimmed.starts_with("```") || trimmed.starts_with("~~~")) {
            inFence = !inFence;
            continue;
        }
        // The position the next pushed line will take, and so its key in kinds.
        int index = static_cast<int>(result.lines.size());
        if (inFence) {
            result.kinds[index] = Kind::code;
            // Code keeps its indentation and marks, so the raw line is stored instead of a cleaned
            // one.
            result.lines.emplace_back(raw);
        } else if (trimmed.starts_with("#")) {
            auto rest = trimmed.substr(trimmed.find_first_not_of('#') == std::string_view::npos
                    ? trimmed.size() : trimmed.find_first_not_of('#'));
            auto heading = plainText(rest);
            if (result.lines.empty() && !result.title) {
                result.title = std::move(heading);
            } else {
                result.kinds[index] = Kind::heading;
                result.lines.push_back(std::move(heading));
            }
        } else if (isRuleOrBlank(trimmed)) {
            if (trimmed.empty()) {
                // Blank lines ahead of the first line are skipped, and a run of them shrinks to
                // one.
                if (!result.lines.empty() && !result.lines.back().empty())
                    result.lines.emplace_back();
            } else if (trimmed.find_first_not_of('=') == std::string_view::npos) {
                // A row of "=" makes the line above it the title if there is none yet. After
                // "Intro" and "Notes", Notes is moved out and the size falls to 1, the index it
                // had, so its kind is erased under that key. Other rules add nothing.
                if (!result.title && !result.lines.empty()) {
                    result.title = std::move(result.lines.back());
                    result.lines.pop_back();
                    result.kinds.erase(static_cast<int>(result.lines.size()));
                }
            }
        } else {
            result.lines.push_back(plainText(trimmed));
        }
        if (limitReached())
            break;
    }

    while (!result.lines.empty() && result.lines.back().empty())
        result.lines.pop_back();
    // An empty front line can remain, for instance from a body line made of tags alone. Erasing it
    // moves the others up by one, so the keys move as well: a code line at 3 is then found at 2.
    while (!result.lines.empty() && result.lines.front().empty()) {
        result.lines.erase(result.lines.begin());
        std::map<int, Kind> shifted;
        for (auto [key, kind] : result.kinds)
            shifted[key - 1] = kind;
        result.kinds = std::move(shifted);
    }
    return result;
}

ThumbnailText ThumbnailText::read(const std::filesystem::path& file, int lineLimit)
{
    // Non-blocking open: a FIFO without a writer must not hold the caller.
    int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        throw FileError::fromErrno(errno, FileOperation::read, file);
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer { descriptor };

    struct stat status {};
    // Asked of the open descriptor, not of the path, so the file examined is the one read even if
    // the name changes hands meanwhile.
    if (::fstat(descriptor, &status) != 0)
        throw FileError::fromErrno(errno, FileOperation::read, file);
    if (S_ISDIR(status.st_mode))
        throw FileError(FileErrorCode::isFolder, file);
    if (!S_ISREG(status.st_mode))
        throw FileError(FileErrorCode::notRegularFile, file);

    std::string bytes(headLength, '\0');
    size_t filled = 0;
    // A read may deliver less than asked, so it is repeated until the head is full or a count of 0
    // reports the end of the file.
    while (filled < headLength) {
        ssize_t count = ::read(descriptor, bytes.data() + filled, headLength - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(errno, FileOperation::read, file);
        }
        if (count == 0)
            break;
        filled += static_cast<size_t>(count);
    }
    bytes.resize(filled);
    return parse(bytes, lineLimit);
}

}
