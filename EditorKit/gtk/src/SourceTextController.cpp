/*
 * Runs the Markdown source editor: a source view in a scrolled window with a find bar below it,
 * its buffer tied to styling, spell checking, Markdown commands and scrolling. A change to the
 * buffer reaches processEdits(), which passes the store's collected edits to the styler and then
 * reports the change. setText() raises m_settingText to keep those handlers quiet, and
 * finishSettingText() then styles the new text as a whole. A long text that needs no undo goes in
 * by pieces; while filling() holds, commands and the find bar are refused and text() answers from
 * the full copy kept aside. Offsets are UTF-16 units unless they go to the buffer, which counts
 * characters.
 */
#include <EditorKit/SourceTextController.h>

#include <EditorKit/QuietAccessibleStart.h>
#include <EditorKit/SourceFindBar.h>
#include <EditorKit/SourceSpellBinding.h>
#include <EditorKit/SourceStyler.h>
#include <EditorKit/SpellChecker.h>
#include <EditorKit/TextBufferSourceStore.h>
#include <EditorKit/TouchPan.h>
#include <EditorKit/Utf16.h>

#include <gtksourceview/gtksource.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace ostrel {

// The order of the steps matters. The styler writes through the store, and the spell binding needs
// both. configureViews() already styles through them when it applies the fonts, and it makes the
// scrolled window and find bar that connectSignals() uses. The text comes last; an empty one
// equals what the buffer holds, so setText() returns at once.
SourceTextController::SourceTextController(std::string_view text, EditorFont editorFont, double fontSize, Clock& clock)
    : m_fontSize(fontSize)
    , m_editorFont(editorFont)
    , m_viewport(clock)
    , m_clock(clock)
{
    gtk_source_init();
    m_buffer = GObjectPtr<GtkSourceBuffer>::adopt(gtk_source_buffer_new(nullptr));
    m_view = GObjectPtr<GtkSourceView>::adopt(GTK_SOURCE_VIEW(gtk_source_view_new_with_buffer(m_buffer.get())));
    m_store = std::make_unique<TextBufferSourceStore>(GTK_TEXT_BUFFER(m_buffer.get()), currentFont(), SourceStyle::standard(),
        GTK_TEXT_VIEW(m_view.get()));
    m_styler = std::make_unique<SourceStyler>(*m_store);
    m_styler->setDeferral([this] { scheduleMargins(); });
    m_spellChecker = SpellChecker::shared();
    // Without a checker m_spelling stays null, which is why its uses test it first.
    if (m_spellChecker)
        m_spelling = std::make_unique<SourceSpellBinding>(GTK_TEXT_VIEW(m_view.get()), *m_store, *m_styler, *m_spellChecker);
    configureViews();
    connectSignals();
    setText(text, /*undoable=*/false);
}

SourceTextController::~SourceTextController()
{
    // The tick callback and the idle sources call back with a bare pointer to this object, so they
    // are removed before its members go.
    if (m_wheel.tick)
        gtk_widget_remove_tick_callback(GTK_WIDGET(m_view.get()), m_wheel.tick);
    stopKeepingTopAtLayout();
    if (m_marginIdle)
        g_source_remove(m_marginIdle);
    if (m_fill)
        g_source_remove(m_fill);
}

void SourceTextController::scheduleMargins()
{
    // One source at a time: it goes on by itself until the styler has no margins left.
    if (m_marginIdle)
        return;
    // Beside the view's own measuring of lines, after the frame: a step at a time, so a key or a
    // frame waits for one step at most.
    m_marginIdle = g_idle_add_full(GDK_PRIORITY_REDRAW + 5,
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<SourceTextController*>(data);
            // Each call does one step and tells whether more remains. Returning to the main loop
            // between steps lets input and drawing in.
            if (self->m_styler->styleMargins())
                return G_SOURCE_CONTINUE;
            // The source ends with this return, so its id is cleared: the next deferral can start
            // another, and the destructor leaves it alone.
            self->m_marginIdle = 0;
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

GtkWidget* SourceTextController::widget() const
{
    return m_root.get();
}

void SourceTextController::configureViews()
{
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    GtkSourceView* source = m_view.get();
    // The looks come from the store's tags, so the library's own highlighting stays off.
    gtk_source_buffer_set_highlight_syntax(m_buffer.get(), FALSE);
    gtk_source_buffer_set_highlight_matching_brackets(m_buffer.get(), FALSE);
    gtk_text_buffer_set_enable_undo(GTK_TEXT_BUFFER(m_buffer.get()), TRUE);
    // The text container follows the view's width: long lines wrap.
    gtk_text_view_set_wrap_mode(view, GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_editable(view, TRUE);
    gtk_text_view_set_accepts_tab(view, TRUE);
    gtk_text_view_set_left_margin(view, int(SourceViewport::baseInset));
    gtk_text_view_set_right_margin(view, int(SourceViewport::baseInset));
    gtk_text_view_set_top_margin(view, int(SourceViewport::baseInset));
    gtk_text_view_set_bottom_margin(view, int(SourceViewport::baseInset));
    // Plain text: none of the code editor's helpers.
    gtk_source_view_set_auto_indent(source, FALSE);
    gtk_source_view_set_indent_on_tab(source, FALSE);
    gtk_source_view_set_insert_spaces_instead_of_tabs(source, FALSE);
    gtk_source_view_set_smart_backspace(source, FALSE);
    gtk_source_view_set_smart_home_end(source, GTK_SOURCE_SMART_HOME_END_DISABLED);
    gtk_source_view_set_show_line_numbers(source, FALSE);
    gtk_source_view_set_highlight_current_line(source, FALSE);
    gtk_source_view_set_enable_snippets(source, FALSE);
    gtk_widget_set_name(GTK_WIDGET(view), "source-editor");
    gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, "Markdown source", -1);

    m_scroll = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
    // With no horizontal scrolling the view is held to the window's width, which is what makes
    // long lines wrap.
    gtk_scrolled_window_set_policy(m_scroll, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(m_scroll, TRUE);
    gtk_scrolled_window_set_has_frame(m_scroll, FALSE);
    gtk_scrolled_window_set_child(m_scroll, GTK_WIDGET(view));
    gtk_widget_set_vexpand(GTK_WIDGET(m_scroll), TRUE);
    gtk_widget_set_hexpand(GTK_WIDGET(m_scroll), TRUE);

    // The find bar sits below the text.
    m_find = std::make_unique<SourceFindBar>(m_buffer.get(), GTK_TEXT_VIEW(view), [this] { m_heldLine.reset(); });

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(m_scroll));
    gtk_box_append(GTK_BOX(box), m_find->widget());
    m_root = GObjectPtr<GtkWidget>::adopt(box);

    m_fontCss = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    // Added to the view's own style context, the provider reaches this view alone, though its rule
    // names textview in general. applyFonts() loads the rule again whenever the font changes. GTK
    // marks these calls as deprecated, hence the silenced warnings.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(view)), GTK_STYLE_PROVIDER(m_fontCss.get()),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS

    m_fadedTag = gtk_text_buffer_create_tag(GTK_TEXT_BUFFER(m_buffer.get()), "ostrel-faded", nullptr);
    // Made while the view is not yet mapped, so it starts out hiding: text put in before the first
    // map is tagged invisible as it arrives and revealed when the view maps.
    m_quietStart = std::make_unique<QuietAccessibleStart>(view);
    applyFonts();
    setDark(false);
}

void SourceTextController::setDark(bool dark)
{
    // The scheme gives the view its text and background colours; the styling's colours read on both.
    GtkSourceStyleSchemeManager* schemes = gtk_source_style_scheme_manager_get_default();
    GtkSourceStyleScheme* scheme = gtk_source_style_scheme_manager_get_scheme(schemes, dark ? "Adwaita-dark" : "Adwaita");
    // The older scheme names serve where the Adwaita ones are not installed. With neither, the
    // buffer keeps the scheme it has.
    if (!scheme)
        scheme = gtk_source_style_scheme_manager_get_scheme(schemes, dark ? "classic-dark" : "classic");
    if (scheme)
        gtk_source_buffer_set_style_scheme(m_buffer.get(), scheme);
    // The faded text takes the new text colour.
    if (m_focusesParagraph)
        refreshFocus();
}

void SourceTextController::connectSignals()
{
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(m_buffer.get());
    // The store has followed the insertion or deletion by the time this signal comes, so its edits
    // are ready to be taken.
    m_connections.push_back(connectSignal(buffer, "changed", [this] { processEdits(); }));
    m_connections.push_back(connectSignal(buffer, "begin-user-action", [this] { ++m_userActionDepth; }));
    // User actions nest, so they are counted. The floor keeps an end whose beginning was not seen
    // from taking the count below zero.
    m_connections.push_back(connectSignal(buffer, "end-user-action", [this] { m_userActionDepth = std::max(0, m_userActionDepth - 1); }));
    // Before the buffer's own handler: the report comes before the text changes.
    m_connections.push_back(connectSignal(buffer, "insert-text", [this](GtkTextBuffer*, GtkTextIter*, char* text, int length) {
        // Typing arrives inside a user action, but so do apply() and an undoable setText(); the
        // two flags tell those apart. A negative length means the text ends at its null character.
        if (m_userActionDepth > 0 && !m_applying && !m_settingText)
            typed(std::string_view(text, length < 0 ? std::strlen(text) : std::size_t(length)));
    }));
    m_connections.push_back(connectSignal(buffer, "mark-set", [this](GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark) {
        // Other marks are set in this buffer too, such as those the find bar keeps. Only the two
        // that bound the selection matter here.
        if (mark == gtk_text_buffer_get_insert(buffer) || mark == gtk_text_buffer_get_selection_bound(buffer))
            selectionChanged();
    }));
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    // These signals come from the person's delete keys, not from deletions made by code, so
    // replacing text in apply() makes no delete sound.
    m_connections.push_back(connectSignal(view, "backspace", [this] { deleting(); }));
    m_connections.push_back(connectSignal(view, "delete-from-cursor", [this] { deleting(); }));

    GtkEventController* keys = gtk_event_controller_key_new();
    // The capture phase sees a key before the view's own bindings do. Returning TRUE keeps it from
    // them; FALSE lets the view act as usual.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    m_connections.push_back(connectSignal(keys, "key-pressed",
        [this](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) -> gboolean {
            personActed();
            // Lock keys are left out, so Return with Num Lock on still counts as having no
            // modifiers.
            const auto modifiers = state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_SHIFT_MASK);
            switch (keyval) {
            case GDK_KEY_Return:
            case GDK_KEY_KP_Enter:
                return modifiers == 0 && handle(Command::insertNewline);
            case GDK_KEY_Tab:
            case GDK_KEY_KP_Tab:
                if (modifiers == GDK_SHIFT_MASK)
                    return handle(Command::insertBacktab);
                return modifiers == 0 && handle(Command::insertTab);
            // Many keymaps send this key for Shift+Tab, so Shift is already implied and is not
            // tested.
            case GDK_KEY_ISO_Left_Tab:
                return handle(Command::insertBacktab);
            case GDK_KEY_Escape:
                // While the find bar is open Escape is passed on, and onEscape is not asked.
                if (m_find->shown())
                    return FALSE;
                return modifiers == 0 && handle(Command::cancelOperation);
            default:
                return FALSE;
            }
        }));
    gtk_widget_add_controller(GTK_WIDGET(view), keys);


    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(m_scroll);
    GtkAdjustment* horizontal = gtk_scrolled_window_get_hadjustment(m_scroll);
    m_connections.push_back(connectSignal(vertical, "value-changed", [this] {
        keepCaretInPlace(/*viewMoved=*/true);
        keepTopInPlace(/*viewMoved=*/true);
        // Moved with the caret, the view shows what it showed: nothing to style or report.
        if (!m_placingCaret)
            boundsChanged();
    }));
    // Emitted after each step of the view's measuring, with the text's new height.
    m_connections.push_back(connectSignal(vertical, "changed", [this] { layoutChanged(); }));
    // A person scrolling (wheel, touchpad, the scroll bar) leaves the caret where it is, and takes
    // over from a line scrolled to.
    GtkEventController* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    // Captured so that the person's scrolling is noted before the scrolled window moves the view.
    gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
    m_connections.push_back(connectSignal(wheel, "scroll-begin", [this] {
        personScrolls();
        personActed();
    }));
    // The result decides who scrolls: TRUE ends the event here, FALSE leaves it to the scrolled
    // window.
    m_connections.push_back(connectSignal(wheel, "scroll", [this](GtkEventControllerScroll* wheel, double, double dy) -> gboolean {
        personScrolls();
        personActed();
        return wheelOverUnmeasured(wheel, dy);
    }));
    gtk_widget_add_controller(GTK_WIDGET(m_scroll), wheel);
    // A touch pan moves the view through the scrolled window's own drag gesture: each of its steps
    // is the person's scrolling, as a wheel's are.
    if (GtkGesture* pan = touchPanGesture(m_scroll)) {
        // One signal passes the starting point and the other the distance moved, both as two
        // doubles, so a single handler that ignores them serves for both.
        auto panned = [this](GtkGestureDrag*, double, double) {
            personScrolls();
            personActed();
        };
        m_connections.push_back(connectSignal(pan, "drag-begin", panned));
        m_connections.push_back(connectSignal(pan, "drag-update", panned));
    }
    GtkGesture* bar = gtk_gesture_click_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(bar), GTK_PHASE_CAPTURE);
    m_connections.push_back(connectSignal(bar, "pressed", [this] { personScrolls(); }));
    gtk_widget_add_controller(gtk_scrolled_window_get_vscrollbar(m_scroll), GTK_EVENT_CONTROLLER(bar));
    // Still laid out as it goes.
    m_connections.push_back(connectSignal(m_view.get(), "unmap", [this] { m_topLineWhenHidden = measuredTopLine(); }));
    m_connections.push_back(connectSignal(vertical, "notify::page-size", [this] { frameChanged(); }));
    m_connections.push_back(connectSignal(horizontal, "notify::page-size", [this] { frameChanged(); }));
    // The text's height changes as its lines are measured.
    m_connections.push_back(connectSignal(vertical, "notify::upper", [this] { keepHeldLineSoon(); }));
    // A person clicking (the scroll bars too) takes over from a line scrolled to.
    GtkGesture* press = gtk_gesture_click_new();
    // Button 0 stands for any button; the gesture would otherwise answer to the primary one alone.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    m_connections.push_back(connectSignal(press, "pressed", [this](GtkGestureClick*, int, double, double) { personActed(); }));
    gtk_widget_add_controller(GTK_WIDGET(m_scroll), GTK_EVENT_CONTROLLER(press));
}

std::string SourceTextController::text() const
{
    // The buffer holds only part of the text during a fill, so the whole is given from the copy.
    if (filling())
        return m_fillText;
    return toUtf8(m_store->text());
}

// The function returned holds the text itself and nothing of the controller, so it can run later
// and still gives the text as it stood at this call.
std::function<std::string()> SourceTextController::textConversion() const
{
    if (filling())
        return [text = m_fillText] { return text; };
    // The units are shared, not copied: a long text was held twice more while it was converted,
    // and a key typed meanwhile copies them only while the conversion still holds them.
    return [units = m_store->sharedText()] { return toUtf8(*units); };
}

std::size_t SourceTextController::textSize() const
{
    // Both branches count UTF-8 bytes, the size that text() would have.
    if (filling())
        return m_fillText.size();
    return m_store->utf8Size();
}

// Unlike text(), this gives only what has gone into the buffer so far during a fill. It is a view
// of the store's copy, so it should not be kept across an edit.
std::u16string_view SourceTextController::utf16Text() const
{
    return m_store->text();
}

int SourceTextController::characterOffset(std::size_t utf16Offset) const
{
    return m_store->characterOffset(utf16Offset);
}

TextRange SourceTextController::selectedRange() const
{
    GtkTextIter start, end;
    gtk_text_buffer_get_selection_bounds(GTK_TEXT_BUFFER(m_buffer.get()), &start, &end);
    // The buffer counts characters where the result counts UTF-16 units. With an emoji before a
    // selected "a", the buffer says 1 to 2 and the result is {2, 1}, as the emoji takes two units.
    const std::size_t from = m_store->utf16Offset(gtk_text_iter_get_offset(&start));
    const std::size_t to = m_store->utf16Offset(gtk_text_iter_get_offset(&end));
    return { from, to - from };
}

void SourceTextController::setSelectedRange(TextRange range)
{
    const std::size_t length = m_store->text().size();
    // A range past the end is cut to the text: with length 10, {8, 5} selects 8 to 10, and {12, 3}
    // puts the caret at 10.
    const std::size_t location = std::min(range.location, length);
    const std::size_t end = std::min(location + range.length, length);
    GtkTextIter start, stop;
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(m_buffer.get());
    gtk_text_buffer_get_iter_at_offset(buffer, &start, characterOffset(location));
    gtk_text_buffer_get_iter_at_offset(buffer, &stop, characterOffset(end));
    // The insertion point goes to the end of the selection.
    gtk_text_buffer_select_range(buffer, &stop, &start);
}

void SourceTextController::setText(std::string_view text, bool undoable)
{
    // An equal text leaves the selection and the undo history alone. During a fill the comparison
    // is with the full text on its way, so giving the same one again does not start it over.
    if (text == this->text())
        return;
    // A text given while another still goes in replaces it: the part put in is no step to undo.
    if (filling()) {
        stopFill();
        undoable = false;
    }
    // Taken before the buffer is emptied, which would move the selection to 0.
    const TextRange old = selectedRange();
    // From here the buffer's signals neither restyle, report a change nor follow the selection.
    m_settingText = true;
    stopFollowingCaret();
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(m_buffer.get());
    GtkTextIter start, end;
    // Only a text that needs no undo goes in by pieces. An undoable one goes in whole, whatever
    // its length, so that it stays one step.
    if (!undoable && text.size() > fillPiece) {
        gtk_text_buffer_begin_irreversible_action(buffer);
        gtk_text_buffer_set_text(buffer, "", 0);
        gtk_text_buffer_end_irreversible_action(buffer);
        (void)m_store->takeEdits();
        // Lowered by hand, as this path returns without reaching finishSettingText() here.
        m_settingText = false;
        startFill(std::string(text));
        return;
    }
    // Deleting and inserting inside one user action lets a single undo bring the old text back.
    // The other branch uses an irreversible action, which also clears the undo history.
    if (undoable) {
        gtk_text_buffer_begin_user_action(buffer);
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gtk_text_buffer_delete(buffer, &start, &end);
        gtk_text_buffer_get_start_iter(buffer, &start);
        gtk_text_buffer_insert(buffer, &start, text.data(), int(text.size()));
        gtk_text_buffer_end_user_action(buffer);
    } else {
        gtk_text_buffer_begin_irreversible_action(buffer);
        gtk_text_buffer_set_text(buffer, text.data(), int(text.size()));
        gtk_text_buffer_end_irreversible_action(buffer);
    }
    finishSettingText(old);
    // Typing that waited for the text replaced goes into this one.
    makeWaitingEdits();
}

// Completes a replacement of the text: drops the edits it caused, styles everything and puts the
// selection back as far as it fits. `fences`, when given, are handed to the styler with the
// request to restyle.
void SourceTextController::finishSettingText(TextRange old, std::optional<std::vector<std::size_t>> fences)
{
    // Raised here as well, so that setting the selection below stays quiet whatever the caller
    // left in the flag.
    m_settingText = true;
    (void)m_store->takeEdits();
    applyFonts(std::move(fences));
    m_cachedIndex.reset();
    const std::size_t length = m_store->text().size();
    const std::size_t location = std::min(old.location, length);
    // An old selection of {8, 5} in a text now 10 units long becomes {8, 2}.
    setSelectedRange({ location, std::min(length - location, old.length) });
    m_settingText = false;
    // Called outright, since selectionChanged() returned early while the flag was up.
    refreshFocus();
    if (m_spelling)
        m_spelling->schedule();
}

const LineIndex& SourceTextController::lineIndex()
{
    // Built when first asked for and dropped at the next change of the text, so the reference
    // returned must not be kept across an edit.
    if (!m_cachedIndex)
        m_cachedIndex.emplace(m_store->text());
    return *m_cachedIndex;
}

void SourceTextController::setEditorFont(EditorFont font)
{
    // Applying a font restyles the whole text, so an unchanged one is turned away here.
    if (font == m_editorFont)
        return;
    m_editorFont = font;
    applyFonts();
}

void SourceTextController::setFontSize(double size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    applyFonts();
}

void SourceTextController::setFaceName(std::optional<std::string> name)
{
    if (name == m_faceName)
        return;
    m_faceName = std::move(name);
    applyFonts();
}

PlatformFont SourceTextController::currentFont() const
{
    // A chosen face wins over the editor font. When no family is found for its name, the editor
    // font is used instead.
    if (m_faceName) {
        auto family = fonts::familyOfPostScriptName(*m_faceName);
        if (!family.empty())
            return { family, m_fontSize };
    }
    return font(m_editorFont, m_fontSize);
}

void SourceTextController::applyFonts(std::optional<std::vector<std::size_t>> fences)
{
    const auto current = currentFont();
    // Set before the restyle below, because the styler gets its font from the store.
    m_store->setFont(current);
    // Unstyled text (beyond the styled window) shows in the view's own font.
    gchar* family = g_markup_escape_text(current.family.c_str(), -1);
    const std::string css = std::string("textview { font-family: \"") + family + "\"; font-size: "
        + std::to_string(current.size) + "pt; }";
    g_free(family);
    gtk_css_provider_load_from_data(m_fontCss.get(), css.c_str(), -1);
    if (fences)
        m_styler->restyleAll(std::move(*fences));
    else
        m_styler->restyleAll();
    // A column measured in characters changes its width with the font, so the insets are worked
    // out again.
    if (m_columnCharacters)
        updateInsets();
}

void SourceTextController::processEdits()
{
    // This and the next line come before the early return because they hold for any change, also
    // one made by setText().
    m_cachedIndex.reset();
    m_editedSinceMeasure = true;
    // Taken even while a text is being set, so that its edits do not turn up among those of the
    // next change.
    auto edits = m_store->takeEdits();
    if (m_settingText)
        return;
    followCaret();
    // An empty list does not mean that nothing changed: the store could not follow the change, so
    // the whole text is styled again.
    if (edits.empty()) {
        m_styler->restyleAll();
    } else {
        for (const auto& edit : edits)
            m_styler->edited(edit.replaced, edit.newLength);
    }
    // Told after the styler has heard of the edits, so a listener that asks about the text finds
    // both in step.
    if (m_onTextChange)
        m_onTextChange();
    refreshFocus();
    if (m_spelling)
        m_spelling->schedule();
}

void SourceTextController::perform(const MarkdownCommand& command)
{
    // A command worked out on part of a text would land in the wrong place once the rest came in.
    if (filling())
        return;
    // Where the command has no edit to make, nothing is touched and no undo step arises.
    if (auto edit = MarkdownCommands::apply(command, m_store->text(), selectedRange()))
        apply(*edit);
}

void SourceTextController::apply(const TextEdit& edit)
{
    if (filling())
        return;
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(m_buffer.get());
    std::string replacement = toUtf8(edit.replacement);
    GtkTextIter start, end;
    // Keeps the insertion below from passing for typing, which would play a key sound and let go
    // of the held line.
    m_applying = true;
    gtk_text_buffer_begin_user_action(buffer);
    // Both places are found before anything changes, as the edit's range refers to the text as it
    // stands.
    gtk_text_buffer_get_iter_at_offset(buffer, &start, characterOffset(edit.range.location));
    gtk_text_buffer_get_iter_at_offset(buffer, &end, characterOffset(edit.range.end()));
    // The toolkit joins an insertion to the typing that ends where it starts, so one undo would
    // take both; the character before, taken out and put back, makes the command its own step.
    GtkTextIter previous = start;
    // To put "**" after "ab", the "b" is deleted and "b**" inserted. At the start of the text
    // there is no character before, and the edit goes in as it is.
    if (gtk_text_iter_backward_char(&previous)) {
        char* character = gtk_text_iter_get_slice(&previous, &start);
        replacement.insert(0, character);
        g_free(character);
        start = previous;
    }
    gtk_text_buffer_delete(buffer, &start, &end);
    gtk_text_buffer_insert(buffer, &start, replacement.data(), int(replacement.size()));
    gtk_text_buffer_end_user_action(buffer);
    m_applying = false;
    // The selection counts in the text after the edit. Putting the previous character back leaves
    // that text the same, so the offsets need no shift.
    setSelectedRange(edit.selection);
}

// Tells whether the key was used up. False hands it back to the view, which then does what it does
// by itself.
bool SourceTextController::handle(Command command)
{
    // Refused: the view is not editable yet.
    if (filling())
        return true;
    switch (command) {
    case Command::insertNewline: {
        // Played before it is known who will insert the newline. typed() skips a lone "\n" and
        // apply() is silent, so Return sounds once either way.
        if (onKeyTyped)
            onKeyTyped(KeySound::returnKey);
        auto edit = MarkdownCommands::newline(m_store->text(), selectedRange());
        // No edit means the newline needs nothing special, and the view inserts a plain one.
        if (!edit)
            return false;
        apply(*edit);
        return true;
    }
    case Command::insertTab:
    case Command::insertBacktab: {
        auto edit = MarkdownCommands::listTab(m_store->text(), selectedRange(), command == Command::insertBacktab);
        if (!edit)
            return false;
        apply(*edit);
        return true;
    }
    case Command::cancelOperation:
        // Without a listener, or when it declines, Escape goes on to the view.
        return onEscape && onEscape();
    }
    return false;
}

void SourceTextController::showFind()
{
    if (filling())
        return;
    m_find->show();
}

void SourceTextController::typed(std::string_view text)
{
    // Typing takes over from a line that was being held in view. This comes before the sound test,
    // so it happens without a listener too.
    m_heldLine.reset();
    if (!onKeyTyped || text == "\n")
        return;
    // Some texts have no sound, and then nothing is reported.
    if (auto sound = keySoundForTyped(text))
        onKeyTyped(*sound);
}

// Runs when a deletion is asked for, before the text changes, so it also sounds where there is
// nothing to delete.
void SourceTextController::deleting()
{
    m_heldLine.reset();
    if (onKeyTyped)
        onKeyTyped(KeySound::deleteKey);
}

void SourceTextController::selectionChanged()
{
    // While a text is being set the selection jumps about; finishSettingText() refreshes the focus
    // once at the end.
    if (m_settingText)
        return;
    followCaret();
    refreshFocus();
    gboolean animations = TRUE;
    // The desktop's setting decides whether the caret's line glides to the centre or goes there at
    // once. TRUE stands if the property is not filled in.
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(m_view.get())), "gtk-enable-animations", &animations, nullptr);
    centreCaretLine(animations);
}

}
