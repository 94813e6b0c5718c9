#pragma once

#include <EditorKit/EditorFont.h>
#include <EditorKit/KeySound.h>
#include <EditorKit/LineIndex.h>
#include <EditorKit/MarkdownCommand.h>
#include <EditorKit/MarkdownCommands.h>
#include <EditorKit/SourceEditing.h>
#include <EditorKit/SourceViewport.h>
#include <PlatformKit/Clock.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkScrolledWindow GtkScrolledWindow;
typedef struct _GtkSourceView GtkSourceView;
typedef struct _GtkSourceBuffer GtkSourceBuffer;
typedef struct _GtkTextTag GtkTextTag;
typedef struct _GtkTextMark GtkTextMark;
typedef struct _GtkEventControllerScroll GtkEventControllerScroll;
typedef struct _GdkFrameClock GdkFrameClock;
typedef struct _GtkCssProvider GtkCssProvider;

namespace ostrel {

class QuietAccessibleStart;
class SourceFindBar;
class SourceStyler;
class SourceSpellBinding;
class SpellChecker;
class TextBufferSourceStore;

// The markdown source editor: a GtkSourceView in a scrolled window with a find bar below. Replaces
// the whole text on request, follows every edit with incremental styling, applies formatting
// commands as single undo steps, handles Return, Tab, Shift-Tab and Escape, fades all but the
// focused paragraph, reports key sounds, keeps the text column and typewriter centring, reports the
// line at the top and scrolls to a line. Offsets are UTF-16 code units. Main thread only.
class SourceTextController : public SourceEditing {
public:
    // The key commands the editor answers itself.
    enum class Command { insertNewline, insertTab, insertBacktab, cancelOperation };

    SourceTextController(std::string_view text, EditorFont editorFont, double fontSize, Clock& clock = Clock::system());
    ~SourceTextController() override;
    SourceTextController(const SourceTextController&) = delete;
    SourceTextController& operator=(const SourceTextController&) = delete;

    // The widget to place in a window (the scroll view and the find bar); owned by the controller.
    GtkWidget* widget() const;
    // A long text goes into the view a piece a turn of the main loop, so the window answers
    // meanwhile (SourceTextControllerFill.cpp). Until it is all in, the view is hidden behind the
    // cover given here, edits, commands and find are refused, and the text is the whole one given.
    static constexpr std::size_t fillPiece = 1024 * 1024;
    bool filling() const { return m_fill != 0; }
    void setFillCover(GtkWidget* cover);
    // Runs `done` once the text is all in the view: at once when it is.
    void whenFilled(std::function<void()> done);
    // Makes `edit` (typing kept for the editor) once the text is all in and the caret placed,
    // at once when it is; a text given meanwhile takes it instead of the one going in.
    void editWhenFilled(std::function<void()> edit);
    bool holdsEditsWaiting() const override { return !m_editsWhenFilled.empty(); }
    void whenEditsIn(std::function<void()> done) override;
    GtkSourceView* textView() const { return m_view.get(); }
    GtkScrolledWindow* scrollView() const { return m_scroll; }

    std::string text() const override;
    std::size_t textSize() const override;
    std::function<std::string()> textConversion() const override;
    std::u16string_view utf16Text() const;
    void setText(std::string_view text, bool undoable) override;
    TextRange selectedRange() const override;
    void setSelectedRange(TextRange range) override;
    void setOnTextChange(std::function<void()> onTextChange) override { m_onTextChange = std::move(onTextChange); }
    EditorFont editorFont() const override { return m_editorFont; }
    double fontSize() const override { return m_fontSize; }
    void setEditorFont(EditorFont font);
    void setFontSize(double size);
    const std::optional<std::string>& faceName() const { return m_faceName; }
    void setFaceName(std::optional<std::string> name);
    // The face when it is set and installed, else the editor font, at the font size.
    PlatformFont currentFont() const;
    const LineIndex& lineIndex();
    // Draws the text and its background in the desktop's light or dark look; light until told.
    void setDark(bool dark);

    void perform(const MarkdownCommand& command) override;
    void apply(const TextEdit& edit);
    // True when the editor handled the command and the view must not.
    bool handle(Command command);
    void showFind() override;

    // The line at the top after a person scrolled; at the text's end, the line count (see atEnd).
    std::function<void(int)> onTopLineChange;
    // A person pressed a key, clicked or scrolled in the editor.
    std::function<void()> onPersonAction;
    std::function<void(KeySound)> onKeyTyped;
    std::function<bool()> onEscape;

    // Focus mode (SourceTextControllerFocus.cpp).
    bool focusesParagraph() const { return m_focusesParagraph; }
    void setFocusesParagraph(bool focuses);
    double fadedOpacity() const { return m_fadedOpacity; }
    void setFadedOpacity(double opacity);
    void refreshFocus();
    // The ranges faded now, for the view's tests.
    std::vector<TextRange> fadedRanges() const;

    // The viewport (SourceTextControllerViewport.cpp).
    bool centresLine() const { return m_centresLine; }
    void setCentresLine(bool centres);
    std::optional<int> columnCharacters() const { return m_columnCharacters; }
    void setColumnCharacters(std::optional<int> columns);
    double topInset() const { return m_topInset; }
    void setTopInset(double inset);
    void scrollTo(int line);
    void centreCaretLine(bool animated);
    std::optional<std::size_t> topLine() const override;
    bool atEnd() const;
    const SourceViewport& viewport() const { return m_viewport; }

    SourceStyler& styler() { return *m_styler; }
    // Spell checking; absent when no dictionary is installed.
    SourceSpellBinding* spelling() const { return m_spelling.get(); }

private:
    void configureViews();
    void connectSignals();
    void startFill(std::string text);
    bool fillPieceNow();
    void stopFill();
    void makeWaitingEdits();
    void finishSettingText(TextRange old, std::optional<std::vector<std::size_t>> fences = std::nullopt);
    void applyFonts(std::optional<std::vector<std::size_t>> fences = std::nullopt);
    void processEdits();
    // Styles the margins of the styler's window when the loop is free.
    void scheduleMargins();
    void selectionChanged();
    void typed(std::string_view text);
    void deleting();
    int characterOffset(std::size_t utf16Offset) const;
    // Viewport internals.
    void updateInsets();
    void boundsChanged();
    void frameChanged();
    void reveal(std::size_t line);
    void keepHeldLine();
    void keepHeldLineSoon();
    // A key, a click or the person scrolling: they take over from a line scrolled to.
    void personActed();
    // Keeping the caret's line where the person last saw it while the view measures the text's
    // lines (a freshly loaded long text grows above the caret for many seconds).
    void followCaret();
    void startRevealingCaret();
    void revealCaretSoon();
    void revealCaret();
    void stopFollowingCaret()
    {
        m_followsCaret = false;
        m_revealsCaret = false;
    }
    void keepCaretInPlace(bool viewMoved);
    void layoutChanged();
    // Posts `step` for the next turn of the loop, once: asked again before it runs, nothing more.
    void postOnce(bool& posted, std::function<void()> step);
    // A wheel turned up over lines the view has not measured yet (a long text just filled, the view
    // at its end): they have no height, and the view would land wherever its measuring from the
    // start has got to. The turn waits for the view to measure the lines above, then moves by its
    // own distance. True when it is taken so.
    bool wheelOverUnmeasured(GtkEventControllerScroll* wheel, double dy);
    void moveByHeldWheel();
    // Where the person left the view, kept while the view measures the lines above it: the view
    // keeps its offset as they grow, and would slide on through the text by itself.
    void keepTopInPlace(bool viewMoved);
    void keepTopSoon();
    void keepPostedTop();
    void stopKeepingTopAtLayout();
    void noteTop();
    void setOffsetInMeasuredText(double value);
    // The wheel, a pan or the scroll bar: the next move of the view is the person's.
    void personScrolls();
    // The view measured lines a moment ago.
    bool stillMeasuring() const;
    std::optional<std::size_t> measuredTopLine() const;
    double digitWidth() const;
    double textColorAlpha(double opacity) const;

    GObjectPtr<GtkSourceBuffer> m_buffer;
    GObjectPtr<GtkSourceView> m_view;
    std::unique_ptr<QuietAccessibleStart> m_quietStart;
    GObjectPtr<GtkWidget> m_root;
    GtkScrolledWindow* m_scroll = nullptr;
    std::unique_ptr<SourceFindBar> m_find;
    GObjectPtr<GtkCssProvider> m_fontCss;
    GtkTextTag* m_fadedTag = nullptr;
    std::unique_ptr<TextBufferSourceStore> m_store;
    std::unique_ptr<SourceStyler> m_styler;
    std::shared_ptr<SpellChecker> m_spellChecker;
    std::unique_ptr<SourceSpellBinding> m_spelling;

    std::function<void()> m_onTextChange;
    std::optional<LineIndex> m_cachedIndex;
    double m_fontSize;
    EditorFont m_editorFont;
    std::optional<std::string> m_faceName;
    bool m_settingText = false;
    // Edits the controller makes itself are not key strokes.
    bool m_applying = false;
    int m_userActionDepth = 0;
    bool m_focusesParagraph = false;
    double m_fadedOpacity = 0.35;
    bool m_fadeApplied = false;
    bool m_centresLine = false;
    std::optional<int> m_columnCharacters;
    double m_topInset = 0;
    // The line scrollTo put at the top, kept there while the text is wrapped and measured anew
    // (first shown, a width change) until the person scrolls, clicks or types.
    std::optional<std::size_t> m_heldLine;
    bool m_revealing = false;
    bool m_keepPosted = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The top line as the editor left the screen.
    std::optional<std::size_t> m_topLineWhenHidden;
    SourceViewport m_viewport;
    Clock& m_clock;
    bool m_followsCaret = false;
    // Typing that went in by itself is brought back into view as the view measures the text.
    bool m_revealsCaret = false;
    bool m_revealPosted = false;
    // The caret's distance below the top of the visible area while it is followed.
    double m_caretOffset = 0;
    bool m_placingCaret = false;
    // The text's height as last measured, whether the text changed since, and when the height last
    // changed with no edit: the view measuring lines.
    double m_measuredHeight = -1;
    bool m_editedSinceMeasure = false;
    std::optional<Instant> m_lastMeasuring;
    // A wheel turn held while the view measures the lines above its top: the line at the top then,
    // a character shown, how far into the line the top stood, the distance turned, the frames waited.
    struct HeldWheel {
        GtkTextMark* top = nullptr;
        GtkTextMark* shown = nullptr;
        double above = 0;
        double distance = 0;
        unsigned tick = 0;
        int frames = 0;
    };
    HeldWheel m_wheel;
    // The start of the line at the top, its distance below the top and the view's offset then.
    GtkTextMark* m_topMark = nullptr;
    double m_topMarkOffset = 0;
    double m_topMarkValue = 0;
    bool m_keepTopPosted = false;
    unsigned long m_keepTopLaidOut = 0;
    GdkFrameClock* m_keepTopFrames = nullptr;
    bool m_personScrolling = false;
    std::vector<SignalConnection> m_connections;
    unsigned m_marginIdle = 0;
    // The text going into the view, put in up to m_filled, and the idle source putting it in.
    std::string m_fillText;
    std::size_t m_filled = 0;
    unsigned m_fill = 0;
    // The fence lines of the pieces put in, while each ended a line.
    std::optional<std::vector<std::size_t>> m_fillFences;
    GtkWidget* m_fillCover = nullptr;
    std::vector<std::function<void()>> m_whenFilled;
    std::vector<std::function<void()>> m_editsWhenFilled;
    std::vector<std::function<void()>> m_whenEditsIn;
    // Set while the view shows the text just put in and the caret is not placed yet.
    bool m_endingFill = false;
    std::optional<int> m_lineWhenFilled;
};

}
