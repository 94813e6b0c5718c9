#include <Projects/FoldersSection.h>

#include <AppModel/AppModel.h>
#include <LibraryBrowser/AppModelLibrarySource.h>
#include <LibraryBrowser/LibraryQueries.h>
#include <PlatformKit/Logger.h>

namespace ostrel {

namespace {

// Whether the folder holding `path` is a granted folder or lies inside one; read afresh.
bool canChangeFiles(AppModel& model, const std::string& path)
{
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    std::vector<FolderGrant> grants;
    try {
        grants = model.store().folderGrants();
    } catch (const std::exception&) {
        return false;
    }
    for (const auto& grant : grants) {
        if (folder == grant.path || folder.starts_with(grant.path + "/"))
            return true;
    }
    return false;
}

FoldersSection::Level levelOf(const std::vector<LibraryDocument>& files, std::optional<Uuid> moreSelects)
{
    FoldersSection::Level level;
    auto shown = std::min(files.size(), FoldersSection::maximumFileRows);
    level.files.assign(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(shown));
    level.more = files.size() - shown;
    if (level.more > 0)
        level.moreSelects = moreSelects;
    return level;
}

}

FoldersSection::FoldersSection(AppModel& model, Settings& settings, Observable<std::optional<Uuid>>& selection,
    FoldersSectionHooks hooks)
    : m_model(model)
    , m_selection(selection)
    , m_hooks(std::move(hooks))
    , m_expanded(settings, std::string(ExpandedRows::foldersKey))
{
}

std::shared_ptr<const FolderTree> FoldersSection::tree()
{
    auto tree = m_model.currentFolderTree();
    if (tree)
        return tree;
    FolderTree::install(m_model);
    tree = m_model.currentFolderTree();
    return tree ? tree : std::make_shared<const FolderTree>();
}

FoldersSection::Level FoldersSection::topLevel(const FolderTree& tree)
{
    auto level = levelOf(tree.files, tree.filesFolder);
    // Without the common folder's id the rest cannot be listed in the middle.
    if (!tree.filesFolder)
        level.more = 0;
    return level;
}

FoldersSection::Level FoldersSection::level(const FolderTree::Folder& folder)
{
    return levelOf(folder.files, folder.id);
}

std::string FoldersSection::countLabel(int count)
{
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

std::string FoldersSection::folderHelp(const FolderTree::Folder& folder)
{
    return abbreviatedPath(folder.path, homeFolderPath());
}

std::vector<MenuItem> FoldersSection::pathItems(const std::string& path)
{
    return {
        MenuItem::button("Show in Files", [this, path] {
            if (m_hooks.reveal)
                m_hooks.reveal(path);
        }),
        MenuItem::button("Copy Path", [this, path] {
            if (m_hooks.copyText)
                m_hooks.copyText(path);
        }),
    };
}

std::vector<MenuItem> FoldersSection::folderMenu(const FolderTree::Folder& folder)
{
    std::vector<MenuItem> items;
    if (m_hooks.fileCommand) {
        std::filesystem::path url(folder.path);
        auto send = [this](FileCommandRequest request) { m_hooks.fileCommand(request); };
        bool inside = canChangeFiles(m_model, (url / "x").string());
        bool beside = canChangeFiles(m_model, folder.path);
        items.push_back(MenuItem::button(
            "New Folder\u2026",
            [send, url] { send(FileCommandRequest::forFolder(FileCommandRequest::Kind::newFolder(url))); },
            inside));
        items.push_back(MenuItem::button(
            "Rename Folder\u2026",
            [send, url] { send(FileCommandRequest::forFolder(FileCommandRequest::Kind::renameFolder(url))); },
            beside));
        items.push_back(MenuItem::button(
            "Move Folder To\u2026",
            [send, url] { send(FileCommandRequest::forFolder(FileCommandRequest::Kind::moveFolder(url))); },
            beside));
    }
    items.push_back(MenuItem::divider());
    for (auto& item : pathItems(folder.path))
        items.push_back(std::move(item));
    return items;
}

std::vector<MenuItem> FoldersSection::documentMenu(const LibraryDocument& document)
{
    std::vector<MenuItem> items;
    if (document.target.kind == LibraryDocument::Target::Kind::pointer) {
        Uuid pointer = document.target.id;
        items.push_back(MenuItem::button("Open in New Window", [this, pointer] {
            if (m_hooks.openWindow)
                m_hooks.openWindow(pointer);
        }));
    }
    if (document.path) {
        for (auto& item : pathItems(*document.path))
            items.push_back(std::move(item));
    }
    return items;
}

void FoldersSection::open(const LibraryDocument& document)
{
    if (document.target.kind == LibraryDocument::Target::Kind::pointer) {
        m_selection.set(document.target.id);
        return;
    }
    try {
        auto url = m_model.store().fileURL(document.target.path, document.target.id);
        m_selection.set(m_model.store().pointerID(url));
    } catch (const std::exception& error) {
        Logger(LogCategory::app).error("Library change failed: %{public}s", error.what());
    }
}

}
