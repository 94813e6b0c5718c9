/*
 * Translates between the JSON exchanged with the reader page and the C++ types of the renderer,
 * and keeps no state between calls. Incoming values go through small member readers that answer
 * empty for a missing or wrongly typed field, so each decoder can turn malformed input into an
 * empty or neutral result. Outgoing text takes one of three forms: whole, as a count of slices cut
 * beforehand, or as an edit against an earlier text. In all three the front matter is split off
 * and sent as separate fields beside the body.
 */
#include <RenderKit/ReaderPageProtocol.h>

#include <RenderKit/FrontMatter.h>

#include <PlatformKit/PercentEncoding.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ostrel {

namespace {

using nlohmann::json;

// JSON integers as the page sends them: whole numbers within int, written without a fraction.
std::optional<int> integerMember(const json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    // nlohmann counts unsigned numbers as integers too, and they need their own branch: read as
    // int64, 18446744073709551615 would wrap to -1 and pass the range check below.
    if (found->is_number_unsigned()) {
        auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int>(value);
    }
    auto value = found->get<std::int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> numberMember(const json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

// The pointer leads into the given object, so it is valid only while that object lives unchanged.
const std::string* stringMember(const json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        return nullptr;
    return found->get_ptr<const std::string*>();
}

}

// Dispatches on the "type" string. An unknown type or a missing required field rejects the whole
// message, while extra fields are ignored.
std::optional<BridgeMessage::Value> BridgeMessage::decode(std::string_view body)
{
    // A raw NUL is never part of JSON text; the parser would stop at it and accept the rest.
    if (body.size() > maximumBytes || body.find('\0') != std::string_view::npos)
        return std::nullopt;
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // check catches.
    json object = json::parse(body, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const std::string* type = stringMember(object, "type");
    if (!type)
        return std::nullopt;
    if (*type == "ready")
        return Ready {};
    if (*type == "rendered") {
        auto sequence = integerMember(object, "sequence");
        if (!sequence)
            return std::nullopt;
        return Rendered { *sequence };
    }
    if (*type == "firstScreen") {
        auto sequence = integerMember(object, "sequence");
        if (!sequence)
            return std::nullopt;
        return FirstScreen { *sequence };
    }
    if (*type == "escape")
        return Escape {};
    if (*type == "chrome") {
        auto hidden = object.find("hidden");
        if (hidden == object.end() || !hidden->is_boolean())
            return std::nullopt;
        return Chrome { hidden->get<bool>() };
    }
    if (*type == "link") {
        const std::string* href = stringMember(object, "href");
        if (!href)
            return std::nullopt;
        return Link { *href };
    }
    if (*type == "anchor") {
        // The anchor's fields lie directly in the message beside "type", so the whole object is
        // handed over.
        auto anchor = ReaderPageProtocol::anchorFrom(object);
        if (!anchor)
            return std::nullopt;
        return Anchor { *anchor };
    }
    if (*type == "diagramsSettled") {
        auto sequence = integerMember(object, "sequence");
        auto count = integerMember(object, "count");
        if (!sequence || !count)
            return std::nullopt;
        // The duration is optional, unlike the two integers: a message without it still decodes,
        // with 0.
        double milliseconds = numberMember(object, "milliseconds").value_or(0);
        return DiagramsSettled { *sequence, *count, milliseconds };
    }
    return std::nullopt;
}

// Rejects a negative line but pulls an offset into 0 to 1, so 1.7 becomes 1.0. The finite check
// has to come before the clamp, because std::clamp lets NaN through.
std::optional<ReaderAnchor> ReaderPageProtocol::anchorFrom(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto line = integerMember(value, "line");
    auto offset = numberMember(value, "offset");
    if (!line || !offset || *line < 0 || !std::isfinite(*offset))
        return std::nullopt;
    return ReaderAnchor { *line, std::clamp(*offset, 0.0, 1.0) };
}

std::optional<RenderedHeading> ReaderPageProtocol::headingFrom(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto level = integerMember(value, "level");
    auto line = integerMember(value, "line");
    const std::string* text = stringMember(value, "text");
    const std::string* id = stringMember(value, "id");
    if (!level || !line || !text || !id)
        return std::nullopt;
    return RenderedHeading { *level, *text, *id, *line };
}

// Accepts the list either as JSON text or as an array. In both forms an entry that is not a
// complete heading is skipped and the others are kept in order.
std::vector<RenderedHeading> ReaderPageProtocol::headingsFrom(const json& result)
{
    std::vector<RenderedHeading> headings;
    if (!result.is_object())
        return headings;
    auto list = result.find("headings");
    if (list == result.end())
        return headings;
    // A long outline comes as JSON text: one string crosses from the page far faster than
    // thousands of objects do. Each entry of its list is read as it is parsed and then dropped,
    // so that the tens of thousands of a long document are never held as parsed values too.
    if (list->is_string()) {
        // The first parse event tells whether the outermost value is an array; if it is not, no
        // heading is collected.
        bool isList = false;
        bool first = true;
        json::parser_callback_t readEntry = [&](int depth, json::parse_event_t event, json& parsed) {
            if (std::exchange(first, false))
                isList = event == json::parse_event_t::array_start;
            // In [{...}] the outer bracket is reported at depth 0 and the end of each entry at
            // depth 1, so objects nested inside an entry do not match. Returning false for a
            // matched entry makes the parser drop it.
            if (!isList || depth != 1 || event != json::parse_event_t::object_end)
                return true;
            if (auto heading = headingFrom(parsed))
                headings.push_back(std::move(*heading));
            return false;
        };
        // Headings are collected while parsing runs, so a syntax error near the end would leave a
        // partial outline; clearing makes the text form all or nothing.
        if (json::parse(list->get_ref<const std::string&>(), readEntry, /*allow_exceptions=*/false).is_discarded())
            headings.clear();
        return headings;
    }
    if (!list->is_array())
        return headings;
    for (const auto& entry : *list)
        if (auto heading = headingFrom(entry))
            headings.push_back(std::move(*heading));
    return headings;
}

ReaderPageProtocol::UpdateOutline ReaderPageProtocol::outlineFrom(const json& result)
{
    UpdateOutline outline;
    if (!result.is_object())
        return outline;
    auto kept = result.find("outlineKept");
    outline.kept = kept != result.end() && kept->is_boolean() && kept->get<bool>();
    // Records which form the list came in, since the headings look the same once read.
    outline.asText = stringMember(result, "headings") != nullptr;
    outline.headings = headingsFrom(result);
    return outline;
}

bool ReaderPageProtocol::isCutShort(const json& result)
{
    if (!result.is_object())
        return false;
    auto cut = result.find("cutShort");
    return cut != result.end() && cut->is_boolean() && cut->get<bool>();
}

FindResult ReaderPageProtocol::findResultFrom(const json& value)
{
    if (!value.is_object())
        return FindResult::none();
    auto count = integerMember(value, "count");
    auto index = integerMember(value, "index");
    if (!count || !index)
        return FindResult::none();
    return FindResult { *count, *index };
}

// Wraps the bare value in an object so that integerMember's type and range checks apply. 7 gives
// 7, while 7.5, "7" and 3000000000 all give 0.
int ReaderPageProtocol::integerFrom(const json& value)
{
    json holder = { { "v", value } };
    return integerMember(holder, "v").value_or(0);
}

namespace {

// Without front matter neither key is added. Entries go as [key, value] pairs in an array, which
// keeps their order and any repeated keys; a JSON object would not. An entry that is neither text
// nor list is left out.
void addFrontMatter(json& input, const std::optional<FrontMatter>& frontMatter)
{
    if (!frontMatter)
        return;
    input["lineOffset"] = frontMatter->lineCount;
    json entries = json::array();
    for (const auto& entry : frontMatter->entries) {
        if (const auto* text = entry.value.asText())
            entries.push_back(json::array({ entry.key, *text }));
        else if (const auto* list = entry.value.asList())
            entries.push_back(json::array({ entry.key, *list }));
    }
    input["frontMatter"] = std::move(entries);
}

// Whether a character starts at `at` (or the text ends there).
bool startsCharacter(std::string_view text, std::size_t at)
{
    // UTF-8 continuation bytes have the form 10xxxxxx. In C3 A9 (U+00E9) offset 0 starts a
    // character and offset 1 does not.
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The UTF-16 length of valid UTF-8 text: one unit a character, two past U+FFFF.
std::size_t utf16Units(std::string_view text)
{
    std::size_t units = 0;
    for (unsigned char byte : text) {
        // Lead bytes count once and four-byte leads once more: C3 A9 gives 1 unit, F0 9F 98 80
        // (U+1F600) gives 2.
        if ((byte & 0xC0) != 0x80)
            ++units;
        if (byte >= 0xF0)
            ++units;
    }
    return units;
}

}

json ReaderPageProtocol::updateInput(std::string_view markdown, int sequence, int imageGeneration)
{
    auto split = FrontMatter::split(markdown);
    json input = {
        { "markdown", std::move(split.body) },
        { "sequence", sequence },
        { "imageGeneration", imageGeneration },
    };
    addFrontMatter(input, split.frontMatter);
    return input;
}

// Gives (offset, length) pairs counted from the start of the whole markdown, not of the body. They
// follow each other without gaps to the end of the text. The result is empty when the slice size
// is 0 or the body is shorter than one slice.
std::vector<std::pair<std::size_t, std::size_t>> ReaderPageProtocol::bodySlices(std::string_view markdown, std::size_t sliceBytes)
{
    std::vector<std::pair<std::size_t, std::size_t>> slices;
    const std::size_t start = FrontMatter::bodyStart(markdown);
    if (sliceBytes == 0 || markdown.size() - start < sliceBytes)
        return slices;
    for (std::size_t at = start; at < markdown.size();) {
        std::size_t end = std::min(markdown.size(), at + sliceBytes);
        // Steps back to a character boundary but keeps at least one byte, so the outer loop moves
        // on. With slices of 4 bytes, "abc" followed by C3 A9 and "d" has its first end moved from
        // 4 to 3, giving (0, 3) and (3, 3).
        while (end > at + 1 && !startsCharacter(markdown, end))
            --end;
        // A character longer than a slice goes whole.
        while (end < markdown.size() && !startsCharacter(markdown, end))
            ++end;
        slices.emplace_back(at, end - at);
        at = end;
    }
    return slices;
}

json ReaderPageProtocol::slicedInput(std::string_view markdown, std::size_t slices, int sequence, int imageGeneration)
{
    json input = {
        { "markdownSlices", slices },
        { "sequence", sequence },
        { "imageGeneration", imageGeneration },
    };
    // Only the part before the body is split, so a long body is not processed again here.
    addFrontMatter(input, FrontMatter::split(markdown.substr(0, FrontMatter::bodyStart(markdown))).frontMatter);
    return input;
}

// Finds the one stretch that differs, as lengths kept at both ends plus the new text between them.
// The lengths are UTF-16 units, as JavaScript strings count them. Turning "hello" into "hallo"
// gives keep 1, keepEnd 3 and text "a". There is no edit when the front matter differs in any byte
// or either body is not valid UTF-8, since the unit counts rely on that.
std::optional<ReaderPageProtocol::BodyEdit> ReaderPageProtocol::bodyEdit(std::string_view oldMarkdown, std::string_view newMarkdown)
{
    const std::size_t start = FrontMatter::bodyStart(newMarkdown);
    if (FrontMatter::bodyStart(oldMarkdown) != start || oldMarkdown.substr(0, start) != newMarkdown.substr(0, start))
        return std::nullopt;
    const auto oldBody = oldMarkdown.substr(start);
    const auto newBody = newMarkdown.substr(start);
    if (!isValidUTF8(oldBody) || !isValidUTF8(newBody))
        return std::nullopt;
    const std::size_t shorter = std::min(oldBody.size(), newBody.size());
    std::size_t prefix = static_cast<std::size_t>(
        std::mismatch(oldBody.begin(), oldBody.begin() + static_cast<std::ptrdiff_t>(shorter), newBody.begin()).first - oldBody.begin());
    // Characters can share lead bytes: C3 A9 and C3 A8 agree in their first byte, so the prefix
    // goes back from 1 to 0 and the whole character is replaced.
    while (prefix > 0 && (!startsCharacter(oldBody, prefix) || !startsCharacter(newBody, prefix)))
        --prefix;
    std::size_t suffix = 0;
    // The bound keeps the suffix from overlapping the prefix. From "aa" to "aaa" the prefix is 2
    // and the suffix must stay 0; a suffix of 2 would make the length of the replaced text, 3 - 2
    // - 2, wrap around.
    while (suffix < shorter - prefix && oldBody[oldBody.size() - 1 - suffix] == newBody[newBody.size() - 1 - suffix])
        ++suffix;
    // Checking the old body is enough, because the suffix bytes are the same in both.
    while (suffix > 0 && !startsCharacter(oldBody, oldBody.size() - suffix))
        --suffix;
    return BodyEdit { utf16Units(oldBody.substr(0, prefix)), utf16Units(oldBody.substr(oldBody.size() - suffix)),
        std::string(newBody.substr(prefix, newBody.size() - suffix - prefix)) };
}

// The markdown serves only for its front matter here; the body's change travels in the edit, next
// to the base number it is given with.
json ReaderPageProtocol::editInput(std::string_view markdown, const BodyEdit& edit, int base, int sequence, int imageGeneration)
{
    json input = {
        { "edit", { { "base", base }, { "keep", edit.keep }, { "keepEnd", edit.keepEnd }, { "text", edit.text } } },
        { "sequence", sequence },
        { "imageGeneration", imageGeneration },
    };
    addFrontMatter(input, FrontMatter::split(markdown.substr(0, FrontMatter::bodyStart(markdown))).frontMatter);
    return input;
}

// Only a literal true counts; a missing or non-boolean field reads as false.
bool ReaderPageProtocol::needsText(const json& result)
{
    if (!result.is_object())
        return false;
    auto found = result.find("needsText");
    return found != result.end() && found->is_boolean() && found->get<bool>();
}

// Two ranges 3 to 5 and 8 to 9 become [[3,5],[8,9]].
json ReaderPageProtocol::changeRanges(const std::vector<std::pair<int, int>>& ranges)
{
    json result = json::array();
    for (auto [lower, upper] : ranges)
        result.push_back(json::array({ lower, upper }));
    return result;
}

}
