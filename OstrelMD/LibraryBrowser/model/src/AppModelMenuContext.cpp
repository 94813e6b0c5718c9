/*
 * Connects the document menu to the app: questions about data go to the app model or the library
 * queries, and steps that depend on the surrounding window go through optional hooks. An unset
 * hook is handled call by call, with a built-in fallback, an empty result or no action at all. The
 * entries for other applications run long after they were built, so they look up the document's
 * pointer only when chosen.
 */
#include <LibraryBrowser/AppModelMenuContext.h>

#include <LibraryBrowser/RecentsList.h>

#include <AppModel/AppModel.h>
#include <MovedAndMissing/ShowInFiles.h>
#include <PlatformKit/Logger.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>

namespace ostrel {

OpenWith& sharedOpenWith()
{
    // Built on the first call and shared by all later callers, so application lists that were
    // looked up once serve each menu that uses this instance.
    static OpenWith openWith;
    return openWith;
}

AppModelMenuContext::AppModelMenuContext(AppModel& model, LibraryQueries& queries, OpenWith& openWith, DocumentMenuHooks hooks)
    : m_model(model)
    , m_queries(queries)
    , m_openWith(openWith)
    , m_hooks(std::move(hooks))
{
}

const std::vector<ProjectSummary>& AppModelMenuContext::projects() const
{
    return m_model.projects.get();
}

const std::vector<RecentFile>& AppModelMenuContext::recents() const
{
    return m_model.recents.get();
}

std::vector<TreeNode> AppModelMenuContext::places(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent)
{
    return m_model.places(pointer, project, parent);
}

std::vector<TreeNode> AppModelMenuContext::children(const std::optional<Uuid>& parent, const Uuid& project)
{
    return m_model.children(parent, project);
}

std::optional<Uuid> AppModelMenuContext::pointerAtPath(const std::string& path) const
{
    // Pointers that appear in the model's listings are passed over, so the search goes on to
    // another pointer with the same path. It walks all known paths in the worst case.
    for (const auto& [pointer, pointerPath] : m_model.paths.get()) {
        if (pointerPath == path && !m_model.listings.get().contains(pointer))
            return pointer;
    }
    return std::nullopt;
}

std::string AppModelMenuContext::title(const LibraryScope& scope)
{
    return m_queries.title(scope);
}

bool AppModelMenuContext::canChangeFiles(const std::string& path) const
{
    // Without the hook the answer is no, which leaves the file commands of the menu disabled.
    return m_hooks.canChangeFiles && m_hooks.canChangeFiles(path);
}

std::vector<MenuItem> AppModelMenuContext::openWithEntries(const LibraryDocument& document, std::function<std::optional<Uuid>()> pointer)
{
    // The kind of file is told by the document's name, not its path.
    std::string extension = std::filesystem::path(document.name).extension().string();
    // Drops the leading dot, so "notes.md" asks for "md". A name without an extension asks with an
    // empty string.
    if (!extension.empty())
        extension.erase(0, 1);
    const auto& applications = m_openWith.applications(extension);
    std::vector<MenuItem> entries;
    for (std::size_t index = 0; index < applications.size(); ++index) {
        // The cache keeps its lists for the life of the process, so an entry may point into it.
        const OpenWith::Application* application = &applications[index];
        auto open = m_hooks.openWith;
        // The entry keeps the store's address and a copy of the hook, not this context, so the
        // store has to outlive the menu.
        ProjectStore* store = &m_model.store();
        MenuItem entry = MenuItem::button(application->displayName, [pointer, application, open, store] {
            // Finding the pointer may fail by the time the entry is chosen; then nothing opens.
            auto resolved = pointer ? pointer() : std::nullopt;
            if (!resolved)
                return;
            if (open)
                open(*resolved, *application);
            else
                OpenWith::open(*resolved, *application, *store);
        });
        if (application->info) {
            if (GIcon* icon = g_app_info_get_icon(application->info.get())) {
                // The name is allocated by GLib and released by g_autofree at the end of the
                // scope. An icon that has no text form gives null, and the entry then stays
                // without one.
                g_autofree char* name = g_icon_to_string(icon);
                if (name)
                    entry.icon = name;
            }
        }
        entries.push_back(std::move(entry));
        // Sets the first application apart from the rest. With three applications the entries are
        // the first, a divider, then the other two; a single application gets no divider.
        if (index == 0 && applications.size() > 1)
            entries.push_back(MenuItem::divider());
    }
    return entries;
}

MenuItem AppModelMenuContext::addToProjectSubmenu(std::function<bool(const Uuid&, const std::optional<Uuid>&)> isAlready,
    std::function<void(const Uuid&, const std::optional<Uuid>&)> add, std::function<void()> newProject)
{
    if (m_hooks.addToProjectSubmenu)
        return m_hooks.addToProjectSubmenu(std::move(isAlready), std::move(add), std::move(newProject));
    // Without the projects' own submenu: the one the Recents tab falls back on too.
    return defaultAddToProjectSubmenu(m_model, std::move(isAlready), std::move(add), std::move(newProject));
}

MenuItem AppModelMenuContext::labelsSubmenu(std::vector<Uuid> pointers, std::function<std::vector<Uuid>()> makePointers)
{
    if (m_hooks.labelsSubmenu)
        return m_hooks.labelsSubmenu(std::move(pointers), std::move(makePointers));
    // The labels' own code builds the entries; without it the submenu stays empty.
    return MenuItem::submenu("Labels", {});
}

void AppModelMenuContext::addToProject(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent)
{
    // The undo manager from the hooks goes along with the change, here and in removeFromProject.
    m_model.addToProject(pointer, project, parent, m_hooks.undoManager);
}

void AppModelMenuContext::removeFromProject(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent)
{
    m_model.removePointer(pointer, project, parent, m_hooks.undoManager);
}

void AppModelMenuContext::removeRecent(const Uuid& pointer)
{
    try {
        m_model.store().removeRecent(pointer);
    } catch (const std::exception&) {
        // Forgetting a recent is best effort; the list is reloaded either way.
    }
    m_model.loadRecents();
}

void AppModelMenuContext::openInNewWindow(const Uuid& pointer)
{
    if (m_hooks.openInNewWindow)
        m_hooks.openInNewWindow(pointer);
}

void AppModelMenuContext::showInFiles(const std::vector<std::string>& paths)
{
    // The hook receives all paths in one call and replaces the fallback, which shows them one at a
    // time.
    if (m_hooks.showInFiles) {
        m_hooks.showInFiles(paths);
        return;
    }
    for (const auto& path : paths)
        ShowInFiles::show(path, {});
}

void AppModelMenuContext::copyText(const std::string& text)
{
    if (m_hooks.copyText)
        m_hooks.copyText(text);
}

std::vector<MenuItem> AppModelMenuContext::shareItems(const Uuid& pointer, const std::string& name)
{
    return m_hooks.shareItems ? m_hooks.shareItems(pointer, name) : std::vector<MenuItem> {};
}

}
