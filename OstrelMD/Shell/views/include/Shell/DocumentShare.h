#pragma once

#include <Focus/ShareableDocument.h>
#include <Shell/ShellCommands.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

namespace ostrel {

// The share services of a document on this desktop: Copy puts the document on the clipboard
// (as the file, and as its markdown text when the contents are at hand), Email… opens a new mail
// with the file attached. A GitHub document is first written, from its fetched contents, to a
// file of its name in `spool`. Main thread; failures are logged.
class DocumentShare {
public:
    explicit DocumentShare(std::filesystem::path spool);

    void share(GtkWidget* anchor, const ShareableDocument& document, ShareService service) const;

    // The file that stands for the document: its own, or the copy of its fetched contents.
    // None when the copy cannot be written.
    std::optional<std::filesystem::path> fileFor(const ShareableDocument& document) const;

private:
    void copy(GtkWidget* anchor, const ShareableDocument& document) const;
    void email(const ShareableDocument& document) const;

    std::filesystem::path m_spool;
};

}
