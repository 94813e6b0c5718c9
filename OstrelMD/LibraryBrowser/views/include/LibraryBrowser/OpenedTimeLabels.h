#pragma once

#include <AppModel/LibraryDocument.h>
#include <MovedAndMissing/RelativeTimesTicker.h>
#include <PlatformKit/Clock.h>

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

// The bound labels that show when their rows were last opened ("12 seconds ago"), each with its
// row, brought up to date as those times age. Main thread.
class OpenedTimeLabels {
public:
    // A row's label text at `now`.
    using Text = std::function<std::string(const LibraryDocument& document, Date now)>;

    // `rows` are the shown rows the bound labels' rows index; they outlive this.
    OpenedTimeLabels(const std::vector<LibraryDocument>& rows, Text text);
    OpenedTimeLabels(const OpenedTimeLabels&) = delete;
    OpenedTimeLabels& operator=(const OpenedTimeLabels&) = delete;

    // `label` shows `row` now: it is kept up to date from here on.
    void bind(GtkWidget* label, guint row);
    void unbind(GtkWidget* label);
    void stop() { m_ticker.stop(); }

private:
    std::vector<Date> times() const;
    void update();

    const std::vector<LibraryDocument>& m_rows;
    Text m_text;
    std::unordered_map<GtkWidget*, guint> m_labels;
    RelativeTimesTicker m_ticker { [this] { return times(); }, [this] { update(); } };
};

}
