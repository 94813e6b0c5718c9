#pragma once

#include <functional>
#include <string>

namespace ostrel {

// "Show in Files": asks the desktop's file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems) to show the file selected; when no file manager
// answers, opens the file's folder with its default application instead. Returns at once;
// main thread only. Failures are logged and otherwise silent.
struct ShowInFiles {
    // How the folder is opened when the file manager does not answer (a URI); tests replace it.
    using OpenFolder = std::function<void(const std::string& folderURI)>;
    static void show(const std::string& path, OpenFolder openFolder = {});
    // The file's URI and its folder's URI, percent-encoded.
    static std::string fileURI(const std::string& path);
    static std::string folderURI(const std::string& path);
};

}
