#pragma once

#include <EditorKit/EditorFont.h>
#include <EditorKit/MarkdownCommand.h>
#include <EditorKit/TextRange.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// What an editor session needs of a source text editor: the GTK source text controller in the
// application, a fake in tests. Texts are UTF-8; ranges are UTF-16 code units. Main thread only.
class SourceEditing {
public:
    virtual ~SourceEditing() = default;

    virtual std::string text() const = 0;
    // The UTF-8 bytes of text(), which an editor that keeps its text otherwise counts without a copy.
    virtual std::size_t textSize() const { return text().size(); }
    // The text as it is now, to be made UTF-8 by the call returned, on any thread: an editor that
    // keeps its text in another form hands a copy over, so that a long text is not converted on the
    // main loop.
    virtual std::function<std::string()> textConversion() const { return [text = text()] { return text; }; }
    // Replaces the whole text; `undoable` makes the replacement one undo step. Equal text: nothing.
    virtual void setText(std::string_view text, bool undoable) = 0;
    virtual TextRange selectedRange() const = 0;
    virtual void setSelectedRange(TextRange range) = 0;
    // Called after each user edit, and after an undo or redo of a replacement. It carries no text: a
    // copy of a large document on every keystroke would cost more than the keystroke itself; read
    // text() when needed.
    virtual void setOnTextChange(std::function<void()> onTextChange) = 0;
    virtual EditorFont editorFont() const = 0;
    virtual double fontSize() const = 0;
    // Applies a formatting command to the text and selection as one undo step.
    virtual void perform(const MarkdownCommand& command) = 0;
    // Opens the editor's own find bar with the keyboard in its field.
    virtual void showFind() = 0;
    // The line at the top of the editor's view; none for an editor without one.
    virtual std::optional<std::size_t> topLine() const { return std::nullopt; }
    // Edits made while the editor could not take them yet (a long text still going in) wait to go
    // in at its caret: whether any wait. A waiting edit is reported through setOnTextChange when it
    // is made, and again once it is in.
    virtual bool holdsEditsWaiting() const { return false; }
    // Calls `done` once no edit waits any more: at once when none does.
    virtual void whenEditsIn(std::function<void()> done) { done(); }
};

}
