/*
 * Maps each focus key to its spelling with one switch and returns views of string literals, so a
 * caller may hold the result for as long as the program runs.
 */
#include <Focus/FocusedKey.h>

namespace ostrel {

std::string_view focusedKeyName(FocusedKey key)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a key that was added to the enum but not here.
    switch (key) {
    case FocusedKey::newFile: return "newFile";
    case FocusedKey::newProject: return "newProject";
    case FocusedKey::openFile: return "openFile";
    case FocusedKey::addFolder: return "addFolder";
    case FocusedKey::reloadDocument: return "reloadDocument";
    case FocusedKey::documentURL: return "documentURL";
    case FocusedKey::openFromGitHub: return "openFromGitHub";
    case FocusedKey::convertWord: return "convertWord";
    case FocusedKey::exportDocument: return "exportDocument";
    case FocusedKey::versionHistory: return "versionHistory";
    case FocusedKey::openWritingDesk: return "openWritingDesk";
    case FocusedKey::nameCurrentVersion: return "nameCurrentVersion";
    case FocusedKey::documentFileCommand: return "documentFileCommand";
    case FocusedKey::addToProject: return "addToProject";
    case FocusedKey::shareDocument: return "shareDocument";
    case FocusedKey::readerSession: return "readerSession";
    case FocusedKey::editorFind: return "editorFind";
    case FocusedKey::focusMode: return "focusMode";
    case FocusedKey::outlineShown: return "outlineShown";
    case FocusedKey::infoShown: return "infoShown";
    case FocusedKey::saveDocument: return "saveDocument";
    case FocusedKey::viewMode: return "viewMode";
    case FocusedKey::availableModes: return "availableModes";
    case FocusedKey::formatter: return "formatter";
    case FocusedKey::moveInLibrary: return "moveInLibrary";
    case FocusedKey::history: return "history";
    case FocusedKey::sidebarShown: return "sidebarShown";
    case FocusedKey::undoTitles: return "undoTitles";
    }
    // Reached only by a value without a case above. The key test looks for this word, but it sees
    // a forgotten key only when that key is listed in allFocusedKeys.
    return "unknown";
}

}
