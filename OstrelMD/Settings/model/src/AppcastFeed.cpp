/*
 * Reads an update feed into a list of releases and picks the newest one above a given version.
 * Expat calls the handlers as it meets elements and text, and they share one ParseState: an item
 * is opened at its start tag, filled from its title and enclosure, and kept at its end tag if it
 * is complete. Breaking a limit or declaring a document type fails the whole feed. Signatures are
 * only stored here, not checked.
 */
#include <Settings/AppcastFeed.h>

#include <Settings/UpdateSignature.h>

#include <expat.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace ostrel {

namespace {

// Expat reports namespaced names as "<uri> <local>".
const std::string updateAttribute = std::string(appcastNamespace) + " ";

// The item is set only between an item's start and end tags, so the handlers use it to tell an
// item's title from the channel's.
struct ParseState {
    XML_Parser parser = nullptr;
    AppcastFeed feed;
    bool failed = false;
    int depth = 0;
    std::optional<AppcastItem> item;
    std::size_t itemCount = 0;
    bool inTitle = false;
    std::string text;

    void fail()
    {
        // Stopping with XML_FALSE ends the parse for good, but Expat may still deliver a callback
        // or two. The flag lets parse() refuse the feed whatever those do.
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

// Elements in a namespace arrive with its URI in front, so a bare name matches only elements
// without a namespace.
bool isPlainName(const char* name, std::string_view expected)
{
    return std::string_view(name) == expected;
}

void startElement(void* data, const char* name, const char** attributes)
{
    auto& state = *static_cast<ParseState*>(data);
    ++state.depth;
    // Depth 32 is still accepted; the 33rd nested element fails the feed.
    if (state.depth > 32) {
        state.fail();
        return;
    }
    if (isPlainName(name, "item")) {
        // Items are counted as they open, so those dropped later as incomplete use up the limit
        // too.
        if (++state.itemCount > AppcastFeed::maximumItems) {
            state.fail();
            return;
        }
        state.item = AppcastItem {};
        return;
    }
    if (!state.item)
        return;
    if (isPlainName(name, "title")) {
        state.inTitle = true;
        state.text.clear();
        return;
    }
    if (!isPlainName(name, "enclosure"))
        return;
    // Expat passes names and values in turn, ending with a null pointer, hence the steps of two.
    for (const char** attribute = attributes; attribute[0] && attribute[1]; attribute += 2) {
        std::string_view key(attribute[0]);
        std::string_view value(attribute[1]);
        if (value.size() > AppcastFeed::maximumTextBytes) {
            state.fail();
            return;
        }
        // A length that isn't a number leaves the field as it was, since from_chars writes nothing
        // on failure; "12ab" gives 12.
        if (key == "url")
            state.item->url = value;
        else if (key == "length")
            std::from_chars(value.data(), value.data() + value.size(), state.item->length);
        else if (key.starts_with(updateAttribute)) {
            auto local = key.substr(updateAttribute.size());
            if (local == "version")
                state.item->version = value;
            else if (local == "shortVersionString")
                state.item->displayVersion = value;
            else if (local == "edSignature")
                state.item->signature = value;
        }
    }
}

void endElement(void* data, const char* name)
{
    auto& state = *static_cast<ParseState*>(data);
    --state.depth;
    if (state.inTitle && isPlainName(name, "title")) {
        state.inTitle = false;
        if (state.item)
            state.item->title = state.text;
        return;
    }
    if (isPlainName(name, "item") && state.item) {
        auto item = std::move(*state.item);
        state.item.reset();
        // A release that lacks its version, URL or signature can't be offered, so it is left out
        // while the rest of the feed stays usable.
        if (item.version.empty() || item.url.empty() || item.signature.empty())
            return;
        if (item.displayVersion.empty())
            item.displayVersion = item.version;
        state.feed.items.push_back(std::move(item));
    }
}

void characters(void* data, const char* text, int length)
{
    auto& state = *static_cast<ParseState*>(data);
    if (!state.inTitle)
        return;
    // Expat may split one title over several calls, so pieces are appended and the limit is tested
    // against their sum.
    if (state.text.size() + static_cast<std::size_t>(length) > AppcastFeed::maximumTextBytes) {
        state.fail();
        return;
    }
    state.text.append(text, static_cast<std::size_t>(length));
}

// A document type declaration could bring entity declarations: a feed has no use for one.
void doctypeStarted(void* data, const char*, const char*, const char*, int)
{
    static_cast<ParseState*>(data)->fail();
}

void entityDeclared(void* data, const char*, int, const char*, int, const char*, const char*, const char*, const char*)
{
    static_cast<ParseState*>(data)->fail();
}

}

std::optional<AppcastFeed> AppcastFeed::parse(std::string_view xml)
{
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS(nullptr, ' '), XML_ParserFree);
    if (!parser)
        return std::nullopt;
    ParseState state;
    // The handlers need the parser itself in order to stop it from fail().
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characters);
    XML_SetStartDoctypeDeclHandler(parser.get(), doctypeStarted);
    XML_SetEntityDeclHandler(parser.get(), entityDeclared);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // XML_Parse takes its length as an int, so a longer text must be refused before the cast.
    if (xml.size() > static_cast<std::size_t>(INT32_MAX))
        return std::nullopt;
    // XML_TRUE marks this as the whole document, which makes a text that breaks off early an
    // error. A well-formed one without items gives an empty feed, not a failure.
    auto status = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    if (status != XML_STATUS_OK || state.failed)
        return std::nullopt;
    return std::move(state.feed);
}

// With 1.9 running and 1.9, 1.10 and 1.2 in the feed, only 1.10 passes the first test, because
// runs of digits compare as numbers. Among equal versions the first in the feed wins.
std::optional<AppcastItem> AppcastFeed::newestAbove(std::string_view currentVersion) const
{
    const AppcastItem* newest = nullptr;
    for (const auto& item : items) {
        if (compareVersions(item.version, currentVersion) <= 0)
            continue;
        if (!newest || compareVersions(item.version, newest->version) > 0)
            newest = &item;
    }
    if (!newest)
        return std::nullopt;
    return *newest;
}

}
