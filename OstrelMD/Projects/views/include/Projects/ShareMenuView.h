#pragma once

#include <Projects/ShareablePointer.h>

#include <gtk/gtk.h>

#include <functional>

namespace ostrel {

class WorkerPool;

// Share… for a document: "Copy" puts it on `widget`'s clipboard as a file and as its markdown
// content (read on `pool`), "Email…" opens the mail program with it attached. Failures to read
// or to start the mail program are passed to `failed` with their text.
struct ShareMenuView {
    // A menu button offering both, for a document that `document` gives when the menu is used.
    static GtkWidget* button(std::function<std::optional<ShareablePointer>()> document, WorkerPool& pool,
        std::function<void(const std::string&)> failed);
    static void copy(GtkWidget* widget, ShareablePointer document, WorkerPool& pool,
        std::function<void(const std::string&)> failed);
    static void email(ShareablePointer document, std::function<void(const std::string&)> failed);
    // The alert for a failure of either, on `parent`.
    static void showFailure(GtkWindow* parent, const std::string& text);
};

}
