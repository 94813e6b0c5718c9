/*
 * Holds the fixed catalogues of formatting tools, each entry pairing an identifier, a title and an
 * icon name with the Markdown command it stands for. Both lists are built on the first call and
 * handed out by reference, so callers share one copy that lives as long as the program. The order
 * of entries is the order callers receive.
 */
#include <EditorKit/FormatTools.h>

namespace ostrel::FormatTools {

using Kind = MarkdownCommand::Kind;

const std::vector<std::vector<FormatTool>>& groups()
{
    static const std::vector<std::vector<FormatTool>> catalogue {
        {
            { "bold", "Bold", "bold", Kind::bold },
            { "italic", "Italic", "italic", Kind::italic },
            { "strikethrough", "Strikethrough", "strikethrough", Kind::strikethrough },
            { "code", "Code", "chevron.left.forwardslash.chevron.right", Kind::code },
        },
        {
            { "link", "Link", "link", Kind::link },
            { "image", "Image", "photo", Kind::image },
        },
        {
            { "list", "Bulleted List", "list.bullet", Kind::bulletedList },
            { "numbered", "Numbered List", "list.number", Kind::numberedList },
            { "task", "Task List", "checklist", Kind::taskItem },
            { "quote", "Quote", "text.quote", Kind::quote },
            { "codeBlock", "Code Block", "curlybraces", Kind::codeBlock },
        },
        {
            { "table", "Table", "tablecells", Kind::insertTable },
            { "divider", "Divider", "minus", Kind::horizontalRule },
        },
        {
            { "outdent", "Outdent", "decrease.indent", Kind::outdent },
            { "indent", "Indent", "increase.indent", Kind::indent },
        },
    };
    return catalogue;
}

const std::vector<FormatTool>& styles()
{
    static const std::vector<FormatTool> catalogue = [] {
        std::vector<FormatTool> tools { { "body", "Body", "text.alignleft", Kind::paragraph } };
        // Levels stop at 6, the deepest Markdown heading, which is also where setHeading caps its
        // level. Level 2 gives "heading2" and "Heading 2".
        for (int level = 1; level <= 6; ++level) {
            tools.push_back({ "heading" + std::to_string(level), "Heading " + std::to_string(level), "number",
                MarkdownCommand::heading(level) });
        }
        // The lambda runs once, inside the static's initialization, so the loop can fill a vector
        // that is const afterwards.
        return tools;
    }();
    return catalogue;
}

}
