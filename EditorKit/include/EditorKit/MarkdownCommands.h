#pragma once

#include <EditorKit/MarkdownCommand.h>
#include <EditorKit/TextRange.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One replacement in the text and the selection to set afterwards (in offsets of the new text).
struct TextEdit {
    TextRange range;
    std::u16string replacement;
    TextRange selection;

    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// The markdown formatting commands as pure functions from (whole text, selection) to one edit.
// Positions are UTF-16 code units; the selection must lie within the text. Thread-safe.
namespace MarkdownCommands {

// One line split by the list-marker pattern: indentation, marker (with its trailing space, except a
// bare ">"), content.
struct Line {
    std::u16string indent;
    std::u16string marker;
    std::u16string content;
    friend bool operator==(const Line&, const Line&) = default;
};

enum class ListKind { bullet, numbered, task, quote };

Line parse(std::u16string_view line);
std::optional<ListKind> listKind(std::u16string_view marker);

// Nothing only for indent and outdent whose lines would not change.
std::optional<TextEdit> apply(const MarkdownCommand& command, std::u16string_view text, TextRange selection);
// Return: continues a list or quote, or ends it on an empty item; nothing leaves the key alone.
std::optional<TextEdit> newline(std::u16string_view text, TextRange selection);
// Tab and Shift-Tab over list items; nothing when no selected line is a bullet, numbered or task item.
std::optional<TextEdit> listTab(std::u16string_view text, TextRange selection, bool outdent);

TextEdit toggleInline(std::u16string_view marker, std::u16string_view text, TextRange selection);
TextEdit insertLink(std::u16string_view text, TextRange selection);
TextEdit insertImage(std::u16string_view text, TextRange selection);
TextEdit heading(int level, std::u16string_view text, TextRange selection);
TextEdit paragraph(std::u16string_view text, TextRange selection);
TextEdit list(ListKind kind, std::u16string_view text, TextRange selection);
TextEdit toggleCodeBlock(std::u16string_view text, TextRange selection);
TextEdit insertTable(std::u16string_view text, TextRange selection);
TextEdit insertRule(std::u16string_view text, TextRange selection);
std::optional<TextEdit> shiftLines(std::u16string_view text, TextRange selection, bool outdent, bool listsOnly);

// The rules on parsed lines, exposed for the rich-text side and tests.
void setHeading(std::vector<Line>& lines, int level);
void setListKind(std::vector<Line>& lines, ListKind kind);
std::u16string join(const std::vector<Line>& lines, const std::vector<std::u16string>& endings);

// The platform's line range: from the start of the first line the range touches to past the line
// break of the last (LF, CR, CR LF, U+0085, U+2028, U+2029).
TextRange lineRange(std::u16string_view text, TextRange range);

}

}
