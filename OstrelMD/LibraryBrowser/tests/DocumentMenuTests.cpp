/*
 * Checks which entries DocumentMenu::build() offers for a selection and a scope, and what choosing
 * them does. FakeMenuContext answers the menu's questions from a FakeLibrarySource and writes
 * commands into calls as short texts. MenuFixture adds two projects, a group and the actions, and
 * makes documents. The tests compare the flattened outline() of a menu, or use find() to pick an
 * entry and run its action, then look at calls or at what the actions recorded.
 */
#include "FakeLibrarySource.h"

#include <LibraryBrowser/DocumentMenu.h>
#include <LibraryBrowser/LibraryQueries.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel {
namespace {

using testing::FakeLibrarySource;

// The menu's context over a fake library, recording what the menu asks it to do.
class FakeMenuContext final : public DocumentMenuContext {
public:
    FakeLibrarySource library;
    // Folders whose files may be changed; documents made by the fixture lie here, so their file
    // commands are enabled.
    std::set<std::string> grantedFolders { "/home/u/n" };
    // When false, openWithEntries() returns nothing and the menus show no Open With entry.
    bool offerApplications = true;
    std::vector<std::string> calls;

    const std::vector<ProjectSummary>& projects() const override { return library.projectList; }
    const std::vector<RecentFile>& recents() const override { return library.recentFiles; }
    // Finds the nodes that place the pointer at or below the given parent, at whatever depth; no
    // parent means the whole project.
    std::vector<TreeNode> places(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent) override
    {
        std::vector<TreeNode> found;
        collect(pointer, project, parent, found);
        return found;
    }
    std::vector<TreeNode> children(const std::optional<Uuid>& parent, const Uuid& project) override { return library.children(parent, project); }
    std::optional<Uuid> pointerAtPath(const std::string& path) const override { return library.pointerAtPath(path); }
    std::string title(const LibraryScope& scope) override { return LibraryQueries(library).title(scope); }
    bool canChangeFiles(const std::string& path) const override
    {
        // Only the direct parent counts: /home/u/n/a.md may be changed, /home/u/n/sub/a.md may
        // not.
        return grantedFolders.contains(std::filesystem::path(path).parent_path().string());
    }
    std::vector<MenuItem> openWithEntries(const LibraryDocument&, std::function<std::optional<Uuid>()>) override
    {
        if (!offerApplications)
            return {};
        return { MenuItem::button("Editor", [] {}) };
    }
    MenuItem addToProjectSubmenu(std::function<bool(const Uuid&, const std::optional<Uuid>&)> isAlready,
        std::function<void(const Uuid&, const std::optional<Uuid>&)> add, std::function<void()> newProject) override
    {
        // One button per project, disabled when isAlready says the selection is there at the top
        // level, then the New Project entry. The id is copied into the lambda because the button
        // outlives the loop.
        std::vector<MenuItem> entries;
        for (const auto& project : library.projectList)
            entries.push_back(MenuItem::button(project.name, [add, id = project.id] { add(id, std::nullopt); }, !isAlready(project.id, std::nullopt)));
        entries.push_back(MenuItem::button("New Project\u2026", newProject));
        return MenuItem::submenu("Add to Project", std::move(entries));
    }
    MenuItem labelsSubmenu(std::vector<Uuid> pointers, std::function<std::vector<Uuid>()>) override
    {
        lastLabelPointers = pointers;
        return MenuItem::submenu("Labels", {});
    }
    void addToProject(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>&) override { calls.push_back("add " + name(pointer) + " to " + projectName(project)); }
    void removeFromProject(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent) override
    {
        // The suffix tells a removal inside a group from one at the project's top level, without
        // naming the group.
        calls.push_back("remove " + name(pointer) + " from " + projectName(project) + (parent ? " under group" : ""));
    }
    void removeRecent(const Uuid& pointer) override { calls.push_back("forget " + name(pointer)); }
    void openInNewWindow(const Uuid& pointer) override { calls.push_back("window " + name(pointer)); }
    void showInFiles(const std::vector<std::string>& paths) override { calls.push_back("show " + std::to_string(paths.size())); }
    void copyText(const std::string& text) override { calls.push_back("copy " + text); }
    std::vector<MenuItem> shareItems(const Uuid& pointer, const std::string&) override
    {
        return { MenuItem::button("Copy", [this, pointer] { calls.push_back("copy " + name(pointer)); }),
            MenuItem::button("Email\u2026", [this, pointer] { calls.push_back("email " + name(pointer)); }) };
    }

    std::map<Uuid, std::string> names;
    std::vector<Uuid> lastLabelPointers;

private:
    // contains() comes first because operator[] would add an empty name for an unknown pointer.
    std::string name(const Uuid& pointer) { return names.contains(pointer) ? names[pointer] : "?"; }
    std::string projectName(const Uuid& project)
    {
        for (const auto& summary : library.projectList) {
            if (summary.id == project)
                return summary.name;
        }
        return "?";
    }
    // Walks the groups depth first and adds a node for each placement, so a file placed twice in a
    // project gives two nodes.
    void collect(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent, std::vector<TreeNode>& found)
    {
        for (const auto& node : library.children(parent, project)) {
            if (node.kind == TreeNode::Kind::filePointer && node.pointerID == pointer)
                found.push_back(node);
            if (node.kind == TreeNode::Kind::group)
                collect(pointer, project, node.id, found);
        }
    }
};

// Members are initialized in order: p and q call into context, so context must be declared before
// them. The open action's lambda holds this, so a fixture must stay where it was made.
struct MenuFixture {
    FakeMenuContext context;
    Uuid p = context.library.addProject("P");
    Uuid q = context.library.addProject("Q");
    Uuid g;
    std::vector<std::string> opened;
    DocumentMenu::Actions actions;

    MenuFixture()
    {
        g = context.library.addGroup(p, std::nullopt, "G");
        // A folder file has no pointer of its own, so the answer for it is nothing.
        actions.pointer = [](const LibraryDocument::Target& target) -> std::optional<Uuid> {
            if (target.kind == LibraryDocument::Target::Kind::pointer)
                return target.id;
            return std::nullopt;
        };
        actions.open = [this](const Uuid& pointer) { opened.push_back(context.names[pointer]); };
    }

    // The document gets a fresh id and a path in the granted folder. The context knows its name,
    // but it belongs to no project until a test calls addFile().
    LibraryDocument document(const std::string& name, std::optional<PointerState> state = PointerState::current)
    {
        LibraryDocument document;
        Uuid pointer = Uuid::random();
        context.names[pointer] = name;
        document.target = LibraryDocument::Target::pointer(pointer);
        document.name = name;
        document.path = "/home/u/n/" + name;
        document.state = state;
        return document;
    }
    // One line for each top-level entry: a submenu shows its children in brackets, a separator is
    // a dash, and a disabled entry says so.
    std::vector<std::string> menu(const std::vector<LibraryDocument>& documents, const LibraryScope& scope)
    {
        return outline(DocumentMenu::build(documents, scope, actions, context));
    }
};

// Searches depth first, an entry before its children, and returns the first match or null. The
// pointer refers into items, so it is good only until the vector is replaced.
MenuItem* find(std::vector<MenuItem>& items, const std::string& title)
{
    for (auto& item : items) {
        if (item.title == title)
            return &item;
        if (auto* inner = find(item.children, title))
            return inner;
    }
    return nullptr;
}

TEST(DocumentMenu, AHealthyDocumentInAProject)
{
    MenuFixture fixture;
    auto document = fixture.document("a.md");
    // Placed at the top level of P, which is why P is disabled below and the entries for removing
    // and renaming in the project appear.
    fixture.context.library.addFile(fixture.p, std::nullopt, document.target.id, *document.path);
    using Lines = std::vector<std::string>;
    EXPECT_EQ(fixture.menu({ document }, LibraryScope::forProject(fixture.p)),
        (Lines { "Open", "Edit", "Edit with Focus", "Open in Zivodav Eror", "Open in New Window", "—", "Quick Look", "Open With [Editor]", "—",
            "Add to Project [P (disabled), Q, New Project\u2026]", "Labels []", "Remove from \u201CP\u201D", "Rename in Project\u2026", "—",
            "Export [Markdown Source\u2026, HTML\u2026, PDF\u2026, Word Document\u2026]", "Share\u2026 [Copy, Email\u2026]", "—", "Rename\u2026", "Move To\u2026",
            "Duplicate", "Move to Trash", "—", "Show in Files", "Copy Path" }));
    // An empty selection has no menu.
    EXPECT_TRUE(fixture.menu({}, LibraryScope::home()).empty());
}

TEST(DocumentMenu, WhatEachKindOfDocumentOffers)
{
    MenuFixture fixture;
    auto remote = fixture.document("r.md", std::nullopt);
    // The GitHub document has neither state nor path, so the entries that need a local file are
    // absent or disabled.
    remote.remote = true;
    remote.path.reset();
    auto missing = fixture.document("m.md", PointerState::missing);
    auto trashed = fixture.document("t.md", PointerState::inTrash);
    auto locked = fixture.document("l.md", PointerState::accessNeeded);
    auto folderFile = fixture.document("w.md", std::nullopt);
    // The target now has no pointer; Share is left out for it, while the file commands stay.
    folderFile.target = LibraryDocument::Target::folderFile(Uuid::random(), "w.md");
    // Keeps the Open With entry out of the expected lines.
    fixture.context.offerApplications = false;

    using Lines = std::vector<std::string>;
    // None of these documents is in a project, so P and Q are both enabled.
    const std::string add = "Add to Project [P, Q, New Project\u2026]";
    struct Case {
        const char* name;
        LibraryDocument document;
        Lines expected;
    } cases[] = {
        { "GitHub", remote, { "Open", "Open in New Window", "—", add, "Labels []", "—", "Show in Files (disabled)", "Copy Path (disabled)" } },
        { "missing", missing,
            { "Open", "Open in New Window", "—", add, "Labels []", "—", "Show in Files", "Copy Path", "—", "Locate\u2026", "Remove from Library\u2026" } },
        { "access needed", locked, { "Open", "Open in New Window", "—", add, "Labels []", "—", "Show in Files", "Copy Path" } },
        { "in the Trash", trashed,
            { "Open", "Edit", "Edit with Focus", "Open in Zivodav Eror", "Open in New Window", "—", "Quick Look", "—", add, "Labels []", "—",
                "Export [Markdown Source\u2026, HTML\u2026, PDF\u2026, Word Document\u2026]", "Share\u2026 [Copy, Email\u2026]", "—", "Rename\u2026", "Move To\u2026",
                "Duplicate", "Move to Trash", "—", "Show in Files", "Copy Path", "—", "Relink\u2026", "Remove from Library\u2026" } },
        { "watched-folder file", folderFile,
            { "Open", "Edit", "Edit with Focus", "Open in Zivodav Eror", "Open in New Window", "—", "Quick Look", "—", add, "Labels []", "—",
                "Export [Markdown Source\u2026, HTML\u2026, PDF\u2026, Word Document\u2026]", "—", "Rename\u2026", "Move To\u2026", "Duplicate",
                "Move to Trash", "—", "Show in Files", "Copy Path" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(fixture.menu({ testCase.document }, LibraryScope::home()), testCase.expected);
    }
}

TEST(DocumentMenu, RemovalFromProjectsAndRecentsInHome)
{
    MenuFixture fixture;
    auto both = fixture.document("both.md");
    // Once inside group G and once at the top level of Q: both projects must be offered for
    // removal.
    fixture.context.library.addFile(fixture.p, fixture.g, both.target.id, *both.path);
    fixture.context.library.addFile(fixture.q, std::nullopt, both.target.id, *both.path);
    fixture.context.library.addRecent(both.target.id, "both.md", *both.path, libraryNow());
    auto alone = fixture.document("alone.md");
    fixture.context.library.addRecent(alone.target.id, "alone.md", *alone.path, libraryNow());

    auto items = DocumentMenu::build({ both }, LibraryScope::home(), fixture.actions, fixture.context);
    auto lines = outline(items);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Remove from Project [P, Q]"), lines.end());
    // both.md is a recent file too, but being in projects keeps the Recents entry away; alone.md,
    // in none, gets it.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Remove from Recents"), lines.end());
    // The search starts inside the Remove submenu, because the Add to Project submenu comes
    // earlier and has a Q of its own.
    find(find(items, "Remove from Project")->children, "Q")->action();

    items = DocumentMenu::build({ alone }, LibraryScope::home(), fixture.actions, fixture.context);
    ASSERT_EQ(outline(items).back(), "Remove from Recents");
    items.back().action();
    EXPECT_EQ(fixture.context.calls, (std::vector<std::string> { "remove both.md from Q", "forget alone.md" }));
}

TEST(DocumentMenu, GroupScopeRemovesOnlyBelowTheGroupAndRenameNeedsOneNode)
{
    MenuFixture fixture;
    auto document = fixture.document("a.md");
    Uuid sub = fixture.context.library.addGroup(fixture.p, fixture.g, "Sub");
    // The file lies one group deeper than the scope: P, then G, then Sub.
    fixture.context.library.addFile(fixture.p, sub, document.target.id, *document.path);
    auto items = DocumentMenu::build({ document }, LibraryScope::group(fixture.g, fixture.p), fixture.actions, fixture.context);
    auto* remove = find(items, "Remove from \u201CG\u201D");
    ASSERT_TRUE(remove);
    remove->action();
    EXPECT_EQ(fixture.context.calls, (std::vector<std::string> { "remove a.md from P under group" }));
    EXPECT_TRUE(find(items, "Rename in Project\u2026"));

    // A second placement in P makes two nodes, and the rename entry, which applies to one node,
    // goes away.
    fixture.context.library.addFile(fixture.p, std::nullopt, document.target.id, *document.path);
    auto lines = fixture.menu({ document }, LibraryScope::forProject(fixture.p));
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Rename in Project\u2026"), lines.end());
}

TEST(DocumentMenu, SeveralDocuments)
{
    MenuFixture fixture;
    // Missing and in the Trash both count as removable; third.md is neither.
    auto first = fixture.document("first.md", PointerState::missing);
    auto second = fixture.document("second.md", PointerState::inTrash);
    auto third = fixture.document("third.md");
    std::vector<DocumentMenu::Removal> removals;
    fixture.actions.removeFromLibrary = [&](const DocumentMenu::Removal& removal) { removals.push_back(removal); };

    auto items = DocumentMenu::build({ first, second, third }, LibraryScope::home(), fixture.actions, fixture.context);
    using Lines = std::vector<std::string>;
    EXPECT_EQ(outline(items), (Lines { "Open", "—", "Add to Project [P, Q, New Project\u2026]", "Labels []",
                                  "Remove 2 Missing from Library\u2026", "—", "Show in Files", "Copy Paths" }));
    // Only the first of the selection is opened.
    find(items, "Open")->action();
    EXPECT_EQ(fixture.opened, (std::vector<std::string> { "first.md" }));
    find(items, "Copy Paths")->action();
    find(items, "Remove 2 Missing from Library\u2026")->action();
    // The removal goes to actions.removeFromLibrary and not to the context, so the copy is still
    // the last call.
    EXPECT_EQ(fixture.context.calls.back(), "copy /home/u/n/first.md\n/home/u/n/second.md\n/home/u/n/third.md");
    ASSERT_EQ(removals.size(), 1u);
    // third.md is left out, and with several pointers the removal carries no name.
    EXPECT_EQ(removals[0].pointers, (std::vector<Uuid> { first.target.id, second.target.id }));
    EXPECT_TRUE(removals[0].name.empty());

    // When every selected document can be removed, the entry drops the count.
    auto lines = fixture.menu({ first, second }, LibraryScope::home());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Remove from Library\u2026"), lines.end());

    // Adding places every document, one call each.
    items = DocumentMenu::build({ first, third }, LibraryScope::home(), fixture.actions, fixture.context);
    find(items, "Q")->action();
    EXPECT_EQ(fixture.context.calls.back(), "add third.md to Q");
}

TEST(DocumentMenu, FileCommandsNeedAGrantedFolder)
{
    MenuFixture fixture;
    auto document = fixture.document("a.md");
    std::vector<std::string> requests;
    fixture.actions.fileCommand = [&](DocumentMenu::FileCommand, const Uuid&, const std::string& name, const std::string& folder) {
        requests.push_back(folder + " " + name);
    };
    auto items = DocumentMenu::build({ document }, LibraryScope::home(), fixture.actions, fixture.context);
    auto* rename = find(items, "Rename\u2026");
    ASSERT_TRUE(rename && rename->enabled);
    EXPECT_TRUE(rename->help.empty());
    rename->action();
    EXPECT_EQ(requests, (std::vector<std::string> { "/home/u/n a.md" }));

    // A folder outside grantedFolders: the entry stays in the menu but is disabled, and its help
    // says how to change that.
    document.path = "/elsewhere/a.md";
    items = DocumentMenu::build({ document }, LibraryScope::home(), fixture.actions, fixture.context);
    auto* trash = find(items, "Move to Trash");
    ASSERT_TRUE(trash);
    EXPECT_FALSE(trash->enabled);
    EXPECT_EQ(trash->help, "Add the file's folder in Settings > Files to change it here");
}

TEST(DocumentMenu, NewProjectSuggestsTheNameWithoutExtension)
{
    MenuFixture fixture;
    // Two dots show that only the last extension is cut off: Plans.final.md becomes Plans.final.
    auto document = fixture.document("Plans.final.md");
    std::string suggested;
    std::vector<Uuid> placed;
    fixture.actions.newProject = [&](const std::vector<Uuid>& pointers, const std::string& name) {
        placed = pointers;
        suggested = name;
    };
    auto items = DocumentMenu::build({ document }, LibraryScope::home(), fixture.actions, fixture.context);
    // The entry sits inside the Add to Project submenu, which find() enters; the context passes
    // the menu's own callback through as its action.
    find(items, "New Project\u2026")->action();
    EXPECT_EQ(suggested, "Plans.final");
    EXPECT_EQ(placed, (std::vector<Uuid> { document.target.id }));
}

}
}
