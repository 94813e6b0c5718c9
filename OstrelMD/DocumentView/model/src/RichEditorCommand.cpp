/*
 * Translates a Markdown command into the name and JSON arguments that the rich editor takes, or
 * into nothing where no such command exists. Some names differ between the two sides, such as
 * insertTable and "table".
 */
#include <DocumentView/RichEditorCommand.h>

namespace ostrel {

std::optional<RichEditorCommand> richEditorCommand(const MarkdownCommand& command)
{
    using Kind = MarkdownCommand::Kind;
    // Commands without arguments carry an empty JSON object, since a default-made json value would
    // be null.
    auto plain = [](const char* name) { return RichEditorCommand { name, nlohmann::json::object() }; };
    switch (command.kind) {
    case Kind::heading:
        return RichEditorCommand { "heading", nlohmann::json { { "level", command.level } } };
    case Kind::bold: return plain("bold");
    case Kind::italic: return plain("italic");
    case Kind::strikethrough: return plain("strikethrough");
    case Kind::code: return plain("code");
    // Links and images have no command here, so callers must handle the empty result.
    case Kind::link:
    case Kind::image:
        return std::nullopt;
    case Kind::paragraph: return plain("paragraph");
    case Kind::bulletedList: return plain("bulletedList");
    case Kind::numberedList: return plain("numberedList");
    case Kind::taskItem: return plain("taskItem");
    case Kind::quote: return plain("quote");
    case Kind::codeBlock: return plain("codeBlock");
    case Kind::insertTable: return plain("table");
    case Kind::horizontalRule: return plain("divider");
    case Kind::indent: return plain("indent");
    case Kind::outdent: return plain("outdent");
    }
    return std::nullopt;
}

}
