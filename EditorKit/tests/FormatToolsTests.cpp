/*
 * Pins the catalogue of formatting tools: its grouping, its ids and the command behind each
 * sampled tool. Toolbar groups and the separate style list are read as one id space, so an id may
 * not recur in either.
 */
#include <EditorKit/FormatTools.h>

#include <gtest/gtest.h>

#include <set>

namespace ostrel {
namespace {

using CommandKind = MarkdownCommand::Kind;

TEST(FormatToolsTest, CatalogueShapeAndUniqueIds)
{
    std::vector<std::string> ids;
    std::size_t groupTools = 0;
    for (const auto& group : FormatTools::groups()) {
        groupTools += group.size();
        for (const auto& tool : group)
            ids.push_back(tool.id);
    }
    EXPECT_EQ(FormatTools::groups().size(), 5u);
    EXPECT_EQ(groupTools, 15u);
    EXPECT_EQ(FormatTools::styles().size(), 7u);
    for (const auto& tool : FormatTools::styles())
        ids.push_back(tool.id);
    // A set drops duplicates, so equal sizes prove that all the ids, 15 from groups and 7 from
    // styles, differ.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(FormatTools::groups()[4][0].id, "outdent");
    EXPECT_EQ(FormatTools::groups()[4][1].id, "indent");
}

TEST(FormatToolsTest, ToolsCarryTheirCommands)
{
    auto find = [](std::string_view id) -> FormatTool {
        for (const auto& group : FormatTools::groups()) {
            for (const auto& tool : group) {
                if (tool.id == id)
                    return tool;
            }
        }
        for (const auto& tool : FormatTools::styles()) {
            if (tool.id == id)
                return tool;
        }
        // An unknown id yields a default tool, so the caller's comparison judges it and the test
        // runs on.
        return {};
    };
    EXPECT_EQ(find("code").command, MarkdownCommand(CommandKind::code));
    EXPECT_EQ(find("codeBlock").command, MarkdownCommand(CommandKind::codeBlock));
    EXPECT_EQ(find("divider").command, MarkdownCommand(CommandKind::horizontalRule));
    EXPECT_EQ(find("body").command, MarkdownCommand(CommandKind::paragraph));
    auto heading3 = find("heading3");
    // Compares the whole tool, so a changed title or third field fails here as well as a changed
    // command.
    EXPECT_EQ(heading3, (FormatTool { "heading3", "Heading 3", "number", MarkdownCommand::heading(3) }));
    EXPECT_NE(find("heading2"), heading3);
}

}
}
