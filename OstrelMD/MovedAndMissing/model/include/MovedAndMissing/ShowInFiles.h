#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// "Show in Files": asks the desktop's file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems) to show the file selected; when no file manager
// answers, opens the file's folder with its default application instead. Returns at once;
// main thread only. Failures are logged, and when neither way shows the folder `failed` is
// called on the main thread (perhaps before `show` returns) with what went wrong.
struct ShowInFiles {
    // Told why the folder could not be shown; none: the failure is only logged.
    using Failed = std::function<void(const std::string& reason)>;
    // How the folder is opened when the file manager does not answer (a URI): gives why it
    // could not be, none once it is opened. Tests replace it.
    using OpenFolder = std::function<std::optional<std::string>(const std::string& folderURI)>;
    static void show(const std::string& path, Failed failed, OpenFolder openFolder = {});
    // The file's URI and its folder's URI, percent-encoded.
    static std::string fileURI(const std::string& path);
    static std::string folderURI(const std::string& path);

    // What a person is told when the folder of `path` could not be shown.
    static constexpr const char* failureTitle = "The folder could not be shown.";
    static std::string failureMessage(const std::string& path, const std::string& reason);
};

}
