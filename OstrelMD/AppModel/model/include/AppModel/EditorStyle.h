#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace ostrel {

// Which editor the Edit mode opens. Stored by raw value under `editorStyleKey`.
enum class EditorStyle { richText, markdown };

inline constexpr std::array<EditorStyle, 2> allEditorStyles { EditorStyle::richText, EditorStyle::markdown };
inline constexpr std::string_view editorStyleKey = "editor.style";
inline constexpr std::string_view editorStyleDefault = "richText";

std::string_view rawValue(EditorStyle style);
// Exact match of a raw value; empty for anything else.
std::optional<EditorStyle> editorStyleFromRawValue(std::string_view text);

// Texts above this many UTF-8 bytes open in the source editor even when rich text is chosen.
inline constexpr std::size_t richTextEditorByteLimit = 1000000;

// Whether the document pane shows the rich-text editor: only in edit mode (`editMode`: the
// pane's resolved window mode is edit; read and split show the source), only when the stored
// style text is not "markdown" (any other text counts as rich text) and only for a text of at
// most `richTextEditorByteLimit` UTF-8 bytes (`textBytes`).
bool prefersRichTextEditor(std::string_view style, bool editMode, std::size_t textBytes);

}
