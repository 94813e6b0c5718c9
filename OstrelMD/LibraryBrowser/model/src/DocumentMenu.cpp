/*
 * Builds the context menu for one or more library documents. DocumentMenu::build picks the layout
 * for a single document or for a selection, and a short-lived builder assembles the entries from
 * the documents, the scope they are shown in and what the context reports. What is shown or
 * enabled is decided while building, but most entries turn a document into a pointer only when
 * chosen, through the caller's pointer action. The entries copy the data they need and keep the
 * context by address, so the context must outlive the menu.
 */
#include <LibraryBrowser/DocumentMenu.h>

#include <PlatformKit/FileDisplayText.h>

#include <algorithm>
#include <filesystem>

namespace ostrel {

namespace {

using Documents = std::vector<LibraryDocument>;

const char* const grantHelp = "Add the file's folder in Settings > Files to change it here";

// Gives the pointer a document already has, without creating or looking one up; other kinds of
// target give none.
std::optional<Uuid> ownPointer(const LibraryDocument& document)
{
    if (document.target.kind == LibraryDocument::Target::Kind::pointer)
        return document.target.id;
    return std::nullopt;
}

std::vector<Uuid> ownPointers(const Documents& documents)
{
    std::vector<Uuid> pointers;
    for (const auto& document : documents) {
        if (auto pointer = ownPointer(document))
            pointers.push_back(*pointer);
    }
    return pointers;
}

std::vector<std::string> pathsOf(const Documents& documents)
{
    std::vector<std::string> paths;
    // Documents without a path are left out, so the result can be shorter than the selection and
    // its positions don't match.
    for (const auto& document : documents) {
        if (document.path && !document.path->empty())
            paths.push_back(*document.path);
    }
    return paths;
}

bool isMissingOrTrashed(const LibraryDocument& document)
{
    return document.state == PointerState::missing || document.state == PointerState::inTrash;
}

std::string removeTitle(const std::string& name)
{
    return "Remove from \u201C" + name + "\u201D";
}

// Holds copies of the documents, scope and actions, since some entries carry a copy of the whole
// builder and use it after build() has returned. Only the context is a reference, and copies of
// the builder share it.
class Builder {
public:
    Builder(const Documents& documents, const LibraryScope& scope, const DocumentMenu::Actions& actions, DocumentMenuContext& context)
        : m_documents(documents)
        , m_scope(scope)
        , m_actions(actions)
        , m_context(context)
    {
    }

    // An action that resolves the document's pointer when chosen and does nothing without one.
    std::function<void()> withPointer(const LibraryDocument& document, std::function<void(const Uuid&)> body) const
    {
        // Copies the resolver and the target instead of capturing the builder, which is gone by
        // the time the entry is chosen.
        auto resolve = m_actions.pointer;
        auto target = document.target;
        return [resolve, target, body] {
            if (!resolve || !body)
                return;
            if (auto pointer = resolve(target))
                body(*pointer);
        };
    }

    // Runs the pointer action for each document, so call it when an entry is chosen and not while
    // the menu is being built. Documents that give no pointer are skipped.
    std::vector<Uuid> resolvedPointers() const
    {
        std::vector<Uuid> pointers;
        for (const auto& document : m_documents) {
            if (m_actions.pointer) {
                if (auto pointer = m_actions.pointer(document.target))
                    pointers.push_back(*pointer);
            }
        }
        return pointers;
    }

    MenuItem addToProject()
    {
        auto documents = m_documents;
        auto actions = m_actions;
        DocumentMenuContext* context = &m_context;
        // Only a single document that already has a pointer can be marked as present in a project.
        // For a selection, or a document without a pointer, isAlready answers false everywhere.
        auto single = m_documents.size() == 1 ? ownPointer(m_documents.front()) : std::nullopt;
        auto isAlready = [context, single](const Uuid& project, const std::optional<Uuid>& parent) {
            if (!single)
                return false;
            // Looks at the direct children of the given level, so a document deeper down does not
            // count as already there.
            auto children = context->children(parent, project);
            return std::any_of(children.begin(), children.end(), [&](const TreeNode& node) { return node.pointerID == single; });
        };
        auto add = [context, documents, actions](const Uuid& project, const std::optional<Uuid>& parent) {
            // Documents are resolved and added one by one; one that gives no pointer is skipped
            // and the rest still go in.
            for (const auto& document : documents) {
                if (!actions.pointer)
                    return;
                if (auto pointer = actions.pointer(document.target))
                    context->addToProject(*pointer, project, parent);
            }
        };
        // Takes a copy of the builder, as the submenu calls this after the original is gone.
        auto newProject = [this_ = *this]() {
            if (!this_.m_actions.newProject)
                return;
            std::string name;
            // Suggests a name for the new project from a single document, with its extension
            // removed: "notes.md" gives "notes". A selection passes an empty name.
            if (this_.m_documents.size() == 1)
                name = std::filesystem::path(this_.m_documents.front().name).replace_extension().string();
            this_.m_actions.newProject(this_.resolvedPointers(), name);
        };
        return m_context.addToProjectSubmenu(isAlready, add, newProject);
    }

    MenuItem labels()
    {
        // These are the pointers known now, found without running the pointer action: the
        // document's own, or else one registered at its path. A document with neither is missing
        // from this list, but the callback passed along with it resolves all documents again when
        // asked.
        std::vector<Uuid> pointers;
        for (const auto& document : m_documents) {
            if (auto pointer = ownPointer(document))
                pointers.push_back(*pointer);
            else if (document.path) {
                if (auto registered = m_context.pointerAtPath(*document.path))
                    pointers.push_back(*registered);
            }
        }
        auto copy = *this;
        return m_context.labelsSubmenu(pointers, [copy] { return copy.resolvedPointers(); });
    }

    // The remove-from-project entry for the scope, when it has one.
    std::optional<MenuItem> removeFromProject()
    {
        auto ids = ownPointers(m_documents);
        DocumentMenuContext* context = &m_context;
        // Makes the action for one project and level. It takes its arguments by value, because the
        // lists it is given are locals that end with this method.
        auto removal = [context](std::vector<Uuid> taken, Uuid project, std::optional<Uuid> parent) {
            return [context, taken, project, parent] {
                for (const auto& pointer : taken)
                    context->removeFromProject(pointer, project, parent);
            };
        };
        // Narrows the selection to the pointers that have a place at the given level, so the entry
        // acts on those alone and is left out when there are none.
        auto heldBy = [&](const Uuid& project, const std::optional<Uuid>& parent) {
            std::vector<Uuid> taken;
            for (const auto& pointer : ids) {
                if (!m_context.places(pointer, project, parent).empty())
                    taken.push_back(pointer);
            }
            return taken;
        };
        switch (m_scope.kind) {
        case LibraryScope::Kind::project:
        case LibraryScope::Kind::group: {
            // For a project the scope's id is the project itself and there is no parent. For a
            // group the id is the group, which becomes the parent, and the project comes from the
            // scope's separate field.
            Uuid project = m_scope.kind == LibraryScope::Kind::project ? m_scope.id : m_scope.project;
            std::optional<Uuid> parent;
            if (m_scope.kind == LibraryScope::Kind::group)
                parent = m_scope.id;
            auto taken = heldBy(project, parent);
            if (taken.empty())
                return std::nullopt;
            return MenuItem::button(removeTitle(m_context.title(m_scope)), removal(taken, project, parent));
        }
        // A watched folder offers no removal, even for documents that are also in a project.
        case LibraryScope::Kind::watchedFolder:
            return std::nullopt;
        case LibraryScope::Kind::home:
        case LibraryScope::Kind::folder:
        case LibraryScope::Kind::label:
            break;
        }
        // These scopes name no project, so all projects are searched for the ones that hold part
        // of the selection. One match gives a direct button with the project's name; two or more
        // give a submenu with one entry per project, each removing only the pointers found there.
        std::vector<std::pair<ProjectSummary, std::vector<Uuid>>> holding;
        for (const auto& project : m_context.projects()) {
            auto taken = heldBy(project.id, std::nullopt);
            if (!taken.empty())
                holding.emplace_back(project, std::move(taken));
        }
        if (holding.empty())
            return std::nullopt;
        if (holding.size() == 1)
            return MenuItem::button(removeTitle(holding[0].first.name), removal(holding[0].second, holding[0].first.id, std::nullopt));
        std::vector<MenuItem> entries;
        for (const auto& [project, taken] : holding)
            entries.push_back(MenuItem::button(project.name, removal(taken, project.id, std::nullopt)));
        return MenuItem::submenu("Remove from Project", std::move(entries));
    }

    void finderItems(std::vector<MenuItem>& items)
    {
        auto paths = pathsOf(m_documents);
        // The entry is disabled when there is no path to show or when all documents are remote;
        // one local document in the selection is enough to enable it.
        bool allRemote = std::all_of(m_documents.begin(), m_documents.end(), [](const LibraryDocument& document) { return document.remote; });
        DocumentMenuContext* context = &m_context;
        items.push_back(MenuItem::button("Show in Files", [context, paths] { context->showInFiles(paths); }, !paths.empty() && !allRemote));
        // Puts one path on each line in its display form, with no line break at the end.
        std::string joined;
        for (const auto& path : paths)
            joined += (joined.empty() ? "" : "\n") + fileDisplayText(path);
        // The title follows the number of paths, not of documents: three documents with one path
        // between them give "Copy Path".
        items.push_back(MenuItem::button(paths.size() < 2 ? "Copy Path" : "Copy Paths", [context, joined] { context->copyText(joined); }, !paths.empty()));
    }

    // Entries that need the file's content, such as editing, export and the file commands, appear
    // only for an openable document. Opening, projects, labels and the path entries are offered in
    // any state.
    std::vector<MenuItem> single()
    {
        const LibraryDocument& document = m_documents.front();
        auto own = ownPointer(document);
        bool openable = DocumentMenu::isOpenable(document);
        auto actions = m_actions;
        DocumentMenuContext* context = &m_context;
        std::vector<MenuItem> items;

        items.push_back(MenuItem::button("Open", withPointer(document, actions.open)));
        if (openable) {
            items.push_back(MenuItem::button("Edit", withPointer(document, actions.edit)));
            items.push_back(MenuItem::button("Edit with Focus", withPointer(document, actions.editWithFocus)));
            items.push_back(MenuItem::button("Open in Zivodav Eror", withPointer(document, actions.writingDesk)));
        }
        items.push_back(MenuItem::button("Open in New Window", withPointer(document, [context](const Uuid& pointer) { context->openInNewWindow(pointer); })));
        items.push_back(MenuItem::divider());
        if (openable) {
            items.push_back(MenuItem::button("Quick Look", withPointer(document, actions.quickLook)));
            auto resolve = actions.pointer;
            auto target = document.target;
            // The pointer is looked up when an application is chosen, so building the list does
            // not register the document.
            auto entries = m_context.openWithEntries(document, [resolve, target]() -> std::optional<Uuid> {
                return resolve ? resolve(target) : std::nullopt;
            });
            if (!entries.empty())
                items.push_back(MenuItem::submenu("Open With", std::move(entries)));
            items.push_back(MenuItem::divider());
        }
        items.push_back(addToProject());
        items.push_back(labels());
        if (auto remove = removeFromProject())
            items.push_back(std::move(*remove));
        if (own && (m_scope.kind == LibraryScope::Kind::project || m_scope.kind == LibraryScope::Kind::group)) {
            Uuid project = m_scope.kind == LibraryScope::Kind::project ? m_scope.id : m_scope.project;
            std::optional<Uuid> parent;
            if (m_scope.kind == LibraryScope::Kind::group)
                parent = m_scope.id;
            // Renaming acts on one node of the tree, so it is offered only if the document has
            // exactly one place at this level. With two places it would be unclear which one is
            // meant.
            auto nodes = m_context.places(*own, project, parent);
            if (nodes.size() == 1) {
                auto rename = actions.rename;
                TreeNode node = nodes.front();
                items.push_back(MenuItem::button("Rename in Project\u2026", [rename, node] {
                    if (rename)
                        rename(node);
                }));
            }
        }
        items.push_back(MenuItem::divider());
        if (openable) {
            std::vector<MenuItem> formats;
            const std::pair<ExportFormat, const char*> names[] = { { ExportFormat::markdown, "Markdown Source\u2026" },
                { ExportFormat::html, "HTML\u2026" }, { ExportFormat::pdf, "PDF\u2026" }, { ExportFormat::word, "Word Document\u2026" } };
            for (const auto& [format, title] : names) {
                // Copied inside the loop so that each entry keeps its own format and a copy of the
                // action that outlives this method.
                auto exportDocument = actions.exportDocument;
                ExportFormat chosen = format;
                formats.push_back(MenuItem::button(title, withPointer(document, [exportDocument, chosen](const Uuid& pointer) {
                    if (exportDocument)
                        exportDocument(pointer, chosen);
                })));
            }
            items.push_back(MenuItem::submenu("Export", std::move(formats)));
            // The share entries are requested while the menu is built and need a pointer at once,
            // so a document that has none yet gets no Share submenu.
            if (own) {
                std::string name = document.name;
                Uuid pointer = *own;
                MenuItem share = MenuItem::submenu("Share\u2026", context->shareItems(pointer, name));
                share.icon = "emblem-shared-symbolic";
                items.push_back(std::move(share));
            }
            items.push_back(MenuItem::divider());
            fileCommands(document, items);
            items.push_back(MenuItem::divider());
        }
        finderItems(items);
        // Only documents with a pointer have a library entry to repair or remove. A missing file
        // is located by pointer and name; one in the trash is relinked by pointer alone.
        if (own && isMissingOrTrashed(document)) {
            items.push_back(MenuItem::divider());
            Uuid pointer = *own;
            std::string name = document.name;
            if (document.state == PointerState::missing) {
                auto locate = actions.locate;
                items.push_back(MenuItem::button("Locate\u2026", [locate, pointer, name] {
                    if (locate)
                        locate(pointer, name);
                }));
            } else {
                auto relink = actions.relink;
                items.push_back(MenuItem::button("Relink\u2026", [relink, pointer] {
                    if (relink)
                        relink(pointer);
                }));
            }
            auto remove = actions.removeFromLibrary;
            items.push_back(MenuItem::button("Remove from Library\u2026", [remove, pointer, name] {
                // Each choice makes a request with a new random id. A single document sends its
                // name along, while a selection leaves that field empty.
                if (remove)
                    remove({ Uuid::random(), { pointer }, name });
            }));
        }
        // Offered only on the home scope, for a document that is in the recents and that the
        // project check finds in no project.
        if (own && m_scope.kind == LibraryScope::Kind::home && inRecents(*own) && inNoProject(*own)) {
            items.push_back(MenuItem::divider());
            Uuid pointer = *own;
            items.push_back(MenuItem::button("Remove from Recents", [context, pointer] { context->removeRecent(pointer); }));
        }
        return items;
    }

    // A selection gets the shared entries only; editing, export, sharing and the file commands are
    // for a single document.
    std::vector<MenuItem> several()
    {
        std::vector<MenuItem> items;
        // Opens only the first document of the selection, not all of them.
        items.push_back(MenuItem::button("Open", withPointer(m_documents.front(), m_actions.open)));
        items.push_back(MenuItem::divider());
        items.push_back(addToProject());
        items.push_back(labels());
        if (auto remove = removeFromProject())
            items.push_back(std::move(*remove));
        // Collects the documents that have a pointer and are missing or in the trash; the others
        // in the selection are left alone.
        std::vector<Uuid> removable;
        for (const auto& document : m_documents) {
            if (auto own = ownPointer(document); own && isMissingOrTrashed(document))
                removable.push_back(*own);
        }
        if (!removable.empty()) {
            // The title gives a number only when part of the selection is affected: 2 of 5 gives
            // "Remove 2 Missing from Library…", while 5 of 5 gives the plain title. Trashed
            // documents are counted too.
            std::string title = removable.size() == m_documents.size()
                ? "Remove from Library\u2026"
                : "Remove " + std::to_string(removable.size()) + " Missing from Library\u2026";
            auto remove = m_actions.removeFromLibrary;
            items.push_back(MenuItem::button(title, [remove, removable] {
                if (remove)
                    remove({ Uuid::random(), removable, {} });
            }));
        }
        items.push_back(MenuItem::divider());
        finderItems(items);
        return items;
    }

private:
    void fileCommands(const LibraryDocument& document, std::vector<MenuItem>& items)
    {
        // Without a path, or when the context refuses changes there, all four commands stay
        // visible but disabled, with a help text that tells how to allow them.
        bool allowed = document.path && m_context.canChangeFiles(*document.path);
        const std::pair<DocumentMenu::FileCommand, const char*> commands[] = { { DocumentMenu::FileCommand::rename, "Rename\u2026" },
            { DocumentMenu::FileCommand::move, "Move To\u2026" }, { DocumentMenu::FileCommand::duplicate, "Duplicate" },
            { DocumentMenu::FileCommand::trash, "Move to Trash" } };
        for (const auto& [command, title] : commands) {
            auto fileCommand = m_actions.fileCommand;
            auto resolve = m_actions.pointer;
            auto target = document.target;
            auto path = document.path;
            DocumentMenu::FileCommand kind = command;
            MenuItem item = MenuItem::button(title, [fileCommand, resolve, target, path, kind] {
                // Checked again when chosen, since the path is optional and the caller may have
                // left out either action.
                if (!path || !resolve || !fileCommand)
                    return;
                auto pointer = resolve(target);
                if (!pointer)
                    return;
                std::filesystem::path file(*path);
                // Passes the file name and its folder separately: "/docs/notes.md" becomes
                // "notes.md" and "/docs".
                fileCommand(kind, *pointer, file.filename().string(), file.parent_path().string());
            }, allowed);
            if (!allowed)
                item.help = grantHelp;
            items.push_back(std::move(item));
        }
    }

    bool inRecents(const Uuid& pointer) const
    {
        const auto& recents = m_context.recents();
        return std::any_of(recents.begin(), recents.end(), [&](const RecentFile& recent) { return recent.pointerID == pointer; });
    }

    // Asks about each project in turn and stops at the first one that holds the pointer, so it is
    // true when there are no projects.
    bool inNoProject(const Uuid& pointer) const
    {
        for (const auto& project : m_context.projects()) {
            if (!m_context.places(pointer, project.id, std::nullopt).empty())
                return false;
        }
        return true;
    }

    Documents m_documents;
    LibraryScope m_scope;
    DocumentMenu::Actions m_actions;
    DocumentMenuContext& m_context;
};

}

// A document in the trash still counts as openable, so its menu has the full set of entries and
// the relink entry as well.
bool DocumentMenu::isOpenable(const LibraryDocument& document)
{
    return !document.remote && document.state != PointerState::missing && document.state != PointerState::accessNeeded;
}

std::vector<MenuItem> DocumentMenu::build(const std::vector<LibraryDocument>& documents, const LibraryScope& scope,
    const Actions& actions, DocumentMenuContext& context)
{
    // Both layouts read the first document, so an empty selection has to end here with an empty
    // menu.
    if (documents.empty())
        return {};
    Builder builder(documents, scope, actions, context);
    return documents.size() == 1 ? builder.single() : builder.several();
}

}
