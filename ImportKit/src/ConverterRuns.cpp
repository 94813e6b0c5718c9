#include "ConverterPrivate.h"

#include "UnicodePrivate.h"
#include "WordNamesPrivate.h"
#include "WordTextPrivate.h"

#include <charconv>
#include <unordered_map>
#include <unordered_set>

namespace ostrel::docx {

using wordNames::w;

namespace {

const std::unordered_set<std::string> ignoredInParagraph = { "pPr", "proofErr", "bookmarkEnd", "commentRangeStart",
    "commentRangeEnd", "permStart", "permEnd", "smartTagPr", "customXmlPr", "moveFromRangeStart", "moveFromRangeEnd",
    "moveToRangeStart", "moveToRangeEnd" };
const std::unordered_set<std::string> ignoredInRun = { "rPr", "softHyphen", "delText", "lastRenderedPageBreak",
    "commentReference", "annotationRef", "separator", "continuationSeparator", "footnoteRef", "endnoteRef" };

const std::unordered_map<std::uint32_t, char32_t>& symbolFontCharacters()
{
    static const std::unordered_map<std::uint32_t, char32_t> table = { { 0x22, U'\u2200' }, { 0x24, U'\u2203' },
        { 0x27, U'\u220B' }, { 0x2A, U'\u2217' }, { 0x2D, U'\u2212' }, { 0xA3, U'\u2264' }, { 0xA5, U'\u221E' },
        { 0xAC, U'\u2190' }, { 0xAE, U'\u2192' }, { 0xB0, U'\u00B0' }, { 0xB1, U'\u00B1' }, { 0xB3, U'\u2265' },
        { 0xB4, U'\u00D7' }, { 0xB7, U'\u2022' }, { 0xB9, U'\u2260' } };
    return table;
}

const std::unordered_map<std::uint32_t, char32_t>& wingdingsCharacters()
{
    static const std::unordered_map<std::uint32_t, char32_t> table = { { 0x6F, U'\u25A1' }, { 0xA8, U'\u25A1' },
        { 0xFB, U'\u2718' }, { 0xFC, U'\u2714' }, { 0xFD, U'\u2612' }, { 0xFE, U'\u2611' } };
    return table;
}

const std::u32string greekLower = U"\u03B1\u03B2\u03C7\u03B4\u03B5\u03C6\u03B3\u03B7\u03B9\u03D5\u03BA\u03BB\u03BC\u03BD\u03BF\u03C0\u03B8\u03C1\u03C3\u03C4\u03C5\u03D6\u03C9\u03BE\u03C8\u03B6";
const std::u32string greekUpper = U"\u0391\u0392\u03A7\u0394\u0395\u03A6\u0393\u0397\u0399\u03D1\u039A\u039B\u039C\u039D\u039F\u03A0\u0398\u03A1\u03A3\u03A4\u03A5\u03C2\u03A9\u039E\u03A8\u0396";

bool isControl(std::uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}

// MARK: Paragraph content

std::vector<Segment> Converter::paragraphContent(const Elements& elements, const RunFormat& format,
    const std::optional<std::string>& link, std::vector<std::string>& bookmarks)
{
    std::vector<Segment> result;
    auto append = [&](std::vector<Segment> more) {
        result.insert(result.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    for (const XML::Element* element : elements) {
        const std::string& local = element->name.local();
        if (element->name.namespaceURI() != w) {
            if (local == "AlternateContent") {
                append(paragraphContent(fallbackContent(element->elements()), format, link, bookmarks));
            } else if (local == "oMath" || local == "oMathPara") {
                ++report.equations;
                std::string text;
                equationText(*element, text);
                if (!text.empty())
                    result.push_back(Segment { Segment::Atom::makeCode(std::move(text)), format, link });
            } else {
                countUnknown(local);
            }
            continue;
        }
        if (local == "r") {
            run(*element, format, link, result);
        } else if (local == "hyperlink") {
            auto target = hyperlinkTarget(*element);
            append(paragraphContent(element->elements(), format, target ? target : link, bookmarks));
        } else if (local == "ins" || local == "moveTo") {
            report.trackedChanges = true;
            append(paragraphContent(element->elements(), format, link, bookmarks));
        } else if (local == "del" || local == "moveFrom") {
            report.trackedChanges = true;
        } else if (local == "fldSimple") {
            auto inner = paragraphContent(element->elements(), format, link, bookmarks);
            append(evaluateField(element->attribute(w, "instr").value_or(""), std::move(inner), std::nullopt));
        } else if (local == "smartTag" || local == "customXml" || local == "dir" || local == "bdo") {
            append(paragraphContent(element->elements(), format, link, bookmarks));
        } else if (local == "sdt") {
            if (skipsContentControl(element->elements()))
                continue;
            if (const XML::Element* content = element->element(w, "sdtContent"))
                append(paragraphContent(content->elements(), format, link, bookmarks));
        } else if (local == "bookmarkStart") {
            if (auto name = element->attribute(w, "name"))
                bookmarks.push_back(*name);
        } else if (local == "br" || local == "cr") {
            result.push_back(Segment { Segment::Atom::makeLineBreak(), format, link });
        } else if (ignoredInParagraph.contains(local)) {
            continue;
        } else {
            countUnknown(local);
            append(paragraphContent(element->elements(), format, link, bookmarks));
        }
    }
    return result;
}

void Converter::run(const XML::Element& element, const RunFormat& inherited, const std::optional<std::string>& link,
    std::vector<Segment>& out)
{
    const XML::Element* properties = element.element(w, "rPr");
    std::optional<std::string> characterStyle;
    if (properties) {
        if (const XML::Element* style = properties->element(w, "rStyle"))
            characterStyle = style->attribute(w, "val");
    }
    RunFormat format = inherited.merged(styles.runFormat(std::nullopt, characterStyle, false)).merged(RunFormat(properties));
    if (format.hidden == std::optional<bool>(true))
        return;
    auto add = [&](Segment::Atom atom) { out.push_back(Segment { std::move(atom), format, link }); };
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
            ++report.objects;
        } else if (local == "ruby") {
            for (const XML::Element* base : child.elements(w, "rubyBase")) {
                for (const XML::Element* inner : base->elements(w, "r"))
                    run(*inner, format, link, out);
            }
        } else if (local == "footnoteReference" || local == "endnoteReference") {
            auto id = child.attribute(w, "id");
            if (!id)
                return;
            std::string key = std::string(local == "footnoteReference" ? "footnote" : "endnote") + ":" + *id;
            if (auto number = noteNumber(key))
                add(Segment::Atom::makeNote(*number));
        } else if (local == "fldChar") {
            auto type = child.attribute(w, "fldCharType");
            Segment::Field field;
            if (type == std::optional<std::string>("begin")) {
                field.kind = Segment::Field::Kind::begin;
                field.checkbox = formCheckbox(child.elements());
            } else if (type == std::optional<std::string>("separate")) {
                field.kind = Segment::Field::Kind::separate;
            } else if (type == std::optional<std::string>("end")) {
                field.kind = Segment::Field::Kind::end;
            } else {
                return;
            }
            add(Segment::Atom::makeField(std::move(field)));
        } else if (local == "instrText") {
            Segment::Field field;
            field.kind = Segment::Field::Kind::instruction;
            field.instruction = child.text();
            add(Segment::Atom::makeField(std::move(field)));
        } else if (local == "sym") {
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

std::string linkScheme(std::string_view target)
{
    auto parts = wordText::pieces(target, ':');
    return parts.empty() ? std::string() : wordText::lowercased(parts.front());
}

std::optional<std::string> Converter::hyperlinkTarget(const XML::Element& element) const
{
    if (auto id = element.attribute(wordNames::r, "id")) {
        if (auto it = relationships->find(*id); it != relationships->end() && it->second.external) {
            std::string scheme = linkScheme(it->second.target);
            if (scheme != "http" && scheme != "https" && scheme != "mailto")
                return std::nullopt;
            std::string target = it->second.target;
            if (auto anchor = element.attribute(w, "anchor"))
                target += "#" + *anchor;
            return target;
        }
    }
    if (auto anchor = element.attribute(w, "anchor"))
        return internalLinkMarker + *anchor;
    return std::nullopt;
}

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
    if (properties->element(w, "showingPlcHdr")) {
        ++report.placeholders;
        return true;
    }
    if (const XML::Element* gallery = properties->element(w, "docPartObj")) {
        if (const XML::Element* kind = gallery->element(w, "docPartGallery");
            kind && kind->attribute(w, "val") == std::optional<std::string>("Table of Contents")) {
            report.tableOfContents = true;
            return true;
        }
    }
    return false;
}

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
    const XML::Element* value = box->element(w, "checked");
    if (!value)
        value = box->element(w, "default");
    if (!value)
        return false;
    std::string text = wordText::lowercased(value->attribute(w, "val").value_or("1"));
    return !(text == "0" || text == "false" || text == "off");
}

std::optional<std::string> symbolText(const XML::Element& symbol)
{
    auto code = symbol.attribute(w, "char");
    if (!code || code->empty())
        return std::nullopt;
    std::string_view digits = *code;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t c = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), c, 16);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    std::string font = wordText::lowercased(symbol.attribute(w, "font").value_or(""));
    if (c <= 0xEFFF) {
        // Control characters never reach the markdown; tab, line feed and carriage return are text.
        if ((c >= 0xD800 && c <= 0xDFFF) || (isControl(c) && c != 0x09 && c != 0x0A && c != 0x0D))
            return std::nullopt;
        return wordText::utf8(c);
    }
    std::uint32_t offset = c - 0xF000;
    if (font == "symbol") {
        if (auto it = symbolFontCharacters().find(offset); it != symbolFontCharacters().end())
            return wordText::utf8(it->second);
        if (c >= 0xF061 && c < 0xF061 + 26)
            return wordText::utf8(greekLower[c - 0xF061]);
        if (c >= 0xF041 && c < 0xF041 + 26)
            return wordText::utf8(greekUpper[c - 0xF041]);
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

std::vector<std::string> fieldTokens(std::string_view instruction)
{
    std::vector<std::string> tokens;
    std::string current;
    bool quoted = false;
    for (std::string_view character : importText::characters(instruction)) {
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

std::vector<Segment> Converter::evaluateField(const std::string& instruction, std::vector<Segment> result, std::optional<bool> checkbox)
{
    auto tokens = fieldTokens(instruction);
    if (tokens.empty())
        return result;
    std::string keyword;
    for (char c : tokens.front())
        keyword.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    if (keyword == "HYPERLINK") {
        if (tokens.size() < 2)
            return result;
        std::optional<std::string> target, anchor;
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
        for (Segment& segment : result) {
            if (!segment.link)
                segment.link = href;
        }
        return result;
    }
    if (keyword == "TOC" || keyword == "INDEX" || keyword == "TOA") {
        if (keyword == "TOC")
            report.tableOfContents = true;
        return {};
    }
    if (keyword == "FORMCHECKBOX") {
        RunFormat format = result.empty() ? RunFormat() : result.front().format;
        return { Segment { Segment::Atom::makeText(checkbox == std::optional<bool>(true) ? "\u2612 " : "\u2610 "), format, std::nullopt } };
    }
    return result;
}

// MARK: Segments to inlines

namespace {

using Key = std::optional<std::string>;

Key layerKey(const Segment& segment, int layer)
{
    switch (layer) {
    case 0:
        return segment.link;
    case 1:
        return segment.format.bold == std::optional<bool>(true) ? Key("1") : std::nullopt;
    case 2:
        return segment.format.italic == std::optional<bool>(true) ? Key("1") : std::nullopt;
    case 3:
        return segment.format.strike == std::optional<bool>(true) ? Key("1") : std::nullopt;
    default:
        // A note reference is written raised already; its run's superscript (the usual note
        // reference style) would raise it twice.
        if (segment.atom.kind == Segment::Atom::Kind::note)
            return std::nullopt;
        if (segment.format.vertAlign == Key("superscript") || segment.format.vertAlign == Key("subscript"))
            return segment.format.vertAlign;
        return std::nullopt;
    }
}

Inline wrap(int layer, const std::string& key, std::vector<Inline> content)
{
    switch (layer) {
    case 0:
        return Inline::link(key, std::nullopt, std::move(content));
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

std::vector<Inline> baseInlines(const std::vector<Segment>& segments, std::size_t lo, std::size_t hi)
{
    std::vector<Inline> result;
    std::string code;
    auto flush = [&] {
        if (!code.empty())
            result.push_back(Inline::code(std::move(code)));
        code.clear();
    };
    for (std::size_t i = lo; i < hi; ++i) {
        const Segment& segment = segments[i];
        using Kind = Segment::Atom::Kind;
        switch (segment.atom.kind) {
        case Kind::text:
            if (segment.format.monospace == std::optional<bool>(true)) {
                code += segment.atom.text;
            } else {
                flush();
                result.push_back(Inline::text(segment.atom.text));
            }
            break;
        case Kind::image:
            flush();
            result.push_back(Inline::image(segment.atom.image));
            break;
        case Kind::code:
            flush();
            result.push_back(Inline::code(segment.atom.text));
            break;
        case Kind::note:
            flush();
            result.push_back(Inline::noteReference(segment.atom.note));
            break;
        case Kind::lineBreak:
            flush();
            result.push_back(Inline::lineBreak());
            break;
        case Kind::field:
            break;
        }
    }
    flush();
    return result;
}

std::vector<Inline> layeredInlines(const std::vector<Segment>& segments, std::size_t lo, std::size_t hi, int layer)
{
    if (layer == 5)
        return baseInlines(segments, lo, hi);
    std::vector<Inline> result;
    std::size_t i = lo;
    while (i < hi) {
        Key key = layerKey(segments[i], layer);
        std::size_t j = i + 1;
        while (j < hi && layerKey(segments[j], layer) == key)
            ++j;
        auto content = layeredInlines(segments, i, j, layer + 1);
        if (key)
            result.push_back(wrap(layer, *key, std::move(content)));
        else
            result.insert(result.end(), std::make_move_iterator(content.begin()), std::make_move_iterator(content.end()));
        i = j;
    }
    return result;
}

std::vector<Inline> mergingTexts(std::vector<Inline> values)
{
    std::vector<Inline> result;
    for (Inline& value : values) {
        if (auto* text = std::get_if<Inline::Text>(&value.value)) {
            if (!result.empty()) {
                if (auto* previous = std::get_if<Inline::Text>(&result.back().value)) {
                    previous->text += text->text;
                    continue;
                }
            }
            if (text->text.empty())
                continue;
        }
        result.push_back(std::move(value));
    }
    return result;
}

}

std::vector<Inline> Converter::inlines(const std::vector<Segment>& segments)
{
    return mergingTexts(layeredInlines(segments, 0, segments.size(), 0));
}

}
