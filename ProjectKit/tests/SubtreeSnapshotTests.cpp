#include "LibraryTestSupport.h"

#include <ProjectKit/ProjectStoreError.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

class SubtreeSnapshotTest : public LibraryTest { };

// The snapshot reads what a removal would take, and writing it back after the subtree was
// moved elsewhere puts every row back as it was.
TEST_F(SubtreeSnapshotTest, ReadsTheSubtreeWithoutRemovingItAndRestoresItsRowsExactly)
{
    auto project = store->createProject("P");
    auto other = store->createProject("Q");
    auto group = [&](const char* title, const std::optional<Uuid>& parent) {
        return store->addNode(TreeNode::Kind::group, std::string(title), std::nullopt, project, parent, std::nullopt);
    };
    auto top = group("top", std::nullopt);
    auto inner = group("inner", top);
    group("leaf", inner);
    store->addNode(TreeNode::Kind::group, std::string("sibling"), std::nullopt, project, std::nullopt, top);

    auto before = store->subtreeSnapshot(top);
    ASSERT_EQ(before.nodes.size(), 3u);
    EXPECT_EQ(before.firstNodeID(), top);
    EXPECT_EQ(store->descendantCount(top), 2);

    store->moveNodeToProject(top, other, std::nullopt, std::nullopt);
    store->restore(before);
    auto after = store->subtreeSnapshot(top);
    ASSERT_EQ(after.nodes.size(), before.nodes.size());
    for (std::size_t index = 0; index < before.nodes.size(); ++index) {
        const auto& a = before.nodes[index];
        const auto& b = after.nodes[index];
        EXPECT_EQ(std::tie(a.id, a.projectId, a.parentId, a.sortKey, a.kind, a.title),
            std::tie(b.id, b.projectId, b.parentId, b.sortKey, b.kind, b.title));
    }
    EXPECT_EQ(store->children(std::nullopt, project).front().id, top);
    EXPECT_TRUE(store->children(std::nullopt, other).empty());
    EXPECT_EQ(errorOf([&] { store->subtreeSnapshot(Uuid::random()); }), ProjectStoreErrorCode::unknownNode);
}

// Several requirements as one commit: an inner refusal caught by the caller keeps the rest; a
// failure that leaves the body takes everything back.
TEST_F(SubtreeSnapshotTest, RequirementsRunInOneTransactionCommitOrRollBackTogether)
{
    auto project = store->createProject("P");
    auto group = [&](const char* title) {
        return store->addNode(TreeNode::Kind::group, std::string(title), std::nullopt, project, std::nullopt, std::nullopt);
    };
    store->inOneTransaction([&] {
        group("kept");
        EXPECT_EQ(errorOf([&] { store->removeNode(Uuid::random()); }), ProjectStoreErrorCode::unknownNode);
        group("also kept");
    });
    EXPECT_EQ(store->children(std::nullopt, project).size(), 2u);

    EXPECT_THROW(store->inOneTransaction([&] {
        group("lost");
        store->removeNode(Uuid::random());
    }),
        ProjectStoreError);
    EXPECT_EQ(store->children(std::nullopt, project).size(), 2u);
}

}
