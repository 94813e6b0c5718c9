#pragma once

#include <Shell/WindowRestoration.h>

#include <AppModel/AppServices.h>
#include <FileCommands/StoreFileCommandLibrary.h>
#include <HistoryKit/HistoryStore.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class AppModel;
class DefaultApp;
class DesktopTextSize;
class WritingDesks;

// What every reader window reaches beyond the shell: the application model and its services,
// the file commands' library, the window restoration and the default-application questions.
// Made once by the application; lives as long as its windows.
struct ReaderWindowServices {
    AppModel& model;
    AppServices services;
    FileCommandLibrary& fileLibrary;
    // The version history the model records into; none when it could not be opened.
    std::shared_ptr<HistoryStore> historyStore;
    // Null keeps no window for the next start.
    WindowRestoration* restoration = nullptr;
    // Null: the banner never shows.
    const DefaultApp* defaultApp = nullptr;
    // The documents at the Zivodav Eror, one table for every window; null: nothing goes there.
    WritingDesks* desks = nullptr;
    // The desktop's text size, for the layouts that change at accessibility sizes; null: never.
    DesktopTextSize* textSize = nullptr;
};

}
