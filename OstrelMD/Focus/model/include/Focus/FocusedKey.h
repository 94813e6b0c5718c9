#pragma once

#include <array>
#include <string_view>

namespace ostrel {

// The names under which a window publishes values for the menu commands. The payload of each
// (what FocusedValues::get<T>() is asked for) is fixed by its publisher and its commands:
// a plain action is a FocusedCallback, an action with an argument a std::function of it, a
// window flag a FocusedBinding, and the records their own types.
enum class FocusedKey {
    newFile,
    newProject,
    openFile,
    addFolder,
    reloadDocument,
    documentURL,
    openFromGitHub,
    convertWord,
    exportDocument,
    versionHistory,
    openWritingDesk,
    nameCurrentVersion,
    documentFileCommand,
    addToProject,
    shareDocument,
    readerSession,
    editorFind,
    focusMode,
    outlineShown,
    infoShown,
    saveDocument,
    viewMode,
    availableModes,
    formatter,
    moveInLibrary,
    history,
    // The reader window's sidebar flag, a FocusedBinding<bool>, for the View menu's toggle.
    sidebarShown,
    // The Edit menu's Undo and Redo titles for what the window would undo ("Undo Rename").
    undoTitles,
};

inline constexpr std::array allFocusedKeys {
    FocusedKey::newFile, FocusedKey::newProject, FocusedKey::openFile, FocusedKey::addFolder,
    FocusedKey::reloadDocument, FocusedKey::documentURL, FocusedKey::openFromGitHub, FocusedKey::convertWord,
    FocusedKey::exportDocument, FocusedKey::versionHistory, FocusedKey::openWritingDesk,
    FocusedKey::nameCurrentVersion, FocusedKey::documentFileCommand, FocusedKey::addToProject,
    FocusedKey::shareDocument, FocusedKey::readerSession, FocusedKey::editorFind, FocusedKey::focusMode,
    FocusedKey::outlineShown, FocusedKey::infoShown, FocusedKey::saveDocument, FocusedKey::viewMode,
    FocusedKey::availableModes, FocusedKey::formatter, FocusedKey::moveInLibrary, FocusedKey::history,
    FocusedKey::sidebarShown, FocusedKey::undoTitles,
};

// The key's name as written above ("newFile"), for logs and test output.
std::string_view focusedKeyName(FocusedKey key);

}
