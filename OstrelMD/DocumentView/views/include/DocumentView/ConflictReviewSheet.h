#pragma once

#include <DocumentView/ConflictDiff.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <adwaita.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

// "Review Changes": the editor's text ("Mine") and the disk's ("Theirs") side by side, changed
// lines marked, with Close, Take Theirs and Keep Mine. A modal window over the reader window.
class ConflictReviewSheet {
public:
    struct Actions {
        std::function<void()> keepMine;
        std::function<void()> takeTheirs;
        std::function<void()> close;
    };

    ConflictReviewSheet(GtkWindow* parent, const ConflictDiff& diff, Actions actions);
    ~ConflictReviewSheet();
    ConflictReviewSheet(const ConflictReviewSheet&) = delete;
    ConflictReviewSheet& operator=(const ConflictReviewSheet&) = delete;

    GtkWindow* window() const { return m_window.get(); }
    GtkButton* button(const std::string& label) const;
    // The rows of a column as shown: the mark, then the text (for tests).
    static std::vector<std::string> rows(const std::vector<ConflictDiff::Line>& lines, bool mine);

private:
    GtkWidget* column(const char* title, const std::vector<ConflictDiff::Line>& lines, bool mine);

    GObjectPtr<GtkWindow> m_window;
    std::vector<GtkButton*> m_buttons;
    std::vector<SignalConnection> m_connections;
    Actions m_actions;
};

}
