#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// The platform's save panel (GtkFileChooserNative: the portal's where there is one), proposing
// a file name and asking before it replaces a file. Main thread; destroying it closes the panel
// without an answer. The panel is let go of as it closes: chooser() is null from then on.
class FileSaveDialog {
public:
    // `closed` runs once with the chosen file, or none when the panel was cancelled.
    using Closed = std::function<void(std::optional<std::filesystem::path>)>;

    FileSaveDialog(GtkWindow* parent, const std::string& title, const std::string& proposedName,
        const std::string& contentType, Closed closed);
    ~FileSaveDialog();
    FileSaveDialog(const FileSaveDialog&) = delete;
    FileSaveDialog& operator=(const FileSaveDialog&) = delete;

    GtkFileChooser* chooser() const { return GTK_FILE_CHOOSER(m_native.get()); }
    // Answers as the panel does when it closes; tests answer through here.
    void answer(std::optional<std::filesystem::path> chosen);

private:
    GObjectPtr<GtkFileChooserNative> m_native;
    Closed m_closed;
    SignalConnection m_response;
};

}
