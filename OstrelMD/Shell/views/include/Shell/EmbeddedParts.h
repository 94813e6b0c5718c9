#pragma once

#include <DocumentView/EmbeddedView.h>
#include <LibraryBrowser/DocumentCellParts.h>

#include <PlatformKit/Uuid.h>

#include <filesystem>
#include <functional>

namespace ostrel {

class AppModel;
class LibraryListView;
class UndoManager;

// The views of labels and of missing folders, made where the library list and the document pane
// show them (those subsystems sit below the ones that draw them).
namespace embeddedparts {

// The list's cards and rows draw a document's labels as chips and dots.
void showLabelsIn(LibraryListView& list, AppModel& model);
// The document info's labels row for a pointer, editing with `undoManager` (may be null).
EmbeddedView infoLabelsRow(AppModel& model, const Uuid& pointer, UndoManager* undoManager);
// The missing document's folder row; `choose` relinks from the folder it names.
EmbeddedView missingFolderRow(AppModel& model, const Uuid& pointer, std::function<void(const std::filesystem::path&)> choose);

}

}
