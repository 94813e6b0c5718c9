/*
 * Maps editor styles to their stored text and back, and decides from that text whether the rich
 * text editor is preferred.
 */
#include <AppModel/EditorStyle.h>

namespace ostrel {

std::string_view rawValue(EditorStyle style)
{
    switch (style) {
    case EditorStyle::richText:
        return "richText";
    case EditorStyle::markdown:
        return "markdown";
    }
    return "richText";
}

std::optional<EditorStyle> editorStyleFromRawValue(std::string_view text)
{
    for (auto style : allEditorStyles) {
        if (rawValue(style) == text)
            return style;
    }
    return std::nullopt;
}

bool prefersRichTextEditor(std::string_view style, bool editMode, std::size_t textBytes)
{
    // Unknown text parses to nothing, which differs from markdown, so it counts as rich text.
    return editMode && editorStyleFromRawValue(style) != EditorStyle::markdown && textBytes <= richTextEditorByteLimit;
}

}
