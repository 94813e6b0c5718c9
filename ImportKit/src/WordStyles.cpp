/*
 * Turns the style and numbering parts of a Word document into lookup tables, then answers from
 * them which role a paragraph has, which character format its styles give a run, and how a list
 * level is numbered. The constructors do all the reading; the later queries are const and only
 * follow ids through the tables. Styles inherit through basedOn, so role and runFormat both work
 * on the list that chain returns, nearest style first. WordNumbering keeps its own WordStyles
 * because a list definition can be reached through a style.
 */
#include <ImportKit/WordStyles.h>

#include "WordNamesPrivate.h"
#include "WordTextPrivate.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace ostrel {

using wordNames::w;

namespace {

// Compared with lowercased style names, so an entry must be lower case to match.
constexpr std::array<std::string_view, 6> codeParagraphNames = { "code", "source code", "html preformatted",
    "preformatted text", "verbatim", "macro text" };
constexpr std::array<std::string_view, 5> inlineCodeNames = { "inline code", "html code", "verbatim char",
    "source code char", "code char" };
// Bounds one inheritance walk: a longer chain is cut after 32 styles and the remaining ancestors
// have no effect.
constexpr std::size_t maximumChain = 32;
// Links are followed from depth 0 to 7, so abstractLevels looks at up to eight definitions; this
// also ends links that form a loop.
constexpr int maximumLinkDepth = 7;

template<typename List> bool contains(const List& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A missing child and a child without val both give nullopt, so callers need one fallback for the
// two cases.
std::optional<std::string> childValue(const XML::Element& element, std::string_view child)
{
    if (const XML::Element* found = element.element(w, child))
        return found->attribute(w, "val");
    return std::nullopt;
}

std::optional<std::int64_t> childInteger(const XML::Element& element, std::string_view child)
{
    if (auto value = childValue(element, child))
        return wordText::integer(*value);
    return std::nullopt;
}

// The whole rest of the text must be a number from 1 to 9. With the prefix "heading ", "heading 3"
// gives 3, while "heading 10" and "heading 3 char" give nullopt.
std::optional<int> levelAfter(std::string_view text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return std::nullopt;
    auto value = wordText::integer(text.substr(prefix.size()));
    if (!value || *value < 1 || *value > 9)
        return std::nullopt;
    return int(*value);
}

}

// A property that is not mentioned stays unset rather than false, which is how merged tells
// "inherit" from "explicitly off".
RunFormat::RunFormat(const XML::Element* properties)
{
    if (!properties)
        return;
    bold = toggle("b", *properties);
    italic = toggle("i", *properties);
    auto doubleStrike = toggle("dstrike", *properties);
    // Double strike decides only when it is on. If it is absent or off, the plain strike toggle is
    // used, so a dstrike of 0 does not hide a strike that is on.
    strike = doubleStrike == std::optional<bool>(true) ? std::optional<bool>(true) : toggle("strike", *properties);
    hidden = toggle("vanish", *properties);
    vertAlign = childValue(*properties, "vertAlign");
    if (const XML::Element* fonts = properties->element(w, "rFonts")) {
        std::vector<std::string> values;
        for (auto name : { "ascii", "hAnsi" }) {
            if (auto value = fonts->attribute(w, name))
                values.push_back(*value);
        }
        // One monospace font among the two is enough. With neither attribute present the field
        // stays unset, so an inherited value survives the merge.
        if (!values.empty())
            monospace = std::any_of(values.begin(), values.end(), [](auto& value) { return wordText::isMonospaceFont(value); });
    }
}

// An element without val means on, since the missing value is read as "1". Only 0, false and off,
// in any letter case, switch the property off.
std::optional<bool> RunFormat::toggle(std::string_view local, const XML::Element& properties)
{
    const XML::Element* element = properties.element(w, local);
    if (!element)
        return std::nullopt;
    std::string value = wordText::lowercased(element->attribute(w, "val").value_or("1"));
    return !(value == "0" || value == "false" || value == "off");
}

// Lays other over this format: a field set in other wins even when its value is false. Callers
// must therefore merge from the farthest ancestor towards the nearest style.
RunFormat RunFormat::merged(const RunFormat& other) const
{
    RunFormat result = *this;
    if (other.bold)
        result.bold = other.bold;
    if (other.italic)
        result.italic = other.italic;
    if (other.strike)
        result.strike = other.strike;
    if (other.monospace)
        result.monospace = other.monospace;
    if (other.hidden)
        result.hidden = other.hidden;
    if (other.vertAlign)
        result.vertAlign = other.vertAlign;
    return result;
}

WordStyles::WordStyles(const XML::Element* root)
{
    if (!root)
        return;
    for (const XML::Element* element : root->elements(w, "style")) {
        auto id = element->attribute(w, "styleId");
        // Styles are found and inherited by id alone, so one without an id could not be reached.
        if (!id)
            continue;
        Style style;
        style.id = *id;
        style.type = element->attribute(w, "type").value_or("paragraph");
        style.name = childValue(*element, "name").value_or(*id);
        style.basedOn = childValue(*element, "basedOn");
        if (const XML::Element* paragraph = element->element(w, "pPr")) {
            style.outlineLevel = childInteger(*paragraph, "outlineLvl");
            if (const XML::Element* numbering = paragraph->element(w, "numPr")) {
                // The style has numbering only if numId is present; a missing or unreadable ilvl
                // means level 0.
                if (auto numId = childValue(*numbering, "numId"))
                    style.numbering = Numbering { *numId, childInteger(*numbering, "ilvl").value_or(0) };
            }
        }
        style.run = RunFormat(element->element(w, "rPr"));
        std::string isDefault = wordText::lowercased(element->attribute(w, "default").value_or(""));
        style.isDefault = isDefault == "1" || isDefault == "true" || isDefault == "on";
        // If several paragraph styles are marked as default, the last one read is kept. The id has
        // to be copied before the style is moved into the table below.
        if (style.isDefault && style.type == "paragraph")
            defaultParagraph = style.id;
        styles[style.id] = std::move(style);
    }
}

// Follows basedOn and returns the styles nearest first, ending quietly at an unknown id, a
// repeated one or the length limit. If A is based on B and B on A, the result for A is A, B. The
// pointers refer to entries of styles, so they must not outlive this object.
std::vector<const WordStyles::Style*> WordStyles::chain(const std::optional<std::string>& id) const
{
    std::vector<const Style*> result;
    std::unordered_set<std::string> visited;
    std::optional<std::string> next = id;
    while (next) {
        auto it = styles.find(*next);
        if (it == styles.end() || !visited.insert(*next).second || result.size() >= maximumChain)
            break;
        result.push_back(&it->second);
        next = it->second.basedOn;
    }
    return result;
}

// An absent or unknown id falls back to the default paragraph style.
std::vector<const WordStyles::Style*> WordStyles::paragraphChain(const std::optional<std::string>& id) const
{
    if (id && styles.contains(*id))
        return chain(id);
    return chain(defaultParagraph);
}

std::optional<int> WordStyles::headingLevelFromName(std::string_view name)
{
    return levelAfter(name, "heading ");
}

std::optional<int> WordStyles::headingLevelFromStyleId(std::string_view styleId)
{
    return levelAfter(wordText::lowercased(styleId), "heading");
}

// Weighs the evidence in a fixed order: names of the style and its ancestors, then the paragraph's
// style id, then an outline level. All name tests run on one style before the next ancestor is
// tried, so the nearest style with a known name wins. A result of nullopt means that nothing
// matched.
std::optional<ParagraphRole> WordStyles::role(const std::optional<std::string>& styleId, std::optional<std::int64_t> outlineLevel) const
{
    using Kind = ParagraphRole::Kind;
    auto styleChain = paragraphChain(styleId);
    for (const Style* style : styleChain) {
        std::string name = wordText::lowercased(style->name);
        if (name == "title")
            return ParagraphRole { Kind::title };
        if (auto level = headingLevelFromName(name))
            return ParagraphRole { Kind::heading, *level };
        if (name == "quote" || name == "intense quote")
            return ParagraphRole { Kind::quote };
        if (contains(codeParagraphNames, name))
            return ParagraphRole { Kind::code };
        if (name == "toc heading")
            return ParagraphRole { Kind::tableOfContents };
        // The part after the first four characters must be a number: "toc 2" matches, "toc
        // figures" does not.
        if (name.starts_with("toc ") && name.size() > 4 && wordText::integer(std::string_view(name).substr(4)))
            return ParagraphRole { Kind::tableOfContents };
    }
    // Only the paragraph's own id is tested, not those of its ancestors. This works even when the
    // id is not in the table, so "Heading2" still gives level 2.
    if (styleId) {
        if (auto level = headingLevelFromStyleId(*styleId))
            return ParagraphRole { Kind::heading, *level };
    }
    // The paragraph's own outline level hides those of its styles, even when it is outside the
    // range accepted below. Otherwise the nearest style that has one supplies it.
    std::optional<std::int64_t> outline = outlineLevel;
    if (!outline) {
        for (const Style* style : styleChain) {
            if (style->outlineLevel) {
                outline = style->outlineLevel;
                break;
            }
        }
    }
    // Outline levels count from 0 and heading levels from 1, so 0 becomes heading 1 and 8 becomes
    // heading 9.
    if (outline && *outline >= 0 && *outline <= 8)
        return ParagraphRole { Kind::heading, int(*outline + 1) };
    return std::nullopt;
}

RunFormat WordStyles::runFormat(const std::optional<std::string>& paragraphStyle, const std::optional<std::string>& characterStyle,
    bool includeParagraph) const
{
    RunFormat result;
    if (includeParagraph) {
        auto styleChain = paragraphChain(paragraphStyle);
        // The chain is nearest first, so walking it backwards lets each style override its
        // ancestors.
        for (auto it = styleChain.rbegin(); it != styleChain.rend(); ++it)
            result = result.merged((*it)->run);
    }
    // Uses chain and not paragraphChain, because a run without a character style must not pick up
    // the default paragraph style here. Merging these styles last lets them override the
    // paragraph's.
    auto characterChain = chain(characterStyle);
    for (auto it = characterChain.rbegin(); it != characterChain.rend(); ++it) {
        RunFormat run = (*it)->run;
        // Set on a copy before the merge, so the name beats this style's own fonts, while a nearer
        // style with other fonts can still turn monospace off.
        if (contains(inlineCodeNames, wordText::lowercased((*it)->name)))
            run.monospace = true;
        result = result.merged(run);
    }
    return result;
}

// Records links between definitions without following them, so the order of definitions in the
// document does not matter; abstractLevels follows them on demand. Without a root the tables stay
// empty and level finds nothing.
WordNumbering::WordNumbering(const XML::Element* root, WordStyles styles)
    : styles(std::move(styles))
{
    if (!root)
        return;
    for (const XML::Element* abstract : root->elements(w, "abstractNum")) {
        auto id = abstract->attribute(w, "abstractNumId");
        if (!id)
            continue;
        abstracts[*id] = parseLevels(*abstract);
        if (auto link = childValue(*abstract, "numStyleLink"))
            links[*id] = *link;
        if (auto style = childValue(*abstract, "styleLink"))
            definesStyle[*style] = *id;
    }
    for (const XML::Element* num : root->elements(w, "num")) {
        auto numId = num->attribute(w, "numId");
        auto abstract = childValue(*num, "abstractNumId");
        if (!numId || !abstract)
            continue;
        Instance instance { *abstract, {}, {} };
        for (const XML::Element* override : num->elements(w, "lvlOverride")) {
            auto ilvl = wordText::integer(override->attribute(w, "ilvl").value_or(""));
            if (!ilvl)
                continue;
            // Start values are kept apart from replaced levels because an override may change only
            // the start of a level that still comes from the abstract definition.
            if (auto start = childInteger(*override, "startOverride"))
                instance.starts[*ilvl] = *start;
            if (const XML::Element* level = override->element(w, "lvl")) {
                // The key is the ilvl of the inner lvl element, not that of the enclosing
                // override.
                for (auto& [number, value] : parseLevel(*level))
                    instance.levels[number] = value;
            }
        }
        instances[*numId] = std::move(instance);
    }
}

// Returns one entry, or an empty map when ilvl is not an integer, so callers can loop over the
// result without checking it.
WordNumbering::Levels WordNumbering::parseLevel(const XML::Element& element)
{
    auto ilvl = wordText::integer(element.attribute(w, "ilvl").value_or(""));
    if (!ilvl)
        return {};
    Level level;
    level.format = childValue(element, "numFmt").value_or("decimal");
    level.start = childInteger(element, "start").value_or(0);
    if (const XML::Element* paragraph = element.element(w, "pPr")) {
        if (const XML::Element* indent = paragraph->element(w, "ind")) {
            auto value = indent->attribute(w, "left");
            // The start attribute is read only when left is absent. A value that is not a plain
            // integer leaves the indent unset.
            if (!value)
                value = indent->attribute(w, "start");
            if (value)
                level.indent = wordText::integer(*value);
        }
    }
    return { { *ilvl, level } };
}

WordNumbering::Levels WordNumbering::parseLevels(const XML::Element& element)
{
    Levels result;
    for (const XML::Element* level : element.elements(w, "lvl")) {
        for (auto& [number, value] : parseLevel(*level))
            result[number] = value;
    }
    return result;
}

// Prefers a linked definition to the levels stored under this id. If definition 5 links to a style
// that definition 2 defines, asking for 5 gives the levels of 2. Its own levels are used only when
// the link leads to no other definition.
std::optional<WordNumbering::Levels> WordNumbering::abstractLevels(const std::string& abstractId, int depth) const
{
    if (depth > maximumLinkDepth)
        return std::nullopt;
    if (auto link = links.find(abstractId); link != links.end()) {
        // The comparison with abstractId keeps a definition that links to its own style from
        // recursing into itself.
        if (auto defining = definesStyle.find(link->second); defining != definesStyle.end() && defining->second != abstractId)
            return abstractLevels(defining->second, depth + 1);
        for (const WordStyles::Style* style : styles.chain(link->second)) {
            if (!style->numbering)
                continue;
            if (auto instance = instances.find(style->numbering->id); instance != instances.end() && instance->second.abstract != abstractId)
                return abstractLevels(instance->second.abstract, depth + 1);
            // Only the nearest style with numbering counts; if its instance is unknown or leads
            // back here, the search falls through to the definition's own levels.
            break;
        }
    }
    if (auto it = abstracts.find(abstractId); it != abstracts.end())
        return it->second;
    return std::nullopt;
}

// A level given by the instance replaces the abstract one as a whole; the two are not merged field
// by field.
std::optional<WordNumbering::Level> WordNumbering::level(const std::string& numId, std::int64_t ilvl) const
{
    auto instance = instances.find(numId);
    if (instance == instances.end())
        return std::nullopt;
    std::optional<Level> result;
    if (auto own = instance->second.levels.find(ilvl); own != instance->second.levels.end()) {
        result = own->second;
    } else if (auto levels = abstractLevels(instance->second.abstract, 0)) {
        if (auto found = levels->find(ilvl); found != levels->end())
            result = found->second;
    }
    if (!result)
        return std::nullopt;
    // Applied last so that it affects both sources: a level that starts at 1 with a start override
    // of 5 is returned with start 5.
    if (auto start = instance->second.starts.find(ilvl); start != instance->second.starts.end())
        result->start = start->second;
    return result;
}

}
