#include <RenderKit/ReaderPageProtocol.h>

#include <RenderKit/FrontMatter.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel {

namespace {

using nlohmann::json;

// JSON integers as the page sends them: whole numbers within int, written without a fraction.
std::optional<int> integerMember(const json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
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

const std::string* stringMember(const json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        return nullptr;
    return found->get_ptr<const std::string*>();
}

}

std::optional<BridgeMessage::Value> BridgeMessage::decode(std::string_view body)
{
    // A raw NUL is never part of JSON text; the parser would stop at it and accept the rest.
    if (body.size() > maximumBytes || body.find('\0') != std::string_view::npos)
        return std::nullopt;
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
        double milliseconds = numberMember(object, "milliseconds").value_or(0);
        return DiagramsSettled { *sequence, *count, milliseconds };
    }
    return std::nullopt;
}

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

std::vector<RenderedHeading> ReaderPageProtocol::headingsFrom(const json& result)
{
    std::vector<RenderedHeading> headings;
    if (!result.is_object())
        return headings;
    auto list = result.find("headings");
    if (list == result.end())
        return headings;
    // A long outline comes as JSON text: one string crosses from the page far faster than
    // thousands of objects do.
    json parsed;
    if (list->is_string()) {
        parsed = json::parse(list->get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
        list = result.end();
    }
    const json& entries = list != result.end() ? *list : parsed;
    if (!entries.is_array())
        return headings;
    for (const auto& entry : entries)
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

int ReaderPageProtocol::integerFrom(const json& value)
{
    json holder = { { "v", value } };
    return integerMember(holder, "v").value_or(0);
}

json ReaderPageProtocol::updateInput(std::string_view markdown, int sequence, int imageGeneration)
{
    auto split = FrontMatter::split(markdown);
    json input = {
        { "markdown", std::move(split.body) },
        { "sequence", sequence },
        { "imageGeneration", imageGeneration },
    };
    if (split.frontMatter) {
        input["lineOffset"] = split.frontMatter->lineCount;
        json entries = json::array();
        for (const auto& entry : split.frontMatter->entries) {
            if (const auto* text = entry.value.asText())
                entries.push_back(json::array({ entry.key, *text }));
            else if (const auto* list = entry.value.asList())
                entries.push_back(json::array({ entry.key, *list }));
        }
        input["frontMatter"] = std::move(entries);
    }
    return input;
}

json ReaderPageProtocol::changeRanges(const std::vector<std::pair<int, int>>& ranges)
{
    json result = json::array();
    for (auto [lower, upper] : ranges)
        result.push_back(json::array({ lower, upper }));
    return result;
}

}
