#pragma once

#include <filesystem>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// What an editor session needs of the rich-text editor page: load markdown, hand it back, report
// edits. Implemented over a web view in the application, faked in tests. Main thread only.
class RichTextEditing {
public:
    virtual ~RichTextEditing() = default;

    // Relative images resolve against this file.
    virtual void setDocumentURL(const std::filesystem::path& url) = 0;
    // Called once for every edit the page reports.
    virtual void setOnEdit(std::function<void()> onEdit) = 0;
    virtual void load(const std::string& markdown) = 0;
    // Asks the page for its markdown. `reply` runs exactly once on the main thread, later (never
    // inside this call), with the text or with nothing when the page gave none. Once this editor is
    // destroyed, a reply not yet made is dropped.
    virtual void requestMarkdown(std::function<void(std::optional<std::string>)> reply) = 0;
    // As requestMarkdown, answered once the page has taken the keys pressed before this call: a
    // save asked for straight after typing writes the last letters too. The page's typing undo
    // step ends at this read, so Undo of the typing after a save stops at the text saved.
    virtual void requestMarkdownAfterKeys(std::function<void(std::optional<std::string>)> reply) = 0;
    // Runs one of the page's formatting commands: its name and its arguments as a JSON object.
    virtual void perform(const std::string& name, const std::string& argumentsJSON) = 0;
    // Keeps the page's selection, so that a prompt that takes the focus still inserts there.
    // `done` runs once on the main thread, later; once this editor is destroyed it is dropped.
    virtual void rememberSelection(std::function<void()> done) = 0;
    // Asks where the caret stands in the page's markdown, in UTF-16 code units. `reply` runs as
    // for `requestMarkdown`, with nothing when the page cannot tell.
    virtual void requestCaret(std::function<void(std::optional<std::size_t>)> reply) = 0;
    // Asks which line of the page's markdown (counted from 0, front matter included) shows at the
    // editor's top. `reply` runs as for `requestMarkdown`, with nothing when the page cannot tell.
    virtual void requestTopLine(std::function<void(std::optional<std::size_t>)> reply) = 0;
};

}
