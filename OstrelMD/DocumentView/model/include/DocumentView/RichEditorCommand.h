#pragma once

#include <EditorKit/MarkdownCommand.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ostrel {

// A formatting command as the rich-text editor page takes it: a command name and its arguments.
struct RichEditorCommand {
    std::string name;
    nlohmann::json arguments = nlohmann::json::object();

    friend bool operator==(const RichEditorCommand&, const RichEditorCommand&) = default;
};

// The page's command for a markdown command; none for link and image, which first need an
// address (see RichPrompt).
std::optional<RichEditorCommand> richEditorCommand(const MarkdownCommand& command);

}
