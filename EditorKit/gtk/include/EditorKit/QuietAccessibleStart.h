#pragma once

#include <PlatformKit/SignalConnection.h>

#include <optional>
#include <utility>
#include <vector>

typedef struct _GtkTextTag GtkTextTag;
typedef struct _GtkTextView GtkTextView;

namespace ostrel {

// When a text view is first shown, the toolkit starts its accessible object and announces the
// whole text in one message: for a long document three copies of it at once (the text, the
// message's value, the message written out), as the editor opens. The text is hidden from that
// announcement alone: until the view is first shown it carries an invisible tag, which goes as
// soon as the view is mapped, before it draws. A screen reader still reads the text, asking for
// it as it needs it, and edits are announced as before. Main thread; the view must outlive it.
class QuietAccessibleStart {
public:
    explicit QuietAccessibleStart(GtkTextView* view);
    QuietAccessibleStart(const QuietAccessibleStart&) = delete;
    QuietAccessibleStart& operator=(const QuietAccessibleStart&) = delete;

private:
    void hide();
    void reveal();

    GtkTextView* m_view;
    GtkTextTag* m_tag = nullptr;
    // Whether the text is hidden now: the view's accessible object has not started.
    bool m_hides = false;
    // The characters last put in while hidden (offset, count), hidden once they are in.
    std::optional<std::pair<int, int>> m_inserted;
    std::vector<SignalConnection> m_connections;
};

}
