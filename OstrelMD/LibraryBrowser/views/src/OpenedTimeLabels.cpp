/*
 * Keeps the text of bound labels in step with the clock, through a map from label to row index
 * that bind and unbind maintain. update rewrites those labels from the current time, and times
 * gives the opening moments of the rows they show.
 */
#include <LibraryBrowser/OpenedTimeLabels.h>

#include <utility>

namespace ostrel {

OpenedTimeLabels::OpenedTimeLabels(const std::vector<LibraryDocument>& rows, Text text)
    : m_rows(rows)
    , m_text(std::move(text))
{
}

void OpenedTimeLabels::bind(GtkWidget* label, guint row)
{
    // Binding a label again replaces its old row.
    m_labels[label] = row;
    m_ticker.schedule();
}

void OpenedTimeLabels::unbind(GtkWidget* label)
{
    m_labels.erase(label);
}

std::vector<Date> OpenedTimeLabels::times() const
{
    std::vector<Date> opened;
    for (const auto& [label, row] : m_labels) {
        if (row < m_rows.size() && m_rows[row].openedAt)
            opened.push_back(Date(*m_rows[row].openedAt));
    }
    return opened;
}

void OpenedTimeLabels::update()
{
    const auto now = std::chrono::system_clock::now();
    for (const auto& [label, row] : m_labels) {
        // An index past the end of the rows leaves its label untouched.
        if (row >= m_rows.size())
            continue;
        std::string text = m_text(m_rows[row], now);
        if (text == gtk_label_get_text(GTK_LABEL(label)))
            continue;
        gtk_label_set_text(GTK_LABEL(label), text.c_str());
        // An empty label would reach assistive technologies named after its class.
        gtk_widget_set_visible(label, !text.empty());
    }
}

}
