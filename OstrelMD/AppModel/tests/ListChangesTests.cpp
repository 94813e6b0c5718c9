#include <AppModel/ListChanges.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using Names = std::vector<std::string>;
using Runs = std::vector<ListChanges::Run>;

// The old list after the changes: removals first, then insertions from the new list. Rows kept
// are the old rows themselves, marked so a test sees which stayed.
Names applied(const Names& before, const Names& after, const ListChanges& changes)
{
    Names rows;
    for (const auto& row : before)
        rows.push_back("kept " + row);
    for (const auto& run : changes.removed)
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(run.position), rows.begin() + static_cast<std::ptrdiff_t>(run.position + run.count));
    for (const auto& run : changes.inserted) {
        for (std::size_t index = run.position; index < run.position + run.count; ++index)
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index), "new " + after[index]);
    }
    return rows;
}

TEST(ListChangesTest, KeepsTheRowsThatStayInOrderAndMovesOnlyTheRest)
{
    struct Case {
        const char* name;
        Names before;
        Names after;
        Runs removed;
        Runs inserted;
        Names shown;
        // The rows that stay in place at the start and at the end.
        std::size_t leading;
        std::size_t trailing;
    };
    const Case cases[] = {
        { "the same list", { "a", "b", "c" }, { "a", "b", "c" }, {}, {}, { "kept a", "kept b", "kept c" }, 3, 0 },
        { "one renamed in place", { "a", "b", "c" }, { "a", "x", "c" }, { { 1, 1 } }, { { 1, 1 } }, { "kept a", "new x", "kept c" }, 1, 1 },
        { "one added", { "a", "c" }, { "a", "b", "c" }, {}, { { 1, 1 } }, { "kept a", "new b", "kept c" }, 1, 1 },
        { "one removed", { "a", "b", "c" }, { "a", "c" }, { { 1, 1 } }, {}, { "kept a", "kept c" }, 1, 1 },
        // "b" renamed "z" sorts last: only its row goes and comes.
        { "renamed and sorted anew", { "a", "b", "c", "d" }, { "a", "c", "d", "z" }, { { 1, 1 } }, { { 3, 1 } },
            { "kept a", "kept c", "kept d", "new z" }, 1, 0 },
        // The order by date: the touched document comes first, the others keep theirs.
        { "one moved to the top", { "a", "b", "c", "d" }, { "d", "a", "b", "c" }, { { 3, 1 } }, { { 0, 1 } },
            { "new d", "kept a", "kept b", "kept c" }, 0, 0 },
        { "added, removed and renamed at once", { "a", "b", "c", "d", "e" }, { "0", "a", "c", "x", "e", "f" },
            { { 3, 1 }, { 1, 1 } }, { { 0, 1 }, { 3, 1 }, { 5, 1 } }, { "new 0", "kept a", "kept c", "new x", "kept e", "new f" }, 0, 0 },
        { "reversed", { "a", "b", "c" }, { "c", "b", "a" }, { { 1, 2 } }, { { 0, 2 } }, { "new c", "new b", "kept a" }, 0, 0 },
        { "filled", {}, { "a", "b" }, {}, { { 0, 2 } }, { "new a", "new b" }, 0, 0 },
        { "emptied", { "a", "b" }, {}, { { 0, 2 } }, {}, {}, 0, 0 },
        // A key listed twice is two rows, each kept once.
        { "a repeated key", { "a", "a", "b" }, { "a", "b", "a" }, { { 2, 1 } }, { { 1, 1 } }, { "kept a", "new b", "kept a" }, 1, 0 },
        { "one of a repeated key gone", { "a", "x", "x", "b" }, { "a", "x", "b" }, { { 2, 1 } }, {}, { "kept a", "kept x", "kept b" }, 2, 1 },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto changes = ListChanges::between(item.before, item.after);
        EXPECT_EQ(changes.removed, item.removed);
        EXPECT_EQ(changes.inserted, item.inserted);
        EXPECT_EQ(applied(item.before, item.after, changes), item.shown);
        EXPECT_EQ(changes.none(), item.removed.empty() && item.inserted.empty());
        EXPECT_EQ(changes.leading, item.leading);
        EXPECT_EQ(changes.trailing, item.trailing);
        ASSERT_EQ(changes.kept.size(), item.after.size());
        for (std::size_t index = 0; index < item.after.size(); ++index) {
            if (changes.kept[index]) {
                EXPECT_EQ(item.before[*changes.kept[index]], item.after[index]);
                EXPECT_EQ(changes.matched[index], changes.kept[index]);
            }
            // A row moved keeps its match to the old row of its key.
            if (changes.matched[index]) {
                EXPECT_EQ(item.before[*changes.matched[index]], item.after[index]);
            } else {
                EXPECT_EQ(std::count(item.before.begin(), item.before.end(), item.after[index]), 0);
            }
        }
    }
}

}
}
