/*
 * Converts single paragraphs and groups the results into blocks. Converter::paragraph() finds the
 * paragraph's role, gathers its runs as segments, resolves fields, makes inlines and hands the
 * outcome to the Assembler as code, quote, list item, heading or plain block. The Assembler holds
 * code lines, a quote and a stack of nested lists open until something that does not belong to
 * them arrives. Whatever closes them must do so before adding to the output, or blocks would
 * change order; finish() closes what is left.
 */
#include "ConverterPrivate.h"

#include "UnicodePrivate.h"
#include "WordNamesPrivate.h"
#include "WordTextPrivate.h"

#include <algorithm>

namespace ostrel::docx {

using wordNames::w;

namespace {

// Both box characters take three bytes in UTF-8, which takeCheckbox() relies on.
const std::string unchecked = "\u2610";
const std::string checkedBox = "\u2612";
const std::string noBreakSpace = "\u00A0";

// Null when the element, the child or the child's value is missing, so callers need not tell these
// apart.
std::optional<std::string> childValue(const XML::Element* element, std::string_view child)
{
    if (!element)
        return std::nullopt;
    if (const XML::Element* found = element->element(w, child))
        return found->attribute(w, "val");
    return std::nullopt;
}

std::optional<std::int64_t> indentOf(const XML::Element* properties)
{
    if (!properties)
        return std::nullopt;
    const XML::Element* indent = properties->element(w, "ind");
    if (!indent)
        return std::nullopt;
    // "left" wins when both spellings are present. A value that is not an integer gives null, as
    // if no indent were set.
    auto value = indent->attribute(w, "left");
    if (!value)
        value = indent->attribute(w, "start");
    return value ? wordText::integer(*value) : std::nullopt;
}

// One field whose end has not been reached. Fields nest, so resolveFields() keeps these on a
// stack.
struct Frame {
    std::string instruction;
    // Set by the separator mark: before it text belongs to the instruction, after it to the
    // result.
    bool separated = false;
    Segments result;
    // Comes with the begin mark and is handed to evaluateField() at the end.
    std::optional<bool> checkbox;
};

}

// MARK: Assembler

void Assembler::flushCode()
{
    // Null means no code is open. A list with one empty line is different: it still makes a code
    // block.
    if (!codeLines)
        return;
    std::string text;
    for (std::size_t i = 0; i < codeLines->size(); ++i)
        text += (i ? "\n" : "") + (*codeLines)[i];
    Block block = Block::code("", std::move(text));
    // attach() moves the block only when it returns true, so it is still whole here. The lists are
    // closed first because they came before the code.
    if (!attach(block, codeIndent)) {
        closeAllLists();
        output.push_back(std::move(block));
    }
    codeLines.reset();
    codeIndent.reset();
}

bool Assembler::attach(Block& block, std::optional<std::int64_t> indent)
{
    // Without a positive indent a block is never taken as part of a list item.
    if (!indent || *indent <= 0 || lists.empty())
        return false;
    // With lists open at indents 720 and 1440, a block at 720 closes the inner list and joins the
    // outer one's last item. A block at 360 also closes the inner list but fits neither, and the
    // caller then closes the rest.
    while (lists.size() > 1 && *indent < lists.back().key.indent)
        closeList();
    if (*indent >= lists.back().key.indent) {
        // The last item exists because appendListItem() opens each list with its first item.
        lists.back().items.back().blocks.push_back(std::move(block));
        return true;
    }
    return false;
}

void Assembler::flushQuote()
{
    if (quote.empty())
        return;
    output.push_back(Block::quote(std::move(quote)));
    // A moved-from vector has no promised content, so it is emptied explicitly.
    quote.clear();
}

void Assembler::closeList()
{
    if (lists.empty())
        return;
    Open open = std::move(lists.back());
    // Popped before it is placed, so that lists.back() is then the parent, whose last item takes
    // the closed list.
    lists.pop_back();
    MarkdownDocument::List list;
    // The key is that of the list's first item; later items do not change the kind or the start
    // number.
    list.ordered = open.key.ordered;
    list.start = open.key.start;
    list.items = std::move(open.items);
    if (!lists.empty())
        lists.back().items.back().blocks.push_back(Block::list(std::move(list)));
    else
        output.push_back(Block::list(std::move(list)));
}

void Assembler::closeAllLists()
{
    while (!lists.empty())
        closeList();
}

void Assembler::finish()
{
    // Code goes first because it may still attach to an item of an open list.
    flushCode();
    flushQuote();
    closeAllLists();
}

void Assembler::appendCodeLine(const std::string& line, std::optional<std::int64_t> indent)
{
    flushQuote();
    // A paragraph with line breaks inside is a listing of its own and is not joined with the code
    // paragraphs around it.
    if (line.find('\n') != std::string::npos) {
        flushCode();
        codeLines = std::vector<std::string> { line };
        codeIndent = indent;
        flushCode();
        return;
    }
    if (!codeLines) {
        codeLines.emplace();
        // The first line's indent decides for the whole block whether it belongs to a list item.
        codeIndent = indent;
    }
    codeLines->push_back(line);
}

void Assembler::appendToQuote(Block block)
{
    // Closing code and lists here, and flushing the quote in the other append methods, means a
    // quote is never open together with either.
    flushCode();
    closeAllLists();
    quote.push_back(std::move(block));
}

void Assembler::appendListItem(std::optional<bool> checked, std::vector<Block> blocks, const ListKey& key)
{
    // Pending code must be flushed before the lists change, so that it can attach to the item it
    // follows.
    flushCode();
    flushQuote();
    while (!lists.empty()) {
        const ListKey& open = lists.back().key;
        // Levels strictly increase up the stack. With levels 0 and 1 open, an item at level 0
        // closes the inner list and then meets the outer one, which it joins if instance and kind
        // match.
        if (key.level < open.level) {
            closeList();
            continue;
        }
        if (key.level == open.level) {
            if (open.instance == key.instance && open.ordered == key.ordered) {
                lists.back().items.push_back({ checked, std::move(blocks) });
                return;
            }
            // Same level but another numbering or kind: the old list ends and a new one opens in
            // its place below.
            closeList();
        }
        break;
    }
    // Reached with no list open or a shallower one on top. A jump from level 0 to 2 opens one
    // nested list, not two.
    lists.push_back(Open { key, { MarkdownDocument::ListItem { checked, std::move(blocks) } } });
}

void Assembler::appendBlock(Block block, std::optional<std::int64_t> indent)
{
    flushCode();
    flushQuote();
    if (attach(block, indent))
        return;
    closeAllLists();
    output.push_back(std::move(block));
}

// MARK: Paragraphs

void Converter::paragraph(const XML::Element& element, Assembler& assembler)
{
    using Kind = ParagraphRole::Kind;
    const XML::Element* properties = element.element(w, "pPr");
    std::optional<std::string> styleId = childValue(properties, "pStyle");
    std::optional<std::int64_t> outline;
    if (auto value = childValue(properties, "outlineLvl"))
        outline = wordText::integer(*value);
    std::optional<std::int64_t> indent = indentOf(properties);
    auto role = styles.role(styleId, outline);
    // Handled before any run formatting, so code keeps its spaces and tabs. An empty code
    // paragraph still adds an empty line.
    if (role && role->kind == Kind::code) {
        std::string text;
        codeText(element.elements(), text);
        assembler.appendCodeLine(text, indent);
        return;
    }
    if (role && role->kind == Kind::tableOfContents) {
        report.tableOfContents = true;
        return;
    }
    // Headings and titles do not ask for the paragraph style's run formatting, so a bold heading
    // style does not mark the heading's text as bold.
    bool includeParagraph = !role || role->kind == Kind::quote;
    const RunFormat* base = internFormat(styles.runFormat(styleId, std::nullopt, includeParagraph));
    std::vector<std::string> bookmarks;
    SegmentList segments(SegmentList::Scope::paragraph);
    paragraphContent(element.elements(), base, nullptr, bookmarks, segments);
    std::vector<Inline> content = inlines(resolveFields(segments.take()));
    // A blank paragraph leaves open lists, quotes and code alone, so it does not split them. Only
    // one drawn as a line becomes a rule.
    if (!hasVisibleContent(content)) {
        if (hasBottomBorderOnly(properties)) {
            assembler.flushCode();
            assembler.flushQuote();
            assembler.closeAllLists();
            assembler.output.push_back(Block::rule());
        }
        return;
    }
    if (role && (role->kind == Kind::heading || role->kind == Kind::title)) {
        // A title stays at 0 until convert() shifts the levels. Levels 7 to 9 are capped at 6.
        std::int64_t level = 0;
        if (role->kind == Kind::heading)
            level = std::min(role->level, 6);
        else
            hasTitle = true;
        // The same number goes into the id and the bookmark table, which is how resolveLinks()
        // joins them.
        ++headingCount;
        headingBookmarks[headingCount] = bookmarks;
        assembler.flushCode();
        assembler.flushQuote();
        assembler.closeAllLists();
        trimInlines(content);
        assembler.output.push_back(Block::heading(level, headingNumberId(headingCount), std::move(content)));
        return;
    }
    if (role && role->kind == Kind::quote) {
        trimInlines(content);
        assembler.appendToQuote(Block::paragraph(std::move(content)));
        return;
    }

    // A list item or an ordinary paragraph.
    std::optional<std::string> numId;
    std::optional<std::int64_t> ilvl;
    const XML::Element* numPr = properties ? properties->element(w, "numPr") : nullptr;
    if (numPr) {
        numId = childValue(numPr, "numId");
        if (auto value = childValue(numPr, "ilvl"))
            ilvl = wordText::integer(*value);
    }
    auto styleNumbering = [&]() -> const WordStyles::Numbering* {
        // The chain runs nearest first, so a style's own numbering beats an inherited one.
        for (const WordStyles::Style* style : styles.paragraphChain(styleId)) {
            if (style->numbering)
                return &*style->numbering;
        }
        return nullptr;
    };
    std::optional<std::int64_t> levelNumber;
    bool isList = true;
    // The id "0" takes the paragraph out of a list even when its style has numbering.
    if (numId && *numId == "0") {
        isList = false;
    } else if (numId) {
        if (ilvl) {
            levelNumber = ilvl;
        } else {
            const WordStyles::Numbering* fromStyle = styleNumbering();
            levelNumber = fromStyle ? fromStyle->level : 0;
        }
    } else if (const WordStyles::Numbering* fromStyle = styleNumbering()) {
        numId = fromStyle->id;
        levelNumber = ilvl ? *ilvl : fromStyle->level;
    } else {
        isList = false;
    }
    if (isList) {
        // Taken before the format is judged, because a level with format "none" still makes a list
        // item if there is a checkbox. Every branch that leaves isList true has set both numId and
        // levelNumber.
        auto checked = takeCheckbox(content);
        auto level = numbering.level(*numId, *levelNumber);
        if (level && !(level->format == "none" && !checked)) {
            bool ordered = level->format != "bullet" && level->format != "none";
            std::int64_t clamped = std::clamp<std::int64_t>(*levelNumber, 0, 8);
            auto& counts = counters[*numId];
            // Counts run on per numbering id across interruptions: after two items and a heading,
            // a list starting at 1 resumes at 1 + 2 = 3.
            std::int64_t before = counts.contains(clamped) ? counts[clamped] : 0;
            counts[clamped] = before + 1;
            // An item restarts the deeper levels. With starts of 1, items at levels 0, 1, 1, 0, 1
            // get 1, 1, 2, 2, 1.
            for (auto& [number, count] : counts) {
                if (number > clamped)
                    count = 0;
            }
            // The paragraph's own indent comes before the level's; attach() compares later blocks
            // with it.
            Assembler::ListKey key { *numId, clamped, ordered, level->start + before, indent.value_or(level->indent.value_or(0)) };
            trimInlines(content);
            std::vector<Block> itemBlocks;
            itemBlocks.push_back(blockFrom(std::move(content)));
            assembler.appendListItem(checked, std::move(itemBlocks), key);
            return;
        }
        // No list item came of it, so the box taken off above goes back into the text.
        if (checked)
            prependCheckbox(content, *checked);
    }
    trimInlines(content);
    assembler.appendBlock(blockFrom(std::move(content)), indent);
}

bool Converter::hasVisibleContent(const std::vector<Inline>& content)
{
    for (const Inline& item : content) {
        bool visible = item.visit(
            [](const auto& value) -> bool {
                using T = std::decay_t<decltype(value)>;
                // An image always counts, text only if it is not blank, and formatting by what it
                // contains. A paragraph of nothing but breaks is therefore empty.
                if constexpr (std::is_same_v<T, MarkdownDocument::Image>)
                    return true;
                else if constexpr (std::is_same_v<T, Inline::Text> || std::is_same_v<T, Inline::Code>)
                    return !importText::isBlank(value.text);
                else if constexpr (requires { value.content; })
                    return hasVisibleContent(value.content);
                else
                    return false;
            });
        if (visible)
            return true;
    }
    return false;
}

bool Converter::hasBottomBorderOnly(const XML::Element* properties)
{
    if (!properties)
        return false;
    const XML::Element* borders = properties->element(w, "pBdr");
    return borders && borders->element(w, "bottom") && !borders->element(w, "top");
}

void Converter::codeText(const Elements& elements, std::string& text)
{
    for (const XML::Element* element : elements) {
        const std::string& local = element->name.local();
        if (element->name.namespaceURI() == w) {
            if (local == "t") {
                text += element->text();
            } else if (local == "tab") {
                text += '\t';
            } else if (local == "br" || local == "cr") {
                auto type = element->attribute(w, "type");
                // A break without a type is a line break; page and column breaks leave nothing in
                // the code.
                if (!(type == std::optional<std::string>("page") || type == std::optional<std::string>("column")))
                    text += '\n';
            } else if (local == "del" || local == "moveFrom") {
                report.trackedChanges = true;
            } else if (local == "pPr" || local == "rPr" || local == "instrText" || local == "delText") {
                // Skips field instructions and deleted text, which are not part of the visible
                // code.
                continue;
            } else {
                codeText(element->elements(), text);
            }
        } else if (local == "AlternateContent") {
            codeText(fallbackContent(element->elements()), text);
        } else {
            codeText(element->elements(), text);
        }
    }
}

Segments Converter::resolveFields(Segments segments)
{
    using Kind = Segment::Field::Kind;
    bool hasFields = std::any_of(segments.begin(), segments.end(),
        [](const Segment& segment) { return segment.atom.kind == Segment::Atom::Kind::field; });
    // Without fields the segments go back untouched, which spares most of the work below.
    if (!hasFields)
        return segments;
    Segments output;
    std::vector<Frame> stack;
    auto append = [](Segments& to, Segments& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    };
    // The input is used up from the front, so it shrinks as the output grows.
    for (; !segments.empty(); segments.pop_front()) {
        Segment& segment = segments.front();
        if (segment.atom.kind != Segment::Atom::Kind::field) {
            // Inside a field only what follows the separator is kept; other segments before it are
            // dropped.
            if (stack.empty())
                output.push_back(std::move(segment));
            else if (stack.back().separated)
                stack.back().result.push_back(std::move(segment));
            continue;
        }
        switch (segment.atom.field) {
        case Kind::begin:
            stack.push_back(Frame { {}, false, {}, segment.atom.checkbox });
            break;
        case Kind::instruction:
            if (!stack.empty() && !stack.back().separated)
                stack.back().instruction += segment.atom.text.view();
            break;
        case Kind::separate:
            if (!stack.empty())
                stack.back().separated = true;
            break;
        case Kind::end: {
            if (stack.empty())
                break;
            Frame frame = std::move(stack.back());
            stack.pop_back();
            // Inner fields end first, so an outer field receives their evaluated results, not
            // their marks. A field nested in an instruction is evaluated but its result is
            // dropped.
            auto evaluated = evaluateField(frame.instruction, std::move(frame.result), frame.checkbox);
            if (!stack.empty()) {
                if (stack.back().separated)
                    append(stack.back().result, evaluated);
            } else {
                append(output, evaluated);
            }
            break;
        }
        }
    }
    // Fields that never end in this paragraph are not evaluated. Their results so far are kept,
    // outermost first, so visible text survives.
    for (Frame& frame : stack)
        append(output, frame.result);
    return output;
}

void Converter::trimInlines(std::vector<Inline>& content)
{
    auto isBreak = [](const Inline& item) { return item.as<Inline::LineBreak>() || item.as<Inline::SoftBreak>(); };
    // Blank texts and breaks are removed until real content is met. Only top-level texts are
    // trimmed, and only of spaces and tabs; no-break spaces stay.
    while (!content.empty()) {
        if (isBreak(content.front())) {
            content.erase(content.begin());
            continue;
        }
        if (auto* text = content.front().as<Inline::Text>()) {
            std::size_t start = text->text.find_first_not_of(" \t");
            if (start == std::string::npos) {
                content.erase(content.begin());
                continue;
            }
            text->text.erase(0, start);
        }
        break;
    }
    while (!content.empty()) {
        if (isBreak(content.back())) {
            content.pop_back();
            continue;
        }
        if (auto* text = content.back().as<Inline::Text>()) {
            std::size_t end = text->text.find_last_not_of(" \t");
            if (end == std::string::npos) {
                content.pop_back();
                continue;
            }
            // For "ab  " the last kept index is 1, so the size becomes 2.
            text->text.resize(end + 1);
        }
        break;
    }
}

std::optional<bool> Converter::takeCheckbox(std::vector<Inline>& content)
{
    if (content.empty())
        return std::nullopt;
    // Only a plain text at the very front is examined; a box inside formatting is not recognised.
    auto* text = content.front().as<Inline::Text>();
    if (!text)
        return std::nullopt;
    bool checked;
    if (text->text.starts_with(unchecked))
        checked = false;
    else if (text->text.starts_with(checkedBox))
        checked = true;
    else
        return std::nullopt;
    // Skips the three bytes of the box, then the spaces after it: an empty box, two spaces and
    // "Buy" give false and leave "Buy".
    std::string_view rest = std::string_view(text->text).substr(3);
    while (true) {
        if (rest.starts_with(' '))
            rest.remove_prefix(1);
        else if (rest.starts_with(noBreakSpace))
            rest.remove_prefix(noBreakSpace.size());
        else
            break;
    }
    // A text that held only the box is removed. Otherwise a new string is built first, because
    // `rest` points into the one being replaced.
    if (rest.empty())
        content.erase(content.begin());
    else
        text->text = std::string(rest);
    return checked;
}

void Converter::prependCheckbox(std::vector<Inline>& content, bool checked)
{
    content.insert(content.begin(), Inline::text((checked ? checkedBox : unchecked) + " "));
}

Block Converter::blockFrom(std::vector<Inline> content)
{
    // An image alone in its paragraph becomes an image block; with other inlines beside it, it
    // stays inline.
    if (content.size() == 1) {
        if (auto* image = content.front().as<MarkdownDocument::Image>())
            return Block::image(*image);
    }
    return Block::paragraph(std::move(content));
}

}
