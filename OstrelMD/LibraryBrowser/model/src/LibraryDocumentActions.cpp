/*
 * Turns commands on a library document into changes of the window or into requests for the view to
 * present. A target is first resolved to a pointer id; opening then sets the window's selection,
 * editing calls the window's hooks, and work that needs a dialog or a preview goes through ask().
 * ask() publishes the request in the request member, where an observer picks it up. menuActions()
 * ties the same steps to a document menu.
 */
#include <LibraryBrowser/LibraryDocumentActions.h>

#include <FileAccessKit/CoordinatedFile.h>
#include <FileAccessKit/DecodedText.h>
#include <PlatformKit/Logger.h>

// ProjectStore.h uses std::span without including it.
#include <span>

#include <ProjectKit/ProjectStore.h>

#include <exception>
#include <stdexcept>

namespace ostrel {

LibraryDocumentActions::LibraryDocumentActions(ProjectStore& store, Settings& settings, Window window)
    : m_store(store)
    , m_settings(settings)
    , m_window(std::move(window))
{
}

// A pointer target already carries its id. For a file in a watched folder, target.id names the
// folder and target.path the file below it, so the store first builds the file's URL and then
// gives the id for that URL. A standard exception is logged and becomes an empty result, on which
// callers have to do nothing.
std::optional<Uuid> LibraryDocumentActions::pointerID(const LibraryDocument::Target& target)
{
    if (target.kind == LibraryDocument::Target::Kind::pointer)
        return target.id;
    try {
        auto url = m_store.fileURL(target.path, target.id);
        return m_store.pointerID(url);
    } catch (const std::exception& error) {
        Logger(LogCategory::app).error("Library change failed: %{public}s", error.what());
        return std::nullopt;
    }
}

void LibraryDocumentActions::open(const LibraryDocument::Target& target)
{
    if (auto pointer = pointerID(target))
        m_window.selection.set(*pointer);
}

void LibraryDocumentActions::ask(LibraryListRequest request)
{
    // The parameter hides the member of the same name, hence the explicit this.
    this->request.set(std::move(request));
}

void LibraryDocumentActions::quickLook(const Uuid& pointer)
{
    FileLocation location;
    try {
        location = m_store.location(pointer);
    } catch (const std::exception&) {
        return;
    }
    if (location.remote)
        return;
    ask(listrequest::QuickLook { location.url });
}

void LibraryDocumentActions::exportDocument(const Uuid& pointer, ExportFormat format)
{
    // The request is filled in step by step and published only at the end, so a failed read shows
    // no export dialog.
    listrequest::Export request;
    try {
        request.location = m_store.location(pointer);
        // Thrown to reach the handler below, which logs it like a failed read and drops the
        // export.
        if (request.location.remote)
            throw std::runtime_error("a GitHub document has no file here");
        auto bytes = CoordinatedFile::read(request.location.url);
        request.markdown = DecodedText::decode(std::span<const std::uint8_t>(bytes)).text();
    } catch (const std::exception& error) {
        Logger(LogCategory::open).error("Export read failed: %{public}s", error.what());
        return;
    }
    // The random id tells two exports of the same document apart, while identity is the same each
    // time for one pointer.
    request.id = Uuid::random();
    request.identity = pointer.toString();
    request.format = format;
    ask(std::move(request));
}

void LibraryDocumentActions::relink(const LibraryDocument& document, const std::filesystem::path& folder, bool folderExists)
{
    // For a folder file the id in the target is that of the watched folder, so a relink request
    // made from it would concern the folder and not the file.
    if (document.target.kind != LibraryDocument::Target::Kind::pointer)
        return;
    // An existing folder goes along with the request as a starting place; without one, the
    // document's name goes along instead.
    if (folderExists)
        ask(listrequest::Relink { document.target.id, folder });
    else
        ask(listrequest::Locate { document.target.id, document.name });
}

// The actions capture this, so the menu must not be used after this object is gone. The window's
// edit and desk hooks are tested when an action runs, not when the menu is built.
DocumentMenu::Actions LibraryDocumentActions::menuActions()
{
    DocumentMenu::Actions actions;
    actions.pointer = [this](const LibraryDocument::Target& target) { return pointerID(target); };
    actions.open = [this](const Uuid& pointer) { m_window.selection.set(pointer); };
    actions.edit = [this](const Uuid& pointer) {
        if (m_window.edit)
            m_window.edit(pointer);
    };
    actions.quickLook = [this](const Uuid& pointer) { quickLook(pointer); };
    actions.exportDocument = [this](const Uuid& pointer, ExportFormat format) { exportDocument(pointer, format); };
    actions.rename = [this](const TreeNode& node) { ask(listrequest::RenameInProject { node, node.displayTitle() }); };
    actions.newProject = [this](const std::vector<Uuid>& pointers, const std::string& name) {
        ask(listrequest::NewProject { Uuid::random(), name, pointers });
    };
    actions.locate = [this](const Uuid& pointer, const std::string& name) { ask(listrequest::Locate { pointer, name }); };
    // From the menu the chooser starts wherever the platform starts it, whatever an earlier
    // relink chose.
    actions.relink = [this](const Uuid& pointer) { ask(listrequest::Relink { pointer, std::nullopt }); };
    actions.fileCommand = [this](DocumentMenu::FileCommand kind, const Uuid& pointer, const std::string& name, const std::string& folder) {
        ask(listrequest::FileCommand { Uuid::random(), kind, pointer, name, folder });
    };
    actions.removeFromLibrary = [this](const DocumentMenu::Removal& removal) { ask(listrequest::RemoveFromLibrary { removal }); };
    actions.editWithFocus = [this](const Uuid& pointer) {
        // Written before the hook is called, so the focus setting is already in place when the
        // editor opens.
        m_settings.setBool("editor.focus", true);
        if (m_window.edit)
            m_window.edit(pointer);
    };
    actions.writingDesk = [this](const Uuid& pointer) {
        // The desk is requested before editing starts, so the request is already made when the
        // edit hook runs.
        if (m_window.requestDesk)
            m_window.requestDesk(pointer);
        if (m_window.edit)
            m_window.edit(pointer);
    };
    return actions;
}

}
