// Where the text sits in the visible area: margins, the text column, typewriter centring, the report
// of the top line and scrolling to a line. The decisions are SourceViewport's; this measures and acts.
#include <EditorKit/SourceTextController.h>

#include <EditorKit/SourceSpellBinding.h>
#include <EditorKit/SourceStyler.h>
#include <EditorKit/TextBufferSourceStore.h>

#include <PlatformKit/MainLoop.h>

#include <gtksourceview/gtksource.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostrel {

namespace {

// The caret's line as drawn, its top in the view widget's own coordinates.
struct CaretLine {
    int windowY;
    int height;
};

CaretLine caretLine(GtkTextView* view, GtkTextBuffer* buffer)
{
    GtkTextIter caret;
    gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
    GdkRectangle location;
    gtk_text_view_get_iter_location(view, &caret, &location);
    int windowX = 0, windowY = 0;
    gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, location.x, location.y, &windowX, &windowY);
    return { windowY, location.height };
}

struct CaretInView {
    GdkRectangle visible;
    GdkRectangle caret;
    GtkTextIter at;
};

// Where the caret is drawn and what part of the text shows, in the view's buffer coordinates;
// nothing while the view has no height.
std::optional<CaretInView> caretInView(GtkTextView* view)
{
    CaretInView place;
    gtk_text_view_get_visible_rect(view, &place.visible);
    if (place.visible.height <= 0)
        return std::nullopt;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    gtk_text_buffer_get_iter_at_mark(buffer, &place.at, gtk_text_buffer_get_insert(buffer));
    gtk_text_view_get_iter_location(view, &place.at, &place.caret);
    return place;
}

// How much measured text stands above the line holding `at`, up to `enough` pixels: the view gives a
// line it has not measured yet no height, and the count stops there (or at the text's start).
double measuredAbove(GtkTextView* view, const GtkTextIter& at, double enough)
{
    GtkTextIter line = at;
    gtk_text_iter_set_line_offset(&line, 0);
    double height = 0;
    while (height < enough && gtk_text_iter_backward_line(&line)) {
        int y = 0, lineHeight = 0;
        gtk_text_view_get_line_yrange(view, &line, &y, &lineHeight);
        if (lineHeight <= 0)
            break;
        height += lineHeight;
    }
    return height;
}

bool atTextStart(const GtkTextIter& at)
{
    return gtk_text_iter_get_line(&at) == 0;
}

// The line at the top of the visible area, and how far above the area's top that line starts.
struct TopLine {
    GdkRectangle visible;
    GtkTextIter line;
    int lineTop = 0;
};

TopLine lineAtTop(GtkTextView* view)
{
    TopLine top;
    gtk_text_view_get_visible_rect(view, &top.visible);
    gtk_text_view_get_line_at_y(view, &top.line, top.visible.y, &top.lineTop);
    return top;
}

void placeMark(GtkTextBuffer* buffer, GtkTextMark*& mark, const GtkTextIter& at)
{
    if (!mark)
        mark = gtk_text_buffer_create_mark(buffer, nullptr, &at, TRUE);
    else
        gtk_text_buffer_move_mark(buffer, mark, &at);
}

}

void SourceTextController::setCentresLine(bool centres)
{
    if (centres == m_centresLine)
        return;
    m_centresLine = centres;
    updateInsets();
    centreCaretLine(/*animated=*/false);
}

void SourceTextController::setColumnCharacters(std::optional<int> columns)
{
    if (columns == m_columnCharacters)
        return;
    m_columnCharacters = columns;
    updateInsets();
}

void SourceTextController::setTopInset(double inset)
{
    if (inset == m_topInset)
        return;
    m_topInset = inset;
    updateInsets();
}

double SourceTextController::digitWidth() const
{
    const auto current = currentFont();
    PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(m_view.get()), "0");
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, current.family.c_str());
    pango_font_description_set_size(description, int(current.size * PANGO_SCALE));
    pango_layout_set_font_description(layout, description);
    int width = 0;
    pango_layout_get_size(layout, &width, nullptr);
    pango_font_description_free(description);
    g_object_unref(layout);
    return double(width) / PANGO_SCALE;
}

void SourceTextController::updateInsets()
{
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    const double width = gtk_widget_get_width(GTK_WIDGET(m_scroll));
    const double height = gtk_widget_get_height(GTK_WIDGET(m_scroll));
    const double horizontal = SourceViewport::horizontalInset(width, SourceViewport::baseInset, m_columnCharacters,
        m_columnCharacters ? digitWidth() : 0);
    const double vertical = SourceViewport::verticalInset(height, m_centresLine, m_topInset);
    gtk_text_view_set_left_margin(view, int(horizontal));
    gtk_text_view_set_right_margin(view, int(horizontal));
    gtk_text_view_set_top_margin(view, int(vertical));
    gtk_text_view_set_bottom_margin(view, int(vertical));
}

void SourceTextController::centreCaretLine(bool)
{
    if (!m_centresLine || selectedRange().length > 0)
        return;
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(m_buffer.get());
    const auto caret = caretLine(view, buffer);
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(m_scroll);
    const double value = gtk_adjustment_get_value(vertical);
    const double middle = value + caret.windowY + caret.height * 0.5;
    const auto y = SourceViewport::centringScroll(middle, 0, gtk_adjustment_get_page_size(vertical),
        gtk_adjustment_get_upper(vertical), value);
    if (!y)
        return;
    m_viewport.didCentre();
    // Moved at once: the scroll is short, and a person who turned animations off wants none.
    gtk_adjustment_set_value(vertical, *y);
}

void SourceTextController::frameChanged()
{
    keepHeldLineSoon();
    if (m_centresLine || m_columnCharacters) {
        updateInsets();
        centreCaretLine(/*animated=*/false);
    }
    revealCaretSoon();
}

void SourceTextController::boundsChanged()
{
    // Scrolled by someone else: the person, or the view keeping a caret in sight. While its text is
    // wrapped and measured anew, the view moves it too, and the held line goes back to the top.
    if (!m_revealing && !m_keepPosted)
        m_heldLine.reset();
    m_styler->styleVisible();
    if (m_spelling)
        m_spelling->schedule();
    m_viewport.boundsChanged([this] {
        if (auto line = topLine(); line && onTopLineChange)
            onTopLineChange(int(atEnd() ? lineIndex().lineCount() : *line));
    });
}

// Scrolled down so far that the text's last line shows whole: the end is reported as the line after
// the last, so that what follows shows its own end too and not only the text's last top line. The
// bottom margin need not show: moving the caret to the end stops short of it.
bool SourceTextController::atEnd() const
{
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(m_scroll);
    if (gtk_adjustment_get_value(vertical) <= 0)
        return false;
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(GTK_TEXT_BUFFER(m_buffer.get()), &end);
    int y = 0, height = 0;
    gtk_text_view_get_line_yrange(view, &end, &y, &height);
    GdkRectangle visible;
    gtk_text_view_get_visible_rect(view, &visible);
    return y + height <= visible.y + visible.height + 1;
}

// Asked once the editor has given way to what comes in its place (the reader, in Read), the place
// it showed: taken out of the window, it has no visible area to measure.
std::optional<std::size_t> SourceTextController::topLine() const
{
    if (!gtk_widget_get_mapped(GTK_WIDGET(m_view.get())))
        return m_topLineWhenHidden;
    return measuredTopLine();
}

std::optional<std::size_t> SourceTextController::measuredTopLine() const
{
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    int bufferX = 0, bufferY = 0;
    gtk_text_view_window_to_buffer_coords(view, GTK_TEXT_WINDOW_WIDGET, 0,
        int(std::lround(m_topInset + SourceViewport::probeBelowTopInset)), &bufferX, &bufferY);
    GtkTextIter iter;
    int lineTop = 0;
    gtk_text_view_get_line_at_y(view, &iter, bufferY, &lineTop);
    // A wrapped paragraph shows from its first display line; the line is the one holding its start.
    const std::size_t offset = m_store->utf16Offset(gtk_text_iter_get_offset(&iter));
    return const_cast<SourceTextController*>(this)->lineIndex().line(std::ptrdiff_t(offset));
}

void SourceTextController::reveal(std::size_t line)
{
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(m_buffer.get());
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(m_scroll);
    const std::size_t offset = lineIndex().start(std::ptrdiff_t(line));
    const bool was = std::exchange(m_revealing, true);
    for (int attempt = 0; attempt < SourceViewport::revealAttempts; ++attempt) {
        GtkTextIter iter;
        gtk_text_buffer_get_iter_at_offset(buffer, &iter, characterOffset(offset));
        int y = 0, height = 0;
        gtk_text_view_get_line_yrange(view, &iter, &y, &height);
        int windowX = 0, windowY = 0;
        gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, 0, y, &windowX, &windowY);
        const double target = gtk_adjustment_get_value(vertical) + windowY - m_topInset;
        gtk_adjustment_set_value(vertical, std::max(target, 0.0));
        if (topLine() == line)
            break;
    }
    m_revealing = was;
}

// Posted: the text's height and width change while the view measures its lines, and it must not
// be scrolled then.
void SourceTextController::keepHeldLineSoon()
{
    if (m_heldLine)
        postOnce(m_keepPosted, [this] { keepHeldLine(); });
}

void SourceTextController::postOnce(bool& posted, std::function<void()> step)
{
    if (std::exchange(posted, true))
        return;
    MainLoop::post([&posted, step = std::move(step), alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.lock())
            return;
        posted = false;
        step();
    });
}

void SourceTextController::personActed()
{
    m_heldLine.reset();
    m_revealsCaret = false;
    m_viewport.personActed();
    if (onPersonAction)
        onPersonAction();
}

// The text was wrapped or measured anew under a line scrolled to, or the view moved it: the line
// goes back to the top, as scrollTo put it, and no report takes it for the person's scrolling.
void SourceTextController::keepHeldLine()
{
    if (!m_heldLine || m_revealing || topLine() == *m_heldLine)
        return;
    const auto target = *m_heldLine;
    m_viewport.didScrollTo([this, target] { return m_heldLine == target && topLine() != target; }, [this, target] {
        reveal(target);
        m_styler->styleVisible();
    });
    reveal(target);
    m_styler->styleVisible();
}

// The view measures a freshly loaded text's lines a few at a time, from the start, for many seconds
// on a long text; lines not measured yet have no height. Each measured step grows the text above
// the caret while the view keeps its offset, so the caret's line slides away, a step at a time.
// While the caret is followed (the person moved it or typed, and did not scroll since), the view is
// moved with it after every step, keeping the caret where the person saw it.
void SourceTextController::followCaret()
{
    auto place = caretInView(GTK_TEXT_VIEW(m_view.get()));
    if (!place)
        return;
    const auto& [visible, location, at] = *place;
    m_followsCaret = true;
    // A caret out of sight is brought to the nearer edge, as the view's own reveal does.
    m_caretOffset = std::clamp(double(location.y - visible.y), 0.0, std::max(0.0, double(visible.height - location.height)));
}

// The text's height changed, or the visible area's. A height that changed with no edit since the
// last is the view measuring lines; the caret is kept in place while it does, and only then: a text
// measured is left to the view's own scrolling (a page moved, a line wrapped).
void SourceTextController::layoutChanged()
{
    const double height = gtk_adjustment_get_upper(gtk_scrolled_window_get_vadjustment(m_scroll));
    if (height != m_measuredHeight && !m_editedSinceMeasure && m_measuredHeight >= 0)
        m_lastMeasuring = m_clock.now();
    m_measuredHeight = height;
    m_editedSinceMeasure = false;
    if (m_revealsCaret) {
        revealCaretSoon();
    } else {
        keepCaretInPlace(/*viewMoved=*/false);
        keepTopSoon();
    }
}

void SourceTextController::noteTop()
{
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    const auto top = lineAtTop(view);
    placeMark(gtk_text_view_get_buffer(view), m_topMark, top.line);
    m_topMarkOffset = top.lineTop - top.visible.y;
    m_topMarkValue = gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(m_scroll));
}

void SourceTextController::personScrolls()
{
    // The text slid under the top and is not put back yet: the person scrolls from where they saw it.
    if (m_keepTopPosted)
        keepTopInPlace(/*viewMoved=*/false);
    stopFollowingCaret();
    if (std::exchange(m_personScrolling, true))
        return;
    // Until the view moves, or the event is handled and moved nothing (the view at its end).
    MainLoop::post([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock())
            m_personScrolling = false;
    });
}

// Posted, as the held line is: the view must not be scrolled while it measures. A slide in the
// frame's own layout is put back once the frame is laid out, before it is drawn.
void SourceTextController::keepTopSoon()
{
    if (std::exchange(m_keepTopPosted, true))
        return;
    // While a wheel turn waits for the view to measure above its top, only once the frame is laid
    // out: moved before, the view forgets the measuring asked for.
    MainLoop::post([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock() && m_keepTopPosted && !m_wheel.tick)
            keepPostedTop();
    });
    GdkFrameClock* frames = gtk_widget_get_frame_clock(GTK_WIDGET(m_view.get()));
    if (frames && !m_keepTopLaidOut) {
        m_keepTopFrames = frames;
        g_object_add_weak_pointer(G_OBJECT(frames), reinterpret_cast<gpointer*>(&m_keepTopFrames));
        m_keepTopLaidOut = g_signal_connect_swapped(frames, "layout", G_CALLBACK(+[](SourceTextController* self) {
            if (self->m_keepTopPosted)
                self->keepPostedTop();
        }), this);
    }
}

void SourceTextController::stopKeepingTopAtLayout()
{
    if (m_keepTopFrames) {
        g_signal_handler_disconnect(m_keepTopFrames, m_keepTopLaidOut);
        g_object_remove_weak_pointer(G_OBJECT(m_keepTopFrames), reinterpret_cast<gpointer*>(&m_keepTopFrames));
        m_keepTopFrames = nullptr;
    }
    m_keepTopLaidOut = 0;
}

void SourceTextController::keepPostedTop()
{
    m_keepTopPosted = false;
    stopKeepingTopAtLayout();
    keepTopInPlace(/*viewMoved=*/false);
}

// The view keeps its offset as lines above it are measured, and near the text's end the toolkit
// moves it by less than they grew: either way the text under the top slides on. While the view
// measures, the line the person left at the top is kept there; the caret followed, a line held or
// typing revealed keep the view themselves. A move of the view that leaves the text where it was
// (the person's, a fling's) is noted as the new top.
void SourceTextController::keepTopInPlace(bool viewMoved)
{
    if (m_placingCaret || m_revealing || m_keepPosted)
        return;
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    GdkRectangle visible;
    gtk_text_view_get_visible_rect(view, &visible);
    if (visible.height <= 0)
        return;
    // The move the person's event made: the next move may be the toolkit's own, in the same frame.
    if (viewMoved && std::exchange(m_personScrolling, false)) {
        noteTop();
        return;
    }
    if (!m_topMark || m_followsCaret || m_heldLine || m_revealsCaret || !stillMeasuring()) {
        noteTop();
        return;
    }
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(m_scroll);
    const double value = gtk_adjustment_get_value(vertical);
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(gtk_text_view_get_buffer(view), &at, m_topMark);
    int lineTop = 0, height = 0;
    gtk_text_view_get_line_yrange(view, &at, &lineTop, &height);
    const double drift = lineTop - visible.y - m_topMarkOffset;
    if (viewMoved && std::abs(drift + value - m_topMarkValue) < 1) {
        noteTop();
        return;
    }
    if (std::abs(drift) < 0.5)
        return;
    // Not within the toolkit's own handling of the move.
    if (viewMoved) {
        keepTopSoon();
        return;
    }
    // Moved with the text, the view shows what it showed: nothing to style or report.
    m_placingCaret = true;
    setOffsetInMeasuredText(value + drift);
    m_placingCaret = false;
    m_topMarkValue = gtk_adjustment_get_value(vertical);
}

// The toolkit raises the view's extent to the text's height only as it next lays the view out: an
// offset among lines measured since would be cut back to the old extent, among other lines.
void SourceTextController::setOffsetInMeasuredText(double value)
{
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(m_scroll);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(gtk_text_view_get_buffer(view), &end);
    int y = 0, height = 0;
    gtk_text_view_get_line_yrange(view, &end, &y, &height);
    const double extent = y + height + gtk_text_view_get_top_margin(view) + gtk_text_view_get_bottom_margin(view);
    if (extent > gtk_adjustment_get_upper(vertical))
        gtk_adjustment_set_upper(vertical, extent);
    gtk_adjustment_set_value(vertical, value);
}

bool SourceTextController::stillMeasuring() const
{
    return m_lastMeasuring && m_clock.now() - *m_lastMeasuring < SourceViewport::measuringLapse;
}

void SourceTextController::keepCaretInPlace(bool viewMoved)
{
    if (!m_followsCaret || m_placingCaret)
        return;
    const bool measuring = stillMeasuring();
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    auto place = caretInView(view);
    if (!place)
        return;
    const auto& [visible, location, caret] = *place;
    const double offset = location.y - visible.y;
    const bool inSight = location.y >= visible.y && location.y + location.height <= visible.y + visible.height;
    if (viewMoved && inSight) {
        // The view moved and the caret is still in sight (its own reveal, a selection's drag): kept.
        m_caretOffset = offset;
        return;
    }
    if (!measuring)
        return;
    const double shift = offset - m_caretOffset;
    if (std::abs(shift) < 0.5)
        return;
    // A top among lines not measured yet would show them all at one height-less place, and the view
    // would measure every one of them at once; the view's own reveal measures around the caret first.
    GtkTextIter top;
    gtk_text_view_get_line_at_y(view, &top, int(std::lround(visible.y + shift)), nullptr);
    const bool measured = gtk_text_iter_get_line(&caret) - gtk_text_iter_get_line(&top) <= visible.height / 4 + 2;
    m_placingCaret = true;
    if (measured) {
        GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(m_scroll);
        gtk_adjustment_set_value(vertical, gtk_adjustment_get_value(vertical) + shift);
    } else {
        gtk_text_view_scroll_mark_onscreen(view, gtk_text_buffer_get_insert(gtk_text_view_get_buffer(view)));
    }
    m_placingCaret = false;
}

// Typing that went in by itself (kept while a long text filled the view) is where the person looks,
// as after any typing: it comes into view over a line scrolled to, below the floating bar. The view
// goes on measuring a long text's lines for minutes at tens of megabytes, keeping its top line as it
// does, so a step that measures lines between the top and the caret pushes the caret away: it is
// brought back after each, until the person scrolls, clicks or types.
void SourceTextController::startRevealingCaret()
{
    // The person's typing, though it went in by itself: what the other half of Split reports of its
    // own drawing meanwhile does not take the editor away from it.
    personActed();
    m_revealsCaret = true;
    revealCaretSoon();
}

// Posted, as the held line is: the view's own scrolling is not done yet when its text's height changes.
void SourceTextController::revealCaretSoon()
{
    if (!m_revealsCaret)
        return;
    postOnce(m_revealPosted, [this] {
        if (m_revealsCaret)
            revealCaret();
    });
}

void SourceTextController::revealCaret()
{
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(m_buffer.get());
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(m_scroll);
    const int height = gtk_widget_get_height(GTK_WIDGET(view));
    // Not laid out yet: its first size brings it here.
    if (height <= 0)
        return;
    // Each move measures the lines it brings into view, which may move the caret again.
    for (int attempt = 0; attempt < SourceViewport::revealAttempts; ++attempt) {
        const auto caret = caretLine(view, buffer);
        double shift = 0;
        if (caret.windowY < m_topInset)
            shift = caret.windowY - m_topInset;
        else if (caret.windowY + caret.height > height)
            shift = caret.windowY + caret.height - height;
        const double value = gtk_adjustment_get_value(vertical);
        const double target = std::clamp(value + shift, 0.0,
            std::max(0.0, gtk_adjustment_get_upper(vertical) - gtk_adjustment_get_page_size(vertical)));
        if (std::abs(target - value) < 0.5)
            break;
        // Lines not measured yet lie at one height-less place: shown between the top and the caret,
        // each measured would push the caret on, and all would be measured at once. The view's own
        // scroll to the caret measures the lines around it first, as it next lays out.
        GtkTextIter top, at;
        int bufferX = 0, bufferY = 0;
        gtk_text_view_window_to_buffer_coords(
            view, GTK_TEXT_WINDOW_WIDGET, 0, int(std::lround(target - value)), &bufferX, &bufferY);
        gtk_text_view_get_line_at_y(view, &top, bufferY, nullptr);
        gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
        if (gtk_text_iter_get_line(&at) - gtk_text_iter_get_line(&top) > height / 4 + 2) {
            gtk_text_view_scroll_to_mark(view, gtk_text_buffer_get_insert(buffer), 0.0, FALSE, 0.0, 0.0);
            gtk_widget_queue_allocate(GTK_WIDGET(view));
            break;
        }
        gtk_adjustment_set_value(vertical, target);
    }
    followCaret();
}

void SourceTextController::scrollTo(int line)
{
    // The line may not be in the view yet.
    if (filling()) {
        m_lineWhenFilled = line;
        return;
    }
    // The other half of Split reports its own place late while a long text is drawn and measured:
    // that does not take the editor away from the typing while the view measures it.
    if (m_revealsCaret && stillMeasuring())
        return;
    stopFollowingCaret();
    const std::size_t target = lineIndex().line(std::ptrdiff_t(lineIndex().start(line)));
    m_heldLine = target;
    m_viewport.didScrollTo([this, target] { return m_heldLine == target && topLine() != target; }, [this, target] {
        reveal(target);
        m_styler->styleVisible();
    });
    reveal(target);
    m_styler->styleVisible();
}

bool SourceTextController::wheelOverUnmeasured(GtkEventControllerScroll* wheel, double dy)
{
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(m_scroll);
    // The scrolled window moves a wheel's notch by the page's height to the power 2/3.
    const double distance = gtk_event_controller_scroll_get_unit(wheel) == GDK_SCROLL_UNIT_WHEEL
        ? dy * std::pow(gtk_adjustment_get_page_size(vertical), 2.0 / 3.0)
        : dy;
    // Turns that come while one is held add to it, in their order.
    if (m_wheel.tick) {
        m_wheel.distance += distance;
        return true;
    }
    if (distance >= 0)
        return false;
    const auto top = lineAtTop(view);
    const double above = top.visible.y - top.lineTop;
    if (atTextStart(top.line) || measuredAbove(view, top.line, -distance - above) >= -distance - above)
        return false;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    // The view's own scroll to a mark measures two screens around it first; to a character in the
    // middle of the view, it does not move.
    GtkTextIter middle;
    gtk_text_view_get_iter_at_location(view, &middle, top.visible.x, top.visible.y + top.visible.height / 2);
    placeMark(buffer, m_wheel.top, top.line);
    placeMark(buffer, m_wheel.shown, middle);
    m_wheel.above = above;
    m_wheel.distance = distance;
    m_wheel.frames = 0;
    gtk_text_view_scroll_to_mark(view, m_wheel.shown, 0.0, FALSE, 0.0, 0.0);
    m_wheel.tick = gtk_widget_add_tick_callback(
        GTK_WIDGET(view),
        [](GtkWidget* widget, GdkFrameClock*, gpointer data) -> gboolean {
            auto* self = static_cast<SourceTextController*>(data);
            auto& held = self->m_wheel;
            GtkTextIter at;
            gtk_text_buffer_get_iter_at_mark(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), &at, held.top);
            const double needed = -held.distance - held.above;
            // A view that measures nothing more in a while is moved as far as it measured.
            if (++held.frames < SourceViewport::wheelWaitFrames && !atTextStart(at)
                && measuredAbove(GTK_TEXT_VIEW(widget), at, needed) < needed) {
                gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(widget), held.shown, 0.0, FALSE, 0.0, 0.0);
                return G_SOURCE_CONTINUE;
            }
            held.tick = 0;
            self->moveByHeldWheel();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    return true;
}

void SourceTextController::moveByHeldWheel()
{
    GtkTextView* view = GTK_TEXT_VIEW(m_view.get());
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(m_scroll);
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(gtk_text_view_get_buffer(view), &at, m_wheel.top);
    int lineTop = 0, height = 0;
    gtk_text_view_get_line_yrange(view, &at, &lineTop, &height);
    GdkRectangle visible;
    gtk_text_view_get_visible_rect(view, &visible);
    // Never past the measured lines, where the view would land at its measuring's front.
    const double room = m_wheel.above + measuredAbove(view, at, -m_wheel.distance - m_wheel.above);
    const double target = lineTop + m_wheel.above + std::max(m_wheel.distance, -room);
    // The person's move, though it comes a few frames after their turn.
    const bool was = std::exchange(m_personScrolling, true);
    setOffsetInMeasuredText(gtk_adjustment_get_value(vertical) + target - visible.y);
    m_personScrolling = was;
}

}
