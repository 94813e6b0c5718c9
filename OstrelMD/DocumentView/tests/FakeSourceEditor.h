/*
 * Stands in for a source editor by keeping its text in a string. A test types with edit(), which
 * replaces the whole text and then reports the change, and afterwards looks at the commands and
 * find requests that were recorded. Typing during a long load goes in through editOnceFilled() and
 * reaches edit() once the test calls fillEnds().
 */
#pragma once

#include <EditorKit/MarkdownCommand.h>
#include <EditorKit/SourceEditing.h>
#include <EditorKitTesting/WaitingEdits.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::testing {

// A source editor without a view; typing is edit().
class FakeSourceEditor final : public SourceEditing {
public:
    explicit FakeSourceEditor(std::string text)
        : m_text(std::move(text))
    {
    }
    std::string text() const override { return m_text; }
    // Unlike edit(), this does not call the change handler, so text set by the program is not
    // reported as typing.
    void setText(std::string_view text, bool) override { m_text = text; }
    TextRange selectedRange() const override { return {}; }
    void setSelectedRange(TextRange) override { }
    void setOnTextChange(std::function<void()> onTextChange) override { m_onTextChange = std::move(onTextChange); }
    EditorFont editorFont() const override { return EditorFont::sfMono; }
    double fontSize() const override { return 16; }
    void perform(const MarkdownCommand& command) override { performed.push_back(command); }
    void showFind() override { ++findsShown; }
    std::optional<std::size_t> topLine() const override { return top; }
    void edit(std::string text)
    {
        m_text = std::move(text);
        // The handler is empty until setOnTextChange() gives one, and calling an empty
        // std::function throws.
        if (m_onTextChange)
            m_onTextChange();
    }
    bool holdsEditsWaiting() const override { return m_waiting.holds(); }
    void whenEditsIn(std::function<void()> done) override { m_waiting.whenIn(std::move(done)); }
    // Typing kept while a long text still goes in: reported now, made by fillEnds().
    void editOnceFilled(std::string text) { m_waiting.keep(std::move(text), m_onTextChange); }
    void fillEnds()
    {
        // Going through edit() puts the kept text into m_text before the change handler runs.
        m_waiting.fillEnds([this](std::string text) { edit(std::move(text)); });
    }

    std::vector<MarkdownCommand> performed;
    int findsShown = 0;
    // The line the editor's view starts at, as a person left it.
    std::optional<std::size_t> top;

private:
    std::string m_text;
    std::function<void()> m_onTextChange;
    WaitingEdits m_waiting;
};

}
