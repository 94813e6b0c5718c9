/*
 * Puts the model through seeded random edits and checks undo and redo by comparing the library's
 * rows, without working out what each edit should do. SetUp() lays out a small library;
 * randomEdit() reads the store afresh, draws a kind of edit and its targets, and passes them to
 * the model with the shared undo manager. The test calls endEvent() after each edit, so that every
 * edit is a step of its own. All draws come from one generator, so the seed in a failure's trace
 * fixes the sequence of draws.
 */
#include "LibraryEditTestSupport.h"

#include <random>

namespace ostrel {
namespace {

using testing::LibraryEditTest;

// Random sequences of library edits, each its own user event: undoing every step gives back
// the library's rows exactly, and redoing every step gives the rows the edits left.
class LibraryUndoPropertyTest : public LibraryEditTest {
protected:
    // First holds A with A1 and A2, and A1 holds A1x and doc0; Second holds B with doc1, and doc0
    // again at its top level. So one document has two places, and doc2 to doc4 have none yet.
    void SetUp() override
    {
        auto first = store->createProject("First");
        auto second = store->createProject("Second");
        auto a = group("A", first);
        auto a1 = group("A1", first, a);
        group("A2", first, a);
        group("A1x", first, a1);
        auto b = group("B", second);
        for (int index = 0; index < 5; ++index) {
            auto name = "doc" + std::to_string(index) + ".md";
            documents.push_back(document(name));
            // These files are registered as documents already, so adding one later needs only a
            // new node. That is why undoing an addition can give back exactly the same rows.
            documentFiles.push_back(files.path() / name);
        }
        store->addNode(TreeNode::Kind::filePointer, std::nullopt, documents[0], first, a1, std::nullopt);
        store->addNode(TreeNode::Kind::filePointer, std::nullopt, documents[1], second, b, std::nullopt);
        store->addNode(TreeNode::Kind::filePointer, std::nullopt, documents[0], second, std::nullopt, std::nullopt);
        model.reloadProjects();
        // The documents were registered through the store, past the model, so its paths are filled
        // in here.
        model.paths.set(store->paths());
    }

    template<class T>
    const T& pick(const std::vector<T>& list)
    {
        // The list must not be empty, as size() - 1 would wrap round to a huge bound; callers
        // check first. The result refers into the list, which has to outlive it.
        return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
    }
    bool coin() { return std::bernoulli_distribution(0.5)(random); }
    std::string word()
    {
        static const std::vector<std::string> words { "Alpha", "Beta", "Gamma", "Delta", "Notes", "Archive" };
        return pick(words);
    }
    std::optional<std::string> symbol()
    {
        static const std::vector<std::string> symbols { "star", "book", "folder", "tray" };
        if (coin())
            return std::nullopt;
        return pick(symbols);
    }

    std::vector<TreeNode> allNodes()
    {
        std::vector<TreeNode> nodes;
        for (const auto& project : store->projects()) {
            // An absent parent stands for the project's top level. Groups are stacked and visited
            // in turn, so the walk finds just the nodes that a chain of parents ties to a project.
            std::vector<std::optional<Uuid>> parents { std::nullopt };
            while (!parents.empty()) {
                auto parent = parents.back();
                parents.pop_back();
                for (const auto& node : store->children(parent, project.id)) {
                    nodes.push_back(node);
                    if (node.kind == TreeNode::Kind::group)
                        parents.push_back(node.id);
                }
            }
        }
        return nodes;
    }
    std::vector<TreeNode> groupsOf(const std::vector<TreeNode>& nodes)
    {
        std::vector<TreeNode> groups;
        for (const auto& node : nodes) {
            if (node.kind == TreeNode::Kind::group)
                groups.push_back(node);
        }
        return groups;
    }
    // A group of the project, or the top level.
    std::optional<Uuid> parentIn(const Uuid& project, const std::vector<TreeNode>& groups)
    {
        std::vector<Uuid> inProject;
        for (const auto& group : groups) {
            if (group.projectID == project)
                inProject.push_back(group.id);
        }
        // Testing for an empty list first keeps pick() within its precondition.
        if (inProject.empty() || coin())
            return std::nullopt;
        return pick(inProject);
    }

    // One random edit through the model; `withAdditions` lets it add files, which cannot be redone.
    void randomEdit(bool withAdditions)
    {
        auto projects = store->projects();
        auto nodes = allNodes();
        auto groups = groupsOf(nodes);
        // Adding files is the last kind, 14, so a range that ends at 13 leaves it out.
        const int kinds = withAdditions ? 15 : 14;
        const int kind = std::uniform_int_distribution<int>(0, kinds - 1)(random);
        // Case 11 can remove the last project, and pick(projects) would then have nothing to
        // choose from, so a project is made instead.
        if (projects.empty() && kind != 0) {
            model.createProject(word(), &undo);
            return;
        }
        switch (kind) {
        case 0:
            model.createProject(word(), &undo);
            return;
        case 1:
            model.renameProject(pick(projects).id, word(), &undo);
            return;
        case 2:
            model.changeProjectIcon(pick(projects).id, symbol(), &undo);
            return;
        case 3:
            if (!groups.empty()) {
                const auto& group = pick(groups);
                model.renameGroup(group.id, word(), group.title, &undo);
            }
            return;
        case 4:
            if (!groups.empty()) {
                const auto& group = pick(groups);
                model.changeGroupIcon(group.id, symbol(), group.icon, &undo);
            }
            return;
        case 5:
            // The offsets include 0 and, in a short list of siblings, steps past either end.
            if (!nodes.empty())
                model.moveNode(pick(nodes).id, std::uniform_int_distribution<int>(-2, 2)(random), &undo);
            return;
        case 6:
            if (!nodes.empty()) {
                const auto& project = pick(projects);
                model.moveNode(pick(nodes).id, project.id, parentIn(project.id, groups), &undo);
            }
            return;
        case 7:
            if (!nodes.empty()) {
                const auto& node = pick(nodes);
                model.moveNode(node, parentIn(node.projectID, groups), &undo);
            }
            return;
        case 8:
            if (!nodes.empty()) {
                // Any place at all, a place below the node itself included.
                const auto& node = pick(nodes);
                const auto& project = pick(projects);
                auto parent = parentIn(project.id, groups);
                auto siblings = store->children(parent, project.id);
                // Drawn from all the siblings, so it can also be the node that is being moved.
                std::optional<Uuid> after;
                if (!siblings.empty() && coin())
                    after = pick(siblings).id;
                model.moveNode(node.id, NodePlace { project.id, parent, after }, &undo);
            }
            return;
        case 9: {
            const auto& project = pick(projects);
            model.addToProject(pick(documents), project.id, parentIn(project.id, groups), &undo);
            return;
        }
        case 10:
            if (!nodes.empty())
                model.removeFromProject(pick(nodes).id, &undo);
            return;
        case 11:
            // The coin makes removing a whole project half as likely as the other kinds: 1 in 28
            // instead of 1 in 14 without additions.
            if (coin())
                model.removeProject(pick(projects).id, &undo);
            return;
        case 12: {
            const auto& project = pick(projects);
            // The document need not be in that place, so this also covers removing something that
            // is not there.
            model.removePointer(pick(documents), project.id, parentIn(project.id, groups), &undo);
            return;
        }
        case 13:
            model.removePointers(pick(documents), pick(projects).name, &undo);
            return;
        case 14: {
            const auto& project = pick(projects);
            std::vector<AppModel::FileEntry> entries;
            // Drawn with repeats from five files, so one call can name the same file twice.
            for (int count = std::uniform_int_distribution<int>(1, 3)(random); count > 0; --count)
                entries.push_back({ pick(documentFiles), std::nullopt });
            model.addFiles(entries, project.id, parentIn(project.id, groups), &undo);
            return;
        }
        }
    }

    // No project tree ever holds a node that its parents do not lead back to a project's top.
    void expectEveryNodeReachable()
    {
        // Counts the stored rows, attached or not. A group moved below itself would form a loop
        // that allNodes() never enters, and the walk would then come out smaller than this count.
        auto statement = store->database().prepare("SELECT count(*) FROM main.NodeRecord");
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(static_cast<std::int64_t>(allNodes().size()), statement.columnInt(0));
    }

    std::mt19937 random;
    std::vector<Uuid> documents;
    std::vector<std::filesystem::path> documentFiles;
};

TEST_F(LibraryUndoPropertyTest, UndoingEveryEditGivesBackTheStartAndRedoingGivesTheEnd)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        random.seed(seed);
        // Steps left from the seed before would let the undo loop run back past this seed's start.
        undo.removeAllActions();
        // The library is not rebuilt between seeds: each one goes on from the state the last redo
        // left, so the start is read anew.
        const auto start = libraryRows();
        for (int step = 0; step < 30; ++step) {
            randomEdit(/*withAdditions=*/false);
            endEvent();
            expectEveryNodeReachable();
        }
        const auto end = libraryRows();
        while (undo.canUndo())
            undo.undo();
        ASSERT_EQ(libraryRows(), start);
        while (undo.canRedo())
            undo.redo();
        ASSERT_EQ(libraryRows(), end);
        // The only refusals a random edit meets: a document put where its group already holds it.
        for (const auto& message : log.messages()) {
            if (message.find("alreadyInGroup") == std::string::npos)
                ADD_FAILURE() << message;
        }
        // Otherwise this seed's messages would be checked again, and reported, under the next one.
        log.clear();
    }
}

TEST_F(LibraryUndoPropertyTest, UndoingEveryEditWithFileAdditionsGivesBackTheStart)
{
    for (unsigned seed = 100; seed < 104; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        random.seed(seed);
        undo.removeAllActions();
        const auto start = libraryRows();
        for (int step = 0; step < 30; ++step) {
            randomEdit(/*withAdditions=*/true);
            endEvent();
        }
        // There is no redo pass here, since additions cannot be redone. Every seed therefore ends,
        // and the next begins, with the rows that SetUp() left.
        while (undo.canUndo())
            undo.undo();
        ASSERT_EQ(libraryRows(), start);
    }
}

}
}
