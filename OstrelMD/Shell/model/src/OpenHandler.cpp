/*
 * Decides what happens to files and folders handed to a window: Markdown files become library
 * pointers shown here or in new windows, and folders wait in a queue for the Add Folder sheet.
 * Opening from outside and the importer both end in open. When a sheet is done, finishAddFolder
 * reveals what was added and closes the current queue entry. The window is reached through its
 * selection and a set of callbacks, most of which may be empty.
 */
#include <Shell/OpenHandler.h>

#include <AppModel/MarkdownFile.h>
#include <Projects/ExpandedRows.h>
#include <Settings/SettingsControls.h>

#include <PlatformKit/Settings.h>

#include <exception>
#include <string>

namespace ostrel {

bool isMarkdownItem(const OpenItem& item)
{
    return item.kind == OpenItem::Kind::file && isMarkdownFile(item.path);
}

OpenHandler::OpenHandler(OpenLibrary& library, Settings& settings, Window window)
    : m_library(library)
    , m_settings(settings)
    , m_window(std::move(window))
{
}

bool OpenHandler::open(std::span<const OpenItem> items)
{
    // Folders are queued before files open, because the suggested project is read from the
    // selection and openFiles may change that selection.
    bool anyFolder = false;
    for (const auto& item : items) {
        if (item.kind != OpenItem::Kind::folder)
            continue;
        anyFolder = true;
        queueAddFolder(item.path);
    }
    std::vector<std::filesystem::path> files;
    for (const auto& item : items) {
        if (isMarkdownItem(item))
            files.push_back(item.path);
    }
    // The Add Folder sheet comes up in this window: one closing stays open for it.
    if (anyFolder && m_window.stayOpen)
        m_window.stayOpen();
    openFiles(files);
    // True says that a folder or Markdown file was among the items, not that each one opened;
    // failures are logged in openFiles.
    return !files.empty() || anyFolder;
}

void OpenHandler::openFiles(std::span<const std::filesystem::path> files)
{
    // Read once, so the same setting holds for the whole batch.
    const bool inNewWindows = SettingsToggles::openInNewWindow.isOn(m_settings);
    for (std::size_t index = 0; index < files.size(); ++index) {
        Uuid pointer;
        try {
            pointer = m_library.pointerID(files[index]);
        } catch (const std::exception& error) {
            m_log.error("Could not open a file: %{public}s", error.what());
            continue;
        }
        // Only the first file can take this window. With the setting off, three files give one
        // here and two in new windows. With it on, the first stays here only if it is already the
        // selected document. If the first file fails, the next does not take its place.
        const bool here = index == 0 && (pointer == selectedDocument() || !inNewWindows);
        const auto placement = here ? OpenPlacement::thisWindow : OpenPlacement::newWindow;
        m_log.info("Opened pointer %{public}s in %{public}s", pointer.toString(), openPlacementName(placement));
        if (here) {
            if (m_window.stayOpen)
                m_window.stayOpen();
            m_window.selection.set(pointer);
        } else if (m_window.openWindow) {
            m_window.openWindow(pointer);
        }
    }
}

void OpenHandler::handleOpenURL(std::span<const OpenItem> items)
{
    m_library.markOpenedFromOutside();
    if (m_window.dropLaunchPanels)
        m_window.dropLaunchPanels();
    open(items);
}

void OpenHandler::importerFinished(const std::optional<std::vector<OpenItem>>& picked)
{
    // No value means nothing was picked; the importer is closed either way.
    if (picked)
        open(*picked);
    if (m_window.closeImporter)
        m_window.closeImporter();
}

void OpenHandler::openRemoteFile(const RepoFile& file)
{
    if (auto pointer = m_library.openGitHubFile(file))
        m_window.selection.set(*pointer);
}

void OpenHandler::queueAddFolder(const std::filesystem::path& folder)
{
    m_folders.queue(folder, suggestedProject());
}

std::optional<Uuid> OpenHandler::suggestedProject()
{
    auto scope = m_library.scope(m_window.selection.get());
    if (!scope)
        return std::nullopt;
    // A project suggests itself, and a group or watched folder the project it belongs to. The
    // other scopes suggest none.
    switch (scope->kind) {
    case LibraryScope::Kind::project:
        return scope->id;
    case LibraryScope::Kind::group:
    case LibraryScope::Kind::watchedFolder:
        return scope->project;
    case LibraryScope::Kind::home:
    case LibraryScope::Kind::folder:
    case LibraryScope::Kind::label:
        break;
    }
    return std::nullopt;
}

void OpenHandler::finishAddFolder(const std::optional<Uuid>& added)
{
    revealAddedItem(added);
    m_folders.closeCurrent();
}

void OpenHandler::revealAddedItem(const std::optional<Uuid>& added)
{
    if (!added)
        return;
    ExpandedRows rows(m_settings, std::string(ExpandedRows::projectsKey));
    auto expanded = rows.ids();
    // A node is revealed by expanding its project and, if it has one, its parent. An id without a
    // node is expanded itself.
    if (auto node = m_library.node(*added)) {
        expanded.insert(node->projectID);
        if (node->parentID)
            expanded.insert(*node->parentID);
    } else {
        expanded.insert(*added);
    }
    // The expanded rows are stored before the selection moves, so the row is already open when it
    // is selected.
    m_settings.setString(rows.key(), ExpandedRows::encode(expanded));
    m_window.selection.set(*added);
}

std::optional<Uuid> OpenHandler::selectedDocument()
{
    // A selection that resolves to a library scope is a place in the sidebar, not a document.
    const auto& selection = m_window.selection.get();
    if (!selection || m_library.scope(selection))
        return std::nullopt;
    return selection;
}

}
