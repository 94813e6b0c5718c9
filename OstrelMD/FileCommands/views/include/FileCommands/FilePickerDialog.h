#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// What an open panel offers for one request.
struct FilePickerOptions {
    // Content types (MIME types) allowed; "inode/directory" chooses folders.
    std::vector<std::string> types;
    bool multiple = false;

    static std::vector<std::string> folders() { return { "inode/directory" }; }
    static std::vector<std::string> markdownFiles() { return { "text/markdown", "text/x-markdown", "text/plain" }; }
};

// The platform's open panel (GtkFileChooserNative: the portal's chooser where there is one) for
// files or folders. Main thread; destroying it closes the panel without an answer. The panel is let
// go of as it closes: chooser() and native() are null from then on.
class FilePickerDialog {
public:
    struct Setup {
        std::string title;
        std::string acceptLabel = "Open";
        FilePickerOptions options;
        std::optional<std::filesystem::path> folder;
        // An item of `folder` selected as the panel opens (in its folder).
        std::optional<std::filesystem::path> selected;
    };
    // `closed` runs once with the chosen items, or none when the panel was cancelled.
    using Closed = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

    FilePickerDialog(GtkWindow* parent, const Setup& setup, Closed closed);
    ~FilePickerDialog();
    FilePickerDialog(const FilePickerDialog&) = delete;
    FilePickerDialog& operator=(const FilePickerDialog&) = delete;

    GtkFileChooser* chooser() const { return GTK_FILE_CHOOSER(m_native.get()); }
    GtkNativeDialog* native() const { return GTK_NATIVE_DIALOG(m_native.get()); }
    // Where the panel was asked to open.
    const std::optional<std::filesystem::path>& folder() const { return m_folder; }
    const std::optional<std::filesystem::path>& selected() const { return m_selected; }

    // Answers as the panel does when it closes (none: cancelled). The portal's panel lives in
    // another process, so tests answer through here.
    void answer(std::optional<std::vector<std::filesystem::path>> chosen);

private:
    void respond(int response);
    void deliver(std::optional<std::vector<std::filesystem::path>> chosen);

    GObjectPtr<GtkFileChooserNative> m_native;
    Closed m_closed;
    std::optional<std::filesystem::path> m_folder;
    std::optional<std::filesystem::path> m_selected;
    bool m_foldersOnly = false;
    SignalConnection m_response;
};

}
