/*
 * Turns the content of a WordprocessingML paragraph into inlines in two stages. First
 * paragraphContent and run walk the XML and push segments, each an atom with a format and a link,
 * into a SegmentList that joins some neighbouring texts on the way. Then inlines consumes the
 * segments front to back and nests them in link, strong, emphasis, strikethrough and raised or
 * lowered wrappers. Simple fields pass through evaluateField during the walk, while complex fields
 * enter the list as separate begin, instruction, separate and end atoms. Segments hold pointers to
 * formats and links interned in the converter, so they must not outlive it.
 */
#include "ConverterPrivate.h"

#include "UnicodePrivate.h"
#include "WordNamesPrivate.h"
#include "WordTextPrivate.h"

#include <array>
#include <charconv>
#include <malloc.h>
#include <unordered_map>
#include <unordered_set>

namespace ostrel::docx {

using wordNames::w;

namespace {

// Skipped without a report entry. A name in neither this set nor a branch of paragraphContent is
// counted as unknown, and its children are still walked.
const std::unordered_set<std::string> ignoredInParagraph = { "pPr", "proofErr", "bookmarkEnd", "commentRangeStart",
    "commentRangeEnd", "permStart", "permEnd", "smartTagPr", "customXmlPr", "moveFromRangeStart", "moveFromRangeEnd",
    "moveToRangeStart", "moveToRangeEnd" };
// Having delText here keeps deleted text out of the result even when no enclosing del element was
// dropped. rPr is listed because run reads it separately, before the children.
const std::unordered_set<std::string> ignoredInRun = { "rPr", "softHyphen", "delText", "lastRenderedPageBreak",
    "commentReference", "annotationRef", "separator", "continuationSeparator", "footnoteRef", "endnoteRef" };

// Keys are offsets from 0xF000, as symbolText computes them: code 0xF0B7 looks up 0xB7 and gives
// the bullet U+2022.
const std::unordered_map<std::uint32_t, char32_t>& symbolFontCharacters()
{
    static const std::unordered_map<std::uint32_t, char32_t> table = { { 0x22, U'\u2200' }, { 0x24, U'\u2203' },
        { 0x27, U'\u220B' }, { 0x2A, U'\u2217' }, { 0x2D, U'\u2212' }, { 0xA3, U'\u2264' }, { 0xA5, U'\u221E' },
        { 0xAC, U'\u2190' }, { 0xAE, U'\u2192' }, { 0xB0, U'\u00B0' }, { 0xB1, U'\u00B1' }, { 0xB3, U'\u2265' },
        { 0xB4, U'\u00D7' }, { 0xB7, U'\u2022' }, { 0xB9, U'\u2260' } };
    return table;
}

// Serves every font whose lowercased name starts with "wingdings", so numbered variants share
// these marks.
const std::unordered_map<std::uint32_t, char32_t>& wingdingsCharacters()
{
    static const std::unordered_map<std::uint32_t, char32_t> table = { { 0x6F, U'\u25A1' }, { 0xA8, U'\u25A1' },
        { 0xFB, U'\u2718' }, { 0xFC, U'\u2714' }, { 0xFD, U'\u2612' }, { 0xFE, U'\u2611' } };
    return table;
}

// Indexed by the position of a Latin letter in the alphabet. Both strings must keep exactly 26
// characters, because symbolText checks only the letter range before indexing.
const std::u32string greekLower = U"\u03B1\u03B2\u03C7\u03B4\u03B5\u03C6\u03B3\u03B7\u03B9\u03D5\u03BA\u03BB\u03BC\u03BD\u03BF\u03C0\u03B8\u03C1\u03C3\u03C4\u03C5\u03D6\u03C9\u03BE\u03C8\u03B6";
const std::u32string greekUpper = U"\u0391\u0392\u03A7\u0394\u0395\u03A6\u0393\u0397\u0399\u03D1\u039A\u039B\u039C\u039D\u039F\u03A0\u0398\u03A1\u03A3\u03A4\u03A5\u03C2\u03A9\u039E\u03A8\u0396";

bool isControl(std::uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}

// MARK: Segments

void SegmentList::push(Segment segment)
{
    using Kind = Segment::Atom::Kind;
    // Counts the complex fields still open, so that joinsNeighbouringText can keep texts inside
    // them apart. An end without a begin leaves the count at zero.
    if (segment.atom.kind == Kind::field) {
        if (segment.atom.field == Segment::Field::Kind::begin)
            ++m_openFields;
        else if (segment.atom.field == Segment::Field::Kind::end && m_openFields > 0)
            --m_openFields;
    } else if (segment.atom.kind == Kind::text && !m_segments.empty()) {
        Segment& last = m_segments.back();
        // Format and link are compared by address, which works because interning gives equal
        // values one address. Pointers that did not come from internFormat and internLink would
        // defeat the join.
        if (last.atom.kind == Kind::text && last.format == segment.format && last.link == segment.link
            && joinsNeighbouringText(segment)) {
            last.atom.text += segment.atom.text.view();
            return;
        }
    }
    m_segments.push_back(std::move(segment));
}

// Tells whether a text may be appended to an equal neighbour without changing the final inlines.
// Monospace text may join anywhere, since InlineNesting gathers it into one code span anyway.
// Other text may join only where it will end up unwrapped at the top level, because mergeTexts
// would join it there later, whereas texts inside a wrapper stay separate inlines.
bool SegmentList::joinsNeighbouringText(const Segment& segment) const
{
    const RunFormat& format = *segment.format;
    if (format.monospace == std::optional<bool>(true))
        return true;
    // Text inside a field may still be given a link or be replaced by evaluateField, so it is not
    // yet known to be plain.
    if (m_scope != Scope::paragraph || m_openFields > 0 || segment.link)
        return false;
    auto set = [](const std::optional<bool>& value) { return value == std::optional<bool>(true); };
    bool raisedOrLowered = format.vertAlign == std::optional<std::string>("superscript")
        || format.vertAlign == std::optional<std::string>("subscript");
    return !set(format.bold) && !set(format.italic) && !set(format.strike) && !raisedOrLowered;
}

// Combines the fields with the usual factor of 31. An unset flag adds 0, false adds 1 and true
// adds 2, so unset and false hash apart. A field read here must also take part in the equality of
// formats, or equal formats could hash differently.
std::size_t Converter::RunFormatHash::operator()(const RunFormat& format) const
{
    std::size_t hash = std::hash<std::optional<std::string>> {}(format.vertAlign);
    for (const std::optional<bool>& flag : { format.bold, format.italic, format.strike, format.monospace, format.hidden })
        hash = hash * 31 + (flag ? (*flag ? 2 : 1) : 0);
    return hash;
}

// Inserting an equal format again yields the element already stored, so equal formats share one
// address. The container must keep element addresses stable while it grows, since segments hold on
// to them.
const RunFormat* Converter::internFormat(const RunFormat& format)
{
    return &*m_formats.insert(format).first;
}

// Gives equal link targets one address, as internFormat does for formats. Layer keys also view the
// stored string directly.
const std::string* Converter::internLink(std::string_view link)
{
    return &*m_links.emplace(link).first;
}

// MARK: Paragraph content

void Converter::paragraphContent(const Elements& elements, const RunFormat* format, const std::string* link,
    std::vector<std::string>& bookmarks, SegmentList& out)
{
    for (const XML::Element* element : elements) {
        const std::string& local = element->name.local();
        // From other namespaces only the fallback of AlternateContent and equations are used.
        // Anything else is counted as unknown and, unlike an unknown element of the main
        // namespace, not descended into.
        if (element->name.namespaceURI() != w) {
            if (local == "AlternateContent") {
                paragraphContent(fallbackContent(element->elements()), format, link, bookmarks, out);
            } else if (local == "oMath" || local == "oMathPara") {
                // Counted before the text is read, so an equation without text still shows in the
                // report.
                ++report.equations;
                std::string text;
                equationText(*element, text);
                if (!text.empty())
                    out.push(Segment { Segment::Atom::makeCode(std::move(text)), format, link });
            } else {
                countUnknown(local);
            }
            continue;
        }
        if (local == "r") {
            run(*element, format, link, out);
        } else if (local == "hyperlink") {
            auto target = hyperlinkTarget(*element);
            // A hyperlink without a usable target passes on the outer link, so its text is kept
            // either way.
            paragraphContent(element->elements(), format, target ? internLink(*target) : link, bookmarks, out);
        } else if (local == "ins" || local == "moveTo") {
            // Insertions are kept and deletions dropped, so the result reads as if every tracked
            // change had been accepted.
            report.trackedChanges = true;
            paragraphContent(element->elements(), format, link, bookmarks, out);
        } else if (local == "del" || local == "moveFrom") {
            report.trackedChanges = true;
        } else if (local == "fldSimple") {
            // The field's result is gathered in a list of its own, because evaluateField may add a
            // link to it or replace it. The fieldResult scope keeps non-monospace texts apart
            // until then; pushing the outcome into out applies the joining rules of that list.
            SegmentList inner(SegmentList::Scope::fieldResult);
            // Bookmarks go straight to the caller's list, so they survive even when evaluateField
            // discards the result.
            paragraphContent(element->elements(), format, link, bookmarks, inner);
            for (Segment& segment : evaluateField(element->attribute(w, "instr").value_or(""), inner.take(), std::nullopt))
                out.push(std::move(segment));
        } else if (local == "smartTag" || local == "customXml" || local == "dir" || local == "bdo") {
            paragraphContent(element->elements(), format, link, bookmarks, out);
        } else if (local == "sdt") {
            if (skipsContentControl(element->elements()))
                continue;
            // A control without sdtContent contributes nothing.
            if (const XML::Element* content = element->element(w, "sdtContent"))
                paragraphContent(content->elements(), format, link, bookmarks, out);
        } else if (local == "bookmarkStart") {
            if (auto name = element->attribute(w, "name"))
                bookmarks.push_back(*name);
        } else if (local == "br" || local == "cr") {
            out.push(Segment { Segment::Atom::makeLineBreak(), format, link });
        } else if (ignoredInParagraph.contains(local)) {
            continue;
        } else {
            // The element is reported, but its children are walked with the same format and link,
            // so text inside an unfamiliar wrapper is not lost.
            countUnknown(local);
            paragraphContent(element->elements(), format, link, bookmarks, out);
        }
    }
}

// Emits the atoms of one run. Every atom shares one interned format and the given link; inherited
// is dereferenced and must not be null.
void Converter::run(const XML::Element& element, const RunFormat* inherited, const std::string* link, SegmentList& out)
{
    const XML::Element* properties = element.element(w, "rPr");
    std::optional<std::string> characterStyle;
    if (properties) {
        if (const XML::Element* style = properties->element(w, "rStyle"))
            characterStyle = style->attribute(w, "val");
    }
    // Merging goes from general to specific: the inherited format, then the character style, then
    // the run's own properties. The order matters because each step is merged onto the outcome of
    // the one before.
    const RunFormat* format
        = internFormat(inherited->merged(styles.runFormat(std::nullopt, characterStyle, false)).merged(RunFormat(properties)));
    // Leaving before the children are handled means a hidden run also numbers no notes and counts
    // no objects or symbols.
    if (format->hidden == std::optional<bool>(true))
        return;
    auto add = [&](Segment::Atom atom) { out.push(Segment { std::move(atom), format, link }); };
    // A lambda cannot name itself, so it receives itself as self in order to recurse into the
    // fallback of AlternateContent.
    auto handle = [&](const XML::Element& child, auto& self) -> void {
        const std::string& local = child.name.local();
        if (child.name.namespaceURI() != w) {
            if (local == "AlternateContent") {
                for (const XML::Element* inner : fallbackContent(child.elements()))
                    self(*inner, self);
            }
            return;
        }
        if (local == "t") {
            add(Segment::Atom::makeText(child.text()));
        } else if (local == "tab" || local == "ptab") {
            add(Segment::Atom::makeText(" "));
        } else if (local == "br" || local == "cr") {
            auto type = child.attribute(w, "type");
            // Page and column breaks leave nothing behind. A break with no type, or with another
            // one, becomes a line break.
            if (!(type == std::optional<std::string>("page") || type == std::optional<std::string>("column")))
                add(Segment::Atom::makeLineBreak());
        } else if (local == "noBreakHyphen") {
            add(Segment::Atom::makeText("-"));
        } else if (local == "drawing") {
            if (auto atom = drawing(child))
                add(std::move(*atom));
        } else if (local == "pict") {
            if (auto atom = vmlPicture(child))
                add(std::move(*atom));
        } else if (local == "object") {
            // Embedded objects are only counted; nothing inside them is read.
            ++report.objects;
        } else if (local == "ruby") {
            for (const XML::Element* base : child.elements(w, "rubyBase")) {
                // Only the base text of a ruby is kept, not its reading. The base runs inherit
                // this run's merged format, so formatting on the outer run reaches them.
                for (const XML::Element* inner : base->elements(w, "r"))
                    run(*inner, format, link, out);
            }
        } else if (local == "footnoteReference" || local == "endnoteReference") {
            auto id = child.attribute(w, "id");
            if (!id)
                return;
            // The prefix keeps the two kinds apart, since a footnote and an endnote may carry the
            // same id: id 3 gives "footnote:3" or "endnote:3".
            std::string key = std::string(local == "footnoteReference" ? "footnote" : "endnote") + ":" + *id;
            if (auto number = noteNumber(key))
                add(Segment::Atom::makeNote(*number));
        } else if (local == "fldChar") {
            using Field = Segment::Field::Kind;
            auto type = child.attribute(w, "fldCharType");
            // Form data sits inside the begin mark, so the checkbox state is read here and carried
            // by the atom.
            if (type == std::optional<std::string>("begin"))
                add(Segment::Atom::makeField(Field::begin, formCheckbox(child.elements())));
            else if (type == std::optional<std::string>("separate"))
                add(Segment::Atom::makeField(Field::separate));
            else if (type == std::optional<std::string>("end"))
                add(Segment::Atom::makeField(Field::end));
        } else if (local == "instrText") {
            // One instruction may be spread over several runs; each piece becomes its own atom, in
            // document order.
            add(Segment::Atom::makeField(Segment::Field::Kind::instruction, std::nullopt, child.text()));
        } else if (local == "sym") {
            // A symbol that symbolText cannot translate leaves no text and is counted instead.
            if (auto text = symbolText(child))
                add(Segment::Atom::makeText(std::move(*text)));
            else
                ++report.symbols;
        } else if (ignoredInRun.contains(local)) {
            return;
        } else {
            countUnknown(local);
        }
    };
    for (const XML::Element* child : element.elements())
        handle(*child, handle);
}

// Takes the piece in front of the colon, lowercased: "MAILTO:someone" gives "mailto". A target
// without a colon comes back whole, so a plain file name matches none of the schemes that callers
// accept.
std::string linkScheme(std::string_view target)
{
    auto parts = wordText::pieces(target, ':');
    return parts.empty() ? std::string() : wordText::lowercased(parts.front());
}

std::optional<std::string> Converter::hyperlinkTarget(const XML::Element& element) const
{
    // An external relationship takes precedence over an anchor. An id that is unknown or names an
    // internal relationship falls through to the anchor alone.
    if (auto id = element.attribute(wordNames::r, "id")) {
        if (auto it = relationships->find(*id); it != relationships->end() && it->second.external) {
            std::string scheme = linkScheme(it->second.target);
            // Only these three schemes become links. Any other external target gives no link even
            // when an anchor is present, and the caller then keeps the plain text.
            if (scheme != "http" && scheme != "https" && scheme != "mailto")
                return std::nullopt;
            std::string target = it->second.target;
            if (auto anchor = element.attribute(w, "anchor"))
                target += "#" + *anchor;
            return target;
        }
    }
    // An anchor on its own points into the same document. The marker in front distinguishes it
    // from an external target.
    if (auto anchor = element.attribute(w, "anchor"))
        return internalLinkMarker + *anchor;
    return std::nullopt;
}

// Decides whether a content control is left out, and records the reason in the report as it does
// so. Only the first sdtPr is consulted; a control without one is kept.
bool Converter::skipsContentControl(const Elements& children)
{
    const XML::Element* properties = nullptr;
    for (const XML::Element* child : children) {
        if (child->name.is(w, "sdtPr")) {
            properties = child;
            break;
        }
    }
    if (!properties)
        return false;
    // While this element is present the control shows its prompt text rather than something
    // entered, so the content is skipped.
    if (properties->element(w, "showingPlcHdr")) {
        ++report.placeholders;
        return true;
    }
    if (const XML::Element* gallery = properties->element(w, "docPartObj")) {
        // Only the table of contents gallery is dropped; controls from other galleries keep their
        // content.
        if (const XML::Element* kind = gallery->element(w, "docPartGallery");
            kind && kind->attribute(w, "val") == std::optional<std::string>("Table of Contents")) {
            report.tableOfContents = true;
            return true;
        }
    }
    return false;
}

// Appends the text of each "t" element in depth-first order, whatever its namespace. Layout is not
// marked, so a fraction with 1 over 2 yields "12".
void equationText(const XML::Element& element, std::string& text)
{
    if (element.name.local() == "t")
        text += element.text();
    for (const XML::Element* child : element.elements())
        equationText(*child, text);
}

// MARK: Fields, symbols and checkboxes

std::optional<bool> formCheckbox(const Elements& children)
{
    // The outcome has three states: nullopt when the form data is absent or describes no checkbox,
    // otherwise whether the box is ticked.
    const XML::Element* data = nullptr;
    for (const XML::Element* child : children) {
        if (child->name.is(w, "ffData")) {
            data = child;
            break;
        }
    }
    if (!data)
        return std::nullopt;
    const XML::Element* box = data->element(w, "checkBox");
    if (!box)
        return std::nullopt;
    // The current state wins over the default one. With neither element present the box counts as
    // unticked.
    const XML::Element* value = box->element(w, "checked");
    if (!value)
        value = box->element(w, "default");
    if (!value)
        return false;
    // An element without a val attribute means true, as usual for on/off properties, hence the
    // fallback "1".
    std::string text = wordText::lowercased(value->attribute(w, "val").value_or("1"));
    return !(text == "0" || text == "false" || text == "off");
}

// Translates a symbol's hexadecimal code and font into text. It gives nullopt for a missing or
// malformed code and for one without a known character, which run then counts.
std::optional<std::string> symbolText(const XML::Element& symbol)
{
    auto code = symbol.attribute(w, "char");
    if (!code || code->empty())
        return std::nullopt;
    std::string_view digits = *code;
    // std::from_chars accepts no leading plus sign, so it is removed first.
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t c = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), c, 16);
    // The whole string must be consumed: "F0B7x" stops before the x and is rejected, as is a value
    // too large for 32 bits.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    std::string font = wordText::lowercased(symbol.attribute(w, "font").value_or(""));
    // Codes below 0xF000 are taken as Unicode whatever the font. Surrogates are refused because
    // they are not characters and have no valid UTF-8 form.
    if (c <= 0xEFFF) {
        // Control characters never reach the markdown; tab, line feed and carriage return are text.
        if ((c >= 0xD800 && c <= 0xDFFF) || (isControl(c) && c != 0x09 && c != 0x0A && c != 0x0D))
            return std::nullopt;
        return wordText::utf8(c);
    }
    // Cannot wrap around, because smaller codes have already returned above.
    std::uint32_t offset = c - 0xF000;
    if (font == "symbol") {
        // The table must come before the ranges below, since it overrides some of their codes:
        // offset 0x22 is U+2200 here, not a quotation mark.
        if (auto it = symbolFontCharacters().find(offset); it != symbolFontCharacters().end())
            return wordText::utf8(it->second);
        // Code 0xF067, the place of "g", gives index 6 and so gamma, U+03B3.
        if (c >= 0xF061 && c < 0xF061 + 26)
            return wordText::utf8(greekLower[c - 0xF061]);
        if (c >= 0xF041 && c < 0xF041 + 26)
            return wordText::utf8(greekUpper[c - 0xF041]);
        // Digits and the remaining punctuation sit at their ASCII positions: 0xF035 gives "5".
        if (offset >= 0x20 && offset <= 0x3F)
            return std::string(1, char(offset));
        return std::nullopt;
    }
    if (font.starts_with("wingdings")) {
        if (auto it = wingdingsCharacters().find(offset); it != wingdingsCharacters().end())
            return wordText::utf8(it->second);
    }
    return std::nullopt;
}

// Splits a field instruction at blanks, keeping quoted parts whole and without their quotes:
// HYPERLINK "a b" \l "c" gives HYPERLINK, a b, \l and c. An empty quoted part still yields a
// token, and an unclosed quote runs to the end of the instruction.
std::vector<std::string> fieldTokens(std::string_view instruction)
{
    std::vector<std::string> tokens;
    std::string current;
    bool quoted = false;
    importText::CharacterWalk walk(instruction);
    while (auto next = walk.next()) {
        std::string_view character = *next;
        if (character == "\"") {
            if (quoted)
                tokens.push_back(current);
            quoted = !quoted;
            current.clear();
            continue;
        }
        if (!quoted && importText::isBlank(character)) {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
            continue;
        }
        current += character;
    }
    if (!current.empty())
        tokens.push_back(current);
    return tokens;
}

// Applies an instruction to the field's stored result. An empty or unhandled instruction returns
// that result unchanged, so the text last shown by the field is kept.
Segments Converter::evaluateField(const std::string& instruction, Segments result, std::optional<bool> checkbox)
{
    auto tokens = fieldTokens(instruction);
    if (tokens.empty())
        return result;
    std::string keyword;
    // Uppercases ASCII letters only, so the keyword matches in any case and independently of the
    // locale.
    for (char c : tokens.front())
        keyword.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    if (keyword == "HYPERLINK") {
        if (tokens.size() < 2)
            return result;
        std::optional<std::string> target, anchor;
        // The first token that is neither a switch nor a switch's argument becomes the target. The
        // \o and \t switches skip their argument as well, so in HYPERLINK \o "tip" "page" the
        // target is page and not tip.
        for (std::size_t i = 1; i < tokens.size();) {
            const std::string& token = tokens[i];
            if (token == "\\l" && i + 1 < tokens.size()) {
                anchor = tokens[i + 1];
                i += 2;
            } else if (token.starts_with('\\')) {
                i += (token == "\\o" || token == "\\t") ? 2 : 1;
            } else {
                if (!target)
                    target = token;
                i += 1;
            }
        }
        std::string href;
        if (target) {
            std::string scheme = linkScheme(*target);
            if (scheme != "http" && scheme != "https" && scheme != "mailto")
                return result;
            href = *target + (anchor ? "#" + *anchor : "");
        } else if (anchor) {
            href = internalLinkMarker + *anchor;
        } else {
            return result;
        }
        const std::string* interned = internLink(href);
        // A segment that already has a link, for example from a nested hyperlink, keeps it.
        for (Segment& segment : result) {
            if (!segment.link)
                segment.link = interned;
        }
        return result;
    }
    // The text of these generated lists is dropped, but only a table of contents is noted in the
    // report.
    if (keyword == "TOC" || keyword == "INDEX" || keyword == "TOA") {
        if (keyword == "TOC")
            report.tableOfContents = true;
        return {};
    }
    if (keyword == "FORMCHECKBOX") {
        // The new text takes the format of the first result segment, or an empty format when there
        // is none.
        const RunFormat* format = result.empty() ? internFormat(RunFormat()) : result.front().format;
        Segments checkboxText;
        // An unknown state is drawn as an empty box. The trailing space separates the box from the
        // text after it.
        checkboxText.push_back(Segment { Segment::Atom::makeText(checkbox == std::optional<bool>(true) ? "\u2612 " : "\u2610 "), format, nullptr });
        return checkboxText;
    }
    return result;
}

// MARK: Segments to inlines

namespace {

// A layer's key of a segment; keys are compared by value, never copied.
using Key = std::optional<std::string_view>;

// An empty key means the segment needs no wrapper at this layer. Each key views a static or
// interned string, not the segment itself, so it stays valid after inlines has popped the segment.
Key layerKey(const Segment& segment, int layer)
{
    static constexpr std::string_view set = "1";
    auto flag = [](const std::optional<bool>& value) { return value == std::optional<bool>(true) ? Key(set) : std::nullopt; };
    const RunFormat& format = *segment.format;
    switch (layer) {
    case 0:
        return segment.link ? Key(*segment.link) : std::nullopt;
    case 1:
        return flag(format.bold);
    case 2:
        return flag(format.italic);
    case 3:
        return flag(format.strike);
    default:
        // A note reference is written raised already; its run's superscript (the usual note
        // reference style) would raise it twice.
        if (segment.atom.kind == Segment::Atom::Kind::note)
            return std::nullopt;
        if (format.vertAlign == std::optional<std::string>("superscript") || format.vertAlign == std::optional<std::string>("subscript"))
            return Key(*format.vertAlign);
        return std::nullopt;
    }
}

Inline wrap(int layer, std::string_view key, std::vector<Inline> content)
{
    switch (layer) {
    case 0:
        return Inline::link(std::string(key), std::nullopt, std::move(content));
    case 1:
        return Inline::strong(std::move(content));
    case 2:
        return Inline::emphasis(std::move(content));
    case 3:
        return Inline::strikethrough(std::move(content));
    default:
        return key == "superscript" ? Inline::superscript(std::move(content)) : Inline::subscript(std::move(content));
    }
}

// Must match the cases of layerKey and wrap. Layer 0, the link, is outermost and layer 4, raised
// or lowered text, innermost.
constexpr int layerCount = 5;

// Nests the inlines of segments, taken one at a time, in the layers' wrappers: a wrapper stays
// open while the segments keep its key and the keys of every layer outside it. Between wrapper
// changes, consecutive monospace texts gather into one code span.
class InlineNesting {
public:
    explicit InlineNesting(std::vector<Inline>& result) : m_result(result) { }

    void add(Segment& segment)
    {
        std::array<Key, layerCount> keys;
        for (int layer = 0; layer < layerCount; ++layer)
            keys[std::size_t(layer)] = layerKey(segment, layer);
        // Finds the outermost layer whose key differs. For bold text followed by bold italic text
        // that is layer 2, so the strong wrapper stays open and an emphasis opens inside it.
        int changed = 0;
        if (m_started) {
            while (changed < layerCount && keys[std::size_t(changed)] == m_keys[std::size_t(changed)])
                ++changed;
        }
        if (changed < layerCount) {
            // Gathered code belongs inside the wrappers that are still open, so it has to be
            // written before any of them closes.
            flushCode();
            closeFrom(changed);
            // Opening from the outside in keeps m_open sorted by layer, which closeFrom depends on
            // when it stops at the first shallower wrapper.
            for (int layer = changed; layer < layerCount; ++layer) {
                if (keys[std::size_t(layer)])
                    m_open.push_back({ layer, *keys[std::size_t(layer)], {} });
            }
            m_keys = keys;
            m_started = true;
        }
        addBase(segment);
    }

    // Has to be called after the last add; until then the open wrappers and gathered code are
    // missing from the result.
    void finish()
    {
        flushCode();
        closeFrom(0);
    }

private:
    struct Open {
        int layer;
        std::string_view key;
        std::vector<Inline> content;
    };

    // The list that receives new inlines changes whenever a wrapper opens or closes, so call this
    // afresh instead of keeping the reference.
    std::vector<Inline>& target() { return m_open.empty() ? m_result : m_open.back().content; }

    void addBase(Segment& segment)
    {
        using Kind = Segment::Atom::Kind;
        switch (segment.atom.kind) {
        case Kind::text:
            // Monospace text is only collected here; it becomes an inline when other content or a
            // wrapper change flushes it.
            if (segment.format->monospace == std::optional<bool>(true)) {
                m_code += segment.atom.text.view();
            } else {
                flushCode();
                target().push_back(Inline::text(segment.atom.text.str()));
            }
            break;
        case Kind::image:
            flushCode();
            target().push_back(Inline::image(*segment.atom.image));
            break;
        case Kind::code:
            flushCode();
            target().push_back(Inline::code(segment.atom.text.str()));
            break;
        case Kind::note:
            flushCode();
            target().push_back(Inline::noteReference(segment.atom.note));
            break;
        case Kind::lineBreak:
            flushCode();
            target().push_back(Inline::lineBreak());
            break;
        // A field mark leaves no trace and does not flush, so code gathered before it can continue
        // after it.
        case Kind::field:
            break;
        }
    }

    void flushCode()
    {
        if (!m_code.empty())
            target().push_back(Inline::code(std::move(m_code)));
        // A moved-from string has an unspecified value, so it is cleared before more code is
        // gathered.
        m_code.clear();
    }

    // Closes every open wrapper of this layer or a deeper one, innermost first.
    void closeFrom(int layer)
    {
        while (!m_open.empty() && m_open.back().layer >= layer) {
            // The wrapper is taken off the stack before target() is called, so that the finished
            // inline lands in its parent and not in itself.
            Open open = std::move(m_open.back());
            m_open.pop_back();
            target().push_back(wrap(open.layer, open.key, std::move(open.content)));
        }
    }

    std::vector<Inline>& m_result;
    std::vector<Open> m_open; // outermost first
    std::array<Key, layerCount> m_keys {};
    bool m_started = false;
    std::string m_code;
};

// Joins neighbouring texts and drops empty texts that follow no text, in place.
void mergeTexts(std::vector<Inline>& values)
{
    // Values before this index are finished, and later ones move down to it. For the texts "a" and
    // "b", an image and an empty text, the outcome is "ab" and the image.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < values.size(); ++index) {
        Inline& value = values[index];
        if (auto* text = value.as<Inline::Text>()) {
            if (kept > 0) {
                if (auto* previous = values[kept - 1].as<Inline::Text>()) {
                    previous->text += text->text;
                    continue;
                }
            }
            if (text->text.empty())
                continue;
        }
        // Skips the move while nothing has been dropped yet, which would move a value onto itself.
        if (kept != index)
            values[kept] = std::move(value);
        ++kept;
    }
    values.erase(values.begin() + std::ptrdiff_t(kept), values.end());
}

}

std::vector<Inline> Converter::inlines(Segments segments)
{
    // Each segment makes at most one inline at the top level. Room for them all is taken at
    // once, so the list never moves while it grows; what stays untouched costs no memory.
    std::vector<Inline> result;
    result.reserve(segments.size());
    InlineNesting nesting(result);
    // The segments' small blocks go back to the allocator as they are used up, but it keeps
    // the pages; without handing them back now and then, a paragraph of millions of segments
    // would hold both the segments and the inlines at their full size.
    constexpr std::size_t trimEvery = 1 << 20;
    std::size_t sinceTrim = 0;
    // Popping each segment once it is nested frees it at once, so segments and inlines do not both
    // exist in full.
    for (; !segments.empty(); segments.pop_front()) {
        nesting.add(segments.front());
        if (++sinceTrim == trimEvery) {
            sinceTrim = 0;
            malloc_trim(0);
        }
    }
    nesting.finish();
    // Works on the top-level list only; texts inside wrappers stay as they were nested.
    mergeTexts(result);
    // Gives memory back only when over half the room is unused: 10 segments ending as 4 inlines
    // shrink, but 6 inlines keep the room.
    if (result.capacity() > 2 * result.size())
        result.shrink_to_fit();
    return result;
}

}
