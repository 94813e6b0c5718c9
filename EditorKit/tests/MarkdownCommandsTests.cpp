/*
 * Runs Markdown editing commands on small texts and compares both the new text and the new
 * selection. A marked string is parsed into text and range, the command returns an optional edit,
 * the edit is applied, and the result is printed back with its marks. Return and Tab go through
 * the same path with their own entry points. A last test drops the expected strings and feeds
 * random texts to every command, checking only that ranges stay in bounds and off the middle of
 * surrogate pairs.
 */
#include <EditorKit/MarkdownCommands.h>
#include <EditorKit/Utf16.h>

#include <gtest/gtest.h>

#include <random>

namespace ostrel {
namespace {

using CommandKind = MarkdownCommand::Kind;
namespace MC = MarkdownCommands;

// The text is UTF-8 but the selection still counts UTF-16 units, so it must not index this string
// directly; show() converts back first.
struct Applied {
    std::string text;
    TextRange selection;
};

// The edit's range refers to the old text and its selection to the new one, so the selection is
// passed on unshifted. The text is taken by value, leaving the caller's copy as it was.
Applied applyEdit(std::u16string text, const TextEdit& edit)
{
    text.replace(edit.range.location, edit.range.length, edit.replacement);
    return { toUtf8(text), edit.selection };
}

// "|" marks the caret, "[" and "]" a selection, in texts that have none of those characters.
struct Marked {
    std::u16string text;
    TextRange selection;
};

// Marks are left out of the text, so offsets count only kept units: "see [here] now" becomes "see
// here now" with { 4, 4 }.
Marked marked(std::string_view input)
{
    std::u16string text = toUtf16(input);
    Marked out;
    std::size_t start = std::u16string::npos;
    for (char16_t unit : text) {
        // A caret mark anywhere turns brackets into plain text, which lets "- [ ] x|" hold a task
        // box.
        if (unit == u'|') {
            out.selection = { out.text.size(), 0 };
        } else if (unit == u'[' && start == std::u16string::npos && input.find(']') != std::string_view::npos
            && input.find('|') == std::string_view::npos && input.find("[[") == std::string_view::npos) {
            start = out.text.size();
        } else if (unit == u']' && start != std::u16string::npos) {
            out.selection = { start, out.text.size() - start };
            // This value is neither npos nor a real offset, so a later "[" no longer opens a
            // selection and is kept as text.
            start = std::u16string::npos - 1;
        } else {
            out.text.push_back(unit);
        }
    }
    return out;
}

std::string show(const Applied& applied)
{
    auto text = toUtf16(applied.text);
    std::u16string out;
    // Runs one step past the last unit so that a caret or a selection end at the end of the text
    // is still printed.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (applied.selection.length == 0 && i == applied.selection.location)
            out += u'|';
        if (applied.selection.length > 0 && i == applied.selection.location)
            out += u'[';
        if (applied.selection.length > 0 && i == applied.selection.end())
            out += u']';
        if (i < text.size())
            out += text[i];
    }
    return toUtf8(out);
}

// A command with nothing to do returns no edit, shown as "(none)" to tell it from an edit that
// leaves the text unchanged.
std::string run(const MarkdownCommand& command, std::string_view input)
{
    auto m = marked(input);
    auto edit = MC::apply(command, m.text, m.selection);
    if (!edit)
        return "(none)";
    return show(applyEdit(m.text, *edit));
}

// Inline marks toggle: bold removes marks that sit just outside the selection but wraps again when
// they are inside it. Line commands toggle too, so heading 2 on "## Title" strips the marks while
// heading 3 replaces them.
TEST(MarkdownCommandsTest, CommandTable)
{
    struct Case {
        // Heading levels are clamped: 9 gives six hashes, and 0 leaves a plain line.
        MarkdownCommand command;
        // Inputs with CR LF check that inserted line breaks follow the text's own style, as in the
        // fences around "a\r\nb".
        const char* input;
        // Indent depth follows the marker's width: "1. " moves by three spaces, "- [ ] " by six
        // and a plain line by two. Numbering skips blank lines, so items on either side of one
        // become 1 and 2.
        const char* expected;
    } cases[] = {
        { CommandKind::bold, "a|b", "a**|**b" },
        { CommandKind::bold, "a**|**b", "a|b" },
        { CommandKind::italic, "**[x]**", "*[x]*" },
        { CommandKind::bold, "[**x**]", "**[**x**]**" },
        { CommandKind::bold, "*[x]*", "***[x]***" },
        { CommandKind::code, "say [hi]", "say `[hi]`" },
        { CommandKind::strikethrough, "~~[gone]~~", "[gone]" },
        { CommandKind::link, "|", "[[text]](https://)" },
        { CommandKind::link, "see [here] now", "see [here]([https://]) now" },
        { CommandKind::image, "|", "![[description]](https://)" },
        { CommandKind::image, "[cat]", "![cat]([https://])" },
        { MarkdownCommand::heading(2), "## Title|", "Title|" },
        { MarkdownCommand::heading(3), "## Title|", "### Title|" },
        { MarkdownCommand::heading(1), "#tag|", "# tag|" },
        { MarkdownCommand::heading(9), "x|", "###### x|" },
        { MarkdownCommand::heading(0), "### x|", "x|" },
        { MarkdownCommand::heading(2), "|", "## |" },
        { MarkdownCommand::heading(2), "- item|", "- ## item|" },
        { MarkdownCommand::heading(1), "[a\n\nb]", "[# a\n\n# b]" },
        { CommandKind::paragraph, "## a|", "a|" },
        { CommandKind::numberedList, "[- a\n\n- b]", "[1. a\n\n2. b]" },
        { CommandKind::numberedList, "[1. a\n\n2. b]", "[a\n\nb]" },
        { CommandKind::bulletedList, "> x|", "- x|" },
        { CommandKind::taskItem, "  - x|", "  - [ ] x|" },
        { CommandKind::quote, "a|", "> a|" },
        { CommandKind::bulletedList, "|", "- |" },
        { CommandKind::bulletedList, "[a\r\nb]\r\n", "[- a\r\n- b]\r\n" },
        { CommandKind::codeBlock, "|", "```\n|\n```" },
        { CommandKind::codeBlock, "[```js\ncode\n```]", "[code]" },
        { CommandKind::codeBlock, "[a\r\nb]", "```\r\n[a\r\nb]\r\n```" },
        { CommandKind::insertTable, "x|", "x\n\n| [Column] | Column |\n| --- | --- |\n|  |  |\n" },
        { CommandKind::insertTable, "a\n|\nb", "a\n| [Column] | Column |\n| --- | --- |\n|  |  |\n\nb" },
        { CommandKind::insertTable, "x|\ny", "x\n\n| [Column] | Column |\n| --- | --- |\n|  |  |\ny" },
        { CommandKind::horizontalRule, "Tit|le\nNext", "Title\n\n---\n|\nNext" },
        { CommandKind::horizontalRule, "|", "---\n|" },
        { CommandKind::horizontalRule, "a|\r\nb", "a\r\n\r\n---\r\n|\r\nb" },
        { CommandKind::indent, "1. x|", "   1. x|" },
        { CommandKind::indent, "- [ ] x|", "      - [ ] x|" },
        { CommandKind::indent, "plain|", "  plain|" },
        { CommandKind::outdent, "\t x|", " x|" },
        { CommandKind::outdent, " x|", "x|" },
        { CommandKind::outdent, "x|", "(none)" },
        { CommandKind::indent, "[a\nb]", "[  a\n  b]" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(run(c.command, c.input), c.expected);
    }
}

// Return takes no command object, so it has its own runner with the same notation as run().
std::string runNewline(std::string_view input)
{
    auto m = marked(input);
    auto edit = MC::newline(m.text, m.selection);
    return edit ? show(applyEdit(m.text, *edit)) : "(none)";
}

std::string runTab(std::string_view input, bool outdent)
{
    auto m = marked(input);
    auto edit = MC::listTab(m.text, m.selection, outdent);
    return edit ? show(applyEdit(m.text, *edit)) : "(none)";
}

// Return repeats the line's indent and marker, counting 9 up to 10, keeping ")" and clearing a
// ticked box. On an item with no content it removes the marker and indent instead, which ends the
// list.
TEST(MarkdownCommandsTest, ReturnAndTab)
{
    struct Case {
        const char* input;
        const char* expected;
    } returns[] = {
        { "  - [x] done|", "  - [x] done\n  - [ ] |" },
        { "9. x|", "9. x\n10. |" },
        { "3) x|", "3) x\n4) |" },
        { "* a|", "* a\n* |" },
        { "> q|", "> q\n> |" },
        { "- |", "|" },
        { "- [ ] |", "|" },
        { "  1. |", "|" },
        { ">  |", "|" },
        { "|- x", "\n- |- x" },
        { "plain|", "(none)" },
        { "  indented|", "(none)" },
        { "[- x]", "(none)" },
        { "```\n- x|\n```", "```\n- x\n- |\n```" },
        { "- a|\r\nb", "- a\r\n- |\r\nb" },
    };
    for (const auto& c : returns) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(runNewline(c.input), c.expected);
    }
    EXPECT_EQ(runTab("plain|", false), "(none)");
    EXPECT_EQ(runTab("> quote|", false), "(none)");
    // Only list lines move, so "plain" stays put, and the selection grows by the two inserted
    // spaces.
    EXPECT_EQ(runTab("[- item\nplain]", false), "[  - item\nplain]");
    EXPECT_EQ(runTab("  - item|", true), "- item|");
}

// A parsed line is indent, marker and content. A bullet needs a space after it, so "-x" is all
// content, while ">" counts as a marker without one.
TEST(MarkdownCommandsTest, ParsingAndKinds)
{
    EXPECT_EQ(MC::parse(u"  - [x] a"), (MC::Line { u"  ", u"- [x] ", u"a" }));
    EXPECT_EQ(MC::parse(u">x"), (MC::Line { u"", u">", u"x" }));
    EXPECT_EQ(MC::parse(u"12) x"), (MC::Line { u"", u"12) ", u"x" }));
    EXPECT_EQ(MC::parse(u"-x"), (MC::Line { u"", u"", u"-x" }));
    EXPECT_EQ(MC::parse(u"a\u2028b"), (MC::Line { u"", u"", u"a\u2028b" }));
    EXPECT_EQ(MC::listKind(u"> "), MC::ListKind::quote);
    EXPECT_EQ(MC::listKind(u"- [ ] "), MC::ListKind::task);
    EXPECT_EQ(MC::listKind(u"1. "), MC::ListKind::numbered);
    EXPECT_EQ(MC::listKind(u"+ "), MC::ListKind::bullet);
    EXPECT_FALSE(MC::listKind(u""));
    // Offset 2 lies between CR and LF; the pair is one break, so the range covers all of it and
    // stops at 3.
    EXPECT_EQ(MC::lineRange(u"a\r\nb", { 2, 0 }), (TextRange { 0, 3 }));
    // U+2028 ends a line here, although parse() above keeps it as content.
    EXPECT_EQ(MC::lineRange(u"a\u2028b", { 2, 0 }), (TextRange { 2, 1 }));
    EXPECT_EQ(MC::lineRange(u"ab\ncd", { 1, 3 }), (TextRange { 0, 5 }));
}

TEST(MarkdownCommandsTest, CommandsCompareAndHashByCaseAndLevel)
{
    EXPECT_EQ(MarkdownCommand::heading(2), MarkdownCommand::heading(2));
    EXPECT_NE(MarkdownCommand::heading(2), MarkdownCommand::heading(3));
    EXPECT_NE(MarkdownCommand(CommandKind::bold), MarkdownCommand(CommandKind::italic));
    std::hash<MarkdownCommand> hash;
    EXPECT_EQ(hash(MarkdownCommand::heading(4)), hash(MarkdownCommand::heading(4)));
    // Unequal hashes are not required of a hash in general; this pins that the level is mixed in
    // and not just the kind.
    EXPECT_NE(hash(MarkdownCommand::heading(4)), hash(MarkdownCommand::heading(5)));
}

// True when the offset falls between a high and a low surrogate. The bounds tests come first
// because the later ones read the units on both sides of the offset.
bool isSurrogateSplit(const std::u16string& text, std::size_t offset)
{
    return offset > 0 && offset < text.size() && text[offset] >= 0xDC00 && text[offset] < 0xE000
        && text[offset - 1] >= 0xD800 && text[offset - 1] < 0xDC00;
}

// Random texts with CR LF, U+2028 and surrogate pairs: every edit and selection lies in the text,
// and no edit cuts a surrogate pair that the selection did not already cut.
TEST(MarkdownCommandsTest, RandomTextsGiveEditsInsideTheText)
{
    const std::u16string pieces[] = { u"a", u"- ", u"1. ", u"> ", u"# ", u"\n", u"\r\n", u"\r", u"\u2028", u"\U0001F600",
        u"**", u"*", u"`", u"```", u"\t", u" ", u"- [ ] ", u"é" };
    const MarkdownCommand commands[] = { CommandKind::bold, CommandKind::italic, CommandKind::strikethrough, CommandKind::code, CommandKind::link, CommandKind::image,
        MarkdownCommand::heading(2), MarkdownCommand::heading(-1), CommandKind::paragraph, CommandKind::bulletedList, CommandKind::numberedList,
        CommandKind::taskItem, CommandKind::quote, CommandKind::codeBlock, CommandKind::insertTable, CommandKind::horizontalRule, CommandKind::indent, CommandKind::outdent };
    // A fixed seed and plain remainders, without library distributions, give the same texts on
    // every platform, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        int count = int(random() % 14);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        // The added one lets an offset equal the text's length, the caret position at the end; it
        // also avoids a remainder by zero when no pieces were drawn.
        std::size_t a = random() % (text.size() + 1);
        std::size_t b = random() % (text.size() + 1);
        // One step back lands before the high surrogate, so a starting selection never cuts a pair
        // and any cut found later comes from the edit.
        while (isSurrogateSplit(text, a))
            --a;
        while (isSurrogateSplit(text, b))
            --b;
        TextRange selection { std::min(a, b), std::max(a, b) - std::min(a, b) };
        SCOPED_TRACE(toUtf8(text) + " @" + std::to_string(selection.location) + "+" + std::to_string(selection.length));
        // A failed ASSERT returns from this lambda alone, so the remaining commands still run on
        // the same text.
        auto check = [&](const std::optional<TextEdit>& edit) {
            if (!edit)
                return;
            // Must come before the replace, which throws when the location is past the end.
            ASSERT_LE(edit->range.end(), text.size());
            std::u16string result = text;
            result.replace(edit->range.location, edit->range.length, edit->replacement);
            ASSERT_LE(edit->selection.end(), result.size());
            EXPECT_FALSE(isSurrogateSplit(result, edit->selection.location));
            EXPECT_FALSE(isSurrogateSplit(result, edit->selection.end()));
        };
        for (const auto& command : commands)
            check(MC::apply(command, text, selection));
        check(MC::newline(text, selection));
        check(MC::listTab(text, selection, false));
        check(MC::listTab(text, selection, true));
    }
}

}
}
