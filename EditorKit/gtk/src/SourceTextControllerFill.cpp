#include <EditorKit/SourceTextController.h>

#include <EditorKit/MarkdownTokens.h>
#include <EditorKit/TextBufferSourceStore.h>

#include <gtksourceview/gtksource.h>

#include <algorithm>
#include <utility>

namespace ostrel {

namespace {

// Where the piece from `from` ends: after its last line break, else on a character's first byte,
// so no piece splits a character or a line break's two bytes.
std::size_t pieceEnd(const std::string& text, std::size_t from, std::size_t piece)
{
    std::size_t end = std::min(text.size(), from + piece);
    if (end == text.size())
        return end;
    const std::size_t newline = text.rfind('\n', end - 1);
    if (newline != std::string::npos && newline >= from)
        return newline + 1;
    while (end > from + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    if (end > from + 1 && text[end - 1] == '\r')
        --end;
    return end;
}

}

void SourceTextController::startFill(std::string text)
{
    m_fillText = std::move(text);
    m_filled = 0;
    m_fillFences.emplace();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(m_view.get()), FALSE);
    gtk_widget_set_visible(GTK_WIDGET(m_scroll), FALSE);
    if (m_fillCover)
        gtk_widget_set_visible(m_fillCover, TRUE);
    // Below the frame's drawing, so the window draws between pieces, and above the view's own
    // measuring of lines, which would measure a text about to grow.
    m_fill = g_idle_add_full(GDK_PRIORITY_REDRAW + 2,
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<SourceTextController*>(data);
            if (self->fillPieceNow())
                return G_SOURCE_CONTINUE;
            self->m_fill = 0;
            self->stopFill();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

bool SourceTextController::fillPieceNow()
{
    const std::size_t end = pieceEnd(m_fillText, m_filled, fillPiece);
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(m_buffer.get());
    GtkTextIter at;
    const std::size_t unitsBefore = m_store->text().size();
    m_settingText = true;
    gtk_text_buffer_begin_irreversible_action(buffer);
    gtk_text_buffer_get_end_iter(buffer, &at);
    // A piece of its own, ended where it ends: the toolkit's accessible announcement of an insert
    // reads the text to its terminating zero, not to the length given, and sent all the rest of
    // the text, tens of megabytes, for each piece.
    const std::string piece = m_fillText.substr(m_filled, end - m_filled);
    gtk_text_buffer_insert(buffer, &at, piece.c_str(), int(piece.size()));
    gtk_text_buffer_end_irreversible_action(buffer);
    (void)m_store->takeEdits();
    m_settingText = false;
    // A UTF-8 text has no more UTF-16 units than bytes. After the first piece, which the store
    // takes with room for itself alone.
    if (m_filled == 0)
        m_store->reserve(m_fillText.size());
    // Fence lines are found line by line, so a piece of whole lines gives those of its part of the
    // text, and the whole text need not be scanned again as the editor shows it.
    if (m_fillFences) {
        for (std::size_t fence : MarkdownTokens::fences(m_store->text().substr(unitsBefore)))
            m_fillFences->push_back(unitsBefore + fence);
        if (end < m_fillText.size() && m_fillText[end - 1] != '\n')
            m_fillFences.reset();
    }
    m_filled = end;
    return m_filled < m_fillText.size();
}

void SourceTextController::stopFill()
{
    if (m_fill) {
        g_source_remove(m_fill);
        m_fill = 0;
    }
    const bool whole = m_filled == m_fillText.size();
    std::string().swap(m_fillText);
    if (!whole)
        m_fillFences.reset();
    m_filled = 0;
    // The view takes the keyboard as it shows, before its caret leaves the end where the pieces
    // went in: typing kept for it waits for the caret's place.
    m_endingFill = true;
    gtk_text_view_set_editable(GTK_TEXT_VIEW(m_view.get()), TRUE);
    if (m_fillCover)
        gtk_widget_set_visible(m_fillCover, FALSE);
    gtk_widget_set_visible(GTK_WIDGET(m_scroll), TRUE);
    if (!whole) {
        m_endingFill = false;
        return;
    }
    finishSettingText({ 0, 0 }, std::exchange(m_fillFences, std::nullopt));
    if (auto line = std::exchange(m_lineWhenFilled, std::nullopt))
        scrollTo(*line);
    m_endingFill = false;
    auto done = std::move(m_whenFilled);
    m_whenFilled.clear();
    for (auto& callback : done)
        callback();
    makeWaitingEdits();
}

void SourceTextController::makeWaitingEdits()
{
    auto edits = std::exchange(m_editsWhenFilled, {});
    for (auto& edit : edits)
        edit();
    if (!edits.empty())
        startRevealingCaret();
    for (auto& done : std::exchange(m_whenEditsIn, {}))
        done();
}

void SourceTextController::setFillCover(GtkWidget* cover)
{
    if (m_fillCover)
        gtk_box_remove(GTK_BOX(m_root.get()), m_fillCover);
    m_fillCover = cover;
    if (!cover)
        return;
    gtk_widget_set_vexpand(cover, TRUE);
    gtk_widget_set_hexpand(cover, TRUE);
    gtk_box_insert_child_after(GTK_BOX(m_root.get()), cover, GTK_WIDGET(m_scroll));
    gtk_widget_set_visible(cover, filling());
}

void SourceTextController::whenFilled(std::function<void()> done)
{
    if (!filling()) {
        done();
        return;
    }
    m_whenFilled.push_back(std::move(done));
}

void SourceTextController::editWhenFilled(std::function<void()> edit)
{
    if (!filling() && !m_endingFill) {
        edit();
        return;
    }
    m_editsWhenFilled.push_back(std::move(edit));
    // Typing that waits is unsaved work already.
    if (m_onTextChange)
        m_onTextChange();
}

void SourceTextController::whenEditsIn(std::function<void()> done)
{
    if (!holdsEditsWaiting()) {
        done();
        return;
    }
    m_whenEditsIn.push_back(std::move(done));
}

}
