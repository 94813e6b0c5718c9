#pragma once

#include <EditorKit/TextRange.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <optional>
#include <string>
#include <vector>

typedef struct _GtkTextView GtkTextView;
typedef struct _GtkTextTag GtkTextTag;
typedef struct _GSimpleActionGroup GSimpleActionGroup;
typedef struct _GMenu GMenu;

namespace ostrel {

class SourceStyler;
class SpellChecker;
class TextBufferSourceStore;

// Underlines misspelled words of a source editor with a tag and offers suggestions in its context
// menu. Only the visible text is checked, at idle priority after edits and scrolling, so typing
// never waits for it. The tag is display-only: the buffer's undo never records it. Main thread.
class SourceSpellBinding {
public:
    // Everything passed in must outlive the binding.
    SourceSpellBinding(GtkTextView* view, TextBufferSourceStore& store, SourceStyler& styler, SpellChecker& checker);
    ~SourceSpellBinding();
    SourceSpellBinding(const SourceSpellBinding&) = delete;
    SourceSpellBinding& operator=(const SourceSpellBinding&) = delete;

    // Checks the visible text at the next idle moment.
    void schedule();
    // Checks the visible text now (the first 12000 units when the view is not shown).
    void checkVisible();
    // The underlined ranges in UTF-16 units, ascending.
    std::vector<TextRange> misspelledRanges() const;
    // The suggestions the context menu offers for the word at a UTF-16 offset; sets up the menu.
    std::vector<std::string> prepareMenu(std::size_t offset);
    // What the menu's items do: replace the prepared word (one undo step), or accept it.
    void replaceWord(const std::string& replacement);
    void ignoreWord();

private:
    std::optional<TextRange> misspelledWordAt(std::size_t offset) const;

    GtkTextView* m_view;
    TextBufferSourceStore& m_store;
    SourceStyler& m_styler;
    SpellChecker& m_checker;
    GtkTextTag* m_tag = nullptr;
    GObjectPtr<GSimpleActionGroup> m_actions;
    GObjectPtr<GMenu> m_menu;
    std::optional<TextRange> m_menuWord;
    unsigned m_idle = 0;
    std::vector<SignalConnection> m_connections;
};

}
