#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Uuid.h>

#include <gio/gio.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ostrel {

class ProjectStore;

// The other applications that open a kind of file, the default one first, and opening a
// document in one of them. Applications come from GIO (desktop entries and mimeapps.list); the
// file is handed over as an argument, never through a shell. Main thread only.
class OpenWith {
public:
    struct Application {
        GObjectPtr<GAppInfo> info;
        // The desktop entry's id, "name.desktop"; empty for an application without one.
        std::string id;
        std::string displayName;
    };

    // In name order, with the default application (when it is another application) first; this
    // application is never listed. Asked of GIO once per lowercased extension per process.
    const std::vector<Application>& applications(const std::string& extension);

    // Whether a desktop entry id is this application's (or one whose id begins with it).
    static bool isThisApp(std::string_view desktopID);
    // The content type of files with the extension: what shared-mime-info knows for it, else
    // markdown, else plain text.
    static std::string contentType(const std::string& extension);

    // Opens `file` in `application`; returns at once. A failure is only logged
    // ("Open With failed: ...").
    static void open(const std::filesystem::path& file, const Application& application);
    // Opens the pointer's file as the library store locates it; does nothing when it cannot.
    static void open(const Uuid& pointer, const Application& application, ProjectStore& store);

private:
    std::map<std::string, std::vector<Application>> m_cache;
};

}
