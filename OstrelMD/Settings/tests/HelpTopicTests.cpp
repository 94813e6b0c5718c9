/*
 * Checks the help table, the pages shipped with the application, the search over them and the
 * routing of links inside them. Some tests read the real application bundle, so an edited page,
 * title or shortcut can fail them without any code change. Others build a small folder bundle to
 * control which pages exist and what they hold. The helpers reduce topics, links and accelerators
 * to plain strings that can be compared.
 */
#include <Settings/HelpTopic.h>

#include <Resources/ApplicationResources.h>
#include <Shell/AcceleratorTable.h>

#include <RenderKit/ScriptRenderer.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Registration comes before the bundle is handed out, and since several tests call this, it is
// repeated within one process.
const ResourceBundle& shippedBundle()
{
    registerApplicationResources();
    return applicationBundle();
}

// Order is kept, so a comparison with a list of ids also checks the order of the topics.
std::vector<std::string> idsOf(const std::vector<HelpTopic>& topics)
{
    std::vector<std::string> ids;
    for (const auto& topic : topics)
        ids.emplace_back(topic.id);
    return ids;
}

// The targets of the page's markdown links.
std::vector<std::string> linksOf(const std::string& page)
{
    // The target may hold neither a space nor a closing parenthesis, and the parenthesis must
    // follow it directly. A link written with a title after its target is therefore not collected.
    static const std::regex link(R"(\]\(([^)\s]+)\))");
    std::vector<std::string> targets;
    for (auto match = std::sregex_iterator(page.begin(), page.end(), link); match != std::sregex_iterator(); ++match)
        targets.push_back((*match)[1]);
    return targets;
}

// "<Control><Shift>o" -> "Ctrl+Shift+O", as the pages write shortcuts.
std::string shortcutLabel(std::string_view accelerator)
{
    // Accelerators spell punctuation keys by name, while the pages print the character itself.
    static const std::map<std::string, std::string> keys { { "comma", "," }, { "plus", "+" }, { "equal", "=" },
        { "minus", "-" }, { "bracketleft", "[" }, { "bracketright", "]" } };
    std::string label;
    // The words are added in this fixed order wherever the modifiers stand, so "<Shift><Control>o"
    // also becomes "Ctrl+Shift+O".
    for (auto [modifier, word] : { std::pair { "<Control>", "Ctrl+" }, { "<Alt>", "Alt+" }, { "<Shift>", "Shift+" } }) {
        if (accelerator.find(modifier) != std::string_view::npos)
            label += word;
    }
    // The key is what follows the last '>', or the whole string when there is no modifier, as with
    // "F9".
    std::string key(accelerator.substr(accelerator.rfind('>') == std::string_view::npos ? 0 : accelerator.rfind('>') + 1));
    // A named key becomes its character and a single letter is raised to upper case; a longer name
    // such as "F9" stays as it is.
    if (auto named = keys.find(key); named != keys.end())
        key = named->second;
    else if (key.size() == 1)
        key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    return label + key;
}

TEST(HelpTopics, TheTableHas26TopicsInSixGroups)
{
    // Adding or removing a topic means changing the count here and in the search test, which
    // expects a blank query to return the whole table.
    ASSERT_EQ(HelpTopic::all().size(), 26u);
    std::set<std::string_view> ids;
    for (const auto& topic : HelpTopic::all())
        ids.insert(topic.id);
    // A set drops repeats, so the full count proves that the ids are unique.
    EXPECT_EQ(ids.size(), 26u);
    EXPECT_EQ(HelpTopic::all().front().id, helpTopicDefault);
    EXPECT_EQ(HelpTopic::all().back().folder, "HelpPages");
    // A topic missing from its group, or listed in two, would move this sum away from 26.
    std::size_t total = 0;
    for (auto group : allHelpGroups)
        total += HelpTopic::topics(group).size();
    EXPECT_EQ(total, 26u);
    EXPECT_EQ(title(HelpGroup::importAndExport), "Import, Export and GitHub");
    EXPECT_EQ(idsOf(HelpTopic::topics(HelpGroup::changesAndHistory)),
        (std::vector<std::string> { "live-updates", "moved-and-missing", "version-history" }));
    // Ids are matched with their case; the upper-case spelling finds nothing.
    EXPECT_EQ(HelpTopic::topic("GETTING-STARTED"), std::nullopt);
    EXPECT_EQ(HelpTopic::topic("updates")->pagePath(), "HelpPages/updates.md");
    EXPECT_EQ(HelpTopic::topic("reading")->pagePath(), "Pages/reading.md");
}

TEST(HelpTopics, EveryShippedPageExistsRendersAndLinksOnlyToTopics)
{
    const auto& bundle = shippedBundle();
    ScriptRenderer renderer;
    for (const auto& topic : HelpTopic::all()) {
        SCOPED_TRACE(std::string(topic.id));
        auto text = bundle.text(topic.pagePath());
        ASSERT_TRUE(text.has_value());
        // The first line has to be the table's title exactly, with nothing before the "#", so
        // renaming a topic means editing its page too.
        EXPECT_TRUE(text->starts_with("# " + std::string(topic.title) + "\n"));
        auto output = renderer.render(*text, 0, ScriptRenderer::RawHTML::escape);
        ASSERT_FALSE(output.headings.empty());
        // The title is checked again after rendering, because markup inside the heading could
        // change its text.
        EXPECT_EQ(output.headings.front().text, topic.title);
        for (const auto& link : linksOf(*text)) {
            SCOPED_TRACE(link);
            // A web address or an unknown page name would give another kind, so shipped pages may
            // link to topics only.
            EXPECT_EQ(helpLinkTarget(link).kind, HelpLinkTarget::Kind::topic);
        }
    }
}

// The check runs both ways: each accelerator must appear on the shortcuts page, and each shortcut
// that a page writes in backquotes must exist in the table.
TEST(HelpTopics, ShortcutsInThePagesAreTheApplicationsOwn)
{
    const auto& bundle = shippedBundle();
    std::set<std::string> table;
    for (const auto& entry : acceleratorTable())
        table.insert(shortcutLabel(entry.accelerator));
    auto shortcutsPage = *bundle.text("Pages/keyboard-shortcuts.md");
    for (const auto& label : table) {
        SCOPED_TRACE(label);
        // The backquotes are part of the search, so "Ctrl+O" is not found inside a longer label.
        EXPECT_NE(shortcutsPage.find("`" + label + "`"), std::string::npos);
    }
    // Every shortcut any page names, in `Ctrl+…` form, is one the application has.
    static const std::regex written(R"(`((?:Ctrl\+|Alt\+|Shift\+)+[^`]+|F\d+)`)");
    // The pattern takes one or more modifiers with a key, or a function key alone, and the
    // captured text is compared with the labels built above.
    for (const auto& topic : HelpTopic::all()) {
        auto text = topic.pageText(bundle);
        for (auto match = std::sregex_iterator(text.begin(), text.end(), written); match != std::sregex_iterator(); ++match) {
            SCOPED_TRACE(std::string(topic.id) + ": " + (*match)[1].str());
            EXPECT_TRUE(table.contains((*match)[1]));
        }
    }
}

TEST(HelpTopics, AMissingOrBrokenPageReadsAsTheFallback)
{
    TemporaryFolder folder;
    folder.write("Pages/reading.md", "# Reading\n\nAbout pages.\n");
    // The byte c3 opens a two-byte UTF-8 sequence and 28 cannot continue it, so the page exists
    // but is not valid text.
    folder.write("Pages/editing.md", std::string("\xc3\x28", 2));
    FolderBundle bundle(folder.path());
    EXPECT_EQ(HelpTopic::topic("reading")->pageText(bundle), "# Reading\n\nAbout pages.\n");
    EXPECT_EQ(HelpTopic::topic("reading")->pageURL(bundle), folder / "Pages/reading.md");
    // An unreadable page and an absent one give the same fallback, headed with the topic's title.
    EXPECT_EQ(HelpTopic::topic("editing")->pageText(bundle), "# Editing\n\nThis page is missing from this build.\n");
    EXPECT_EQ(HelpTopic::topic("find")->pageText(bundle), "# Find\n\nThis page is missing from this build.\n");
    EXPECT_EQ(HelpTopic::topic("find")->pageURL(bundle), std::nullopt);
}

TEST(HelpTopics, SearchMatchesEveryWordAnywhereInTitleOrPage)
{
    TemporaryFolder folder;
    folder.write("Pages/reading.md", "# Reading\n\nThe Version list and its HISTORY.\n");
    folder.write("HelpPages/updates.md", "# Updates\n\nNothing here.\n");
    FolderBundle bundle(folder.path());

    // A query with no words in it filters nothing and returns the full table.
    EXPECT_EQ(HelpTopic::search("   ", bundle).size(), 26u);
    EXPECT_EQ(HelpTopic::search("", bundle).size(), 26u);
    // "reading" matches through its page text in spite of the different case, and
    // "version-history" through its title, as it has no page in this folder.
    auto forward = idsOf(HelpTopic::search("version history", bundle));
    EXPECT_EQ(forward, (std::vector<std::string> { "reading", "version-history" }));
    // Neither the order of the words, their case nor the doubled space changes the result or its
    // order.
    EXPECT_EQ(idsOf(HelpTopic::search("HISTORY  Version", bundle)), forward);
    // A missing page is still found by its title; a word may match inside a longer one.
    EXPECT_EQ(idsOf(HelpTopic::search("wor", bundle)), (std::vector<std::string> { "convert-word" }));
    EXPECT_EQ(idsOf(HelpTopic::search("nothing here", bundle)), (std::vector<std::string> { "updates" }));
    EXPECT_TRUE(HelpTopic::search("zzzz", bundle).empty());
}

TEST(HelpLinks, RouteToTopicsTheDesktopOrNowhere)
{
    using Kind = HelpLinkTarget::Kind;
    struct Case {
        const char* url;
        HelpLinkTarget target;
    };
    const Case cases[] = {
        { "editing.md", { Kind::topic, "editing" } },
        { "ostrelmd-asset://app/editing.md", { Kind::topic, "editing" } },
        { "../HelpPages/updates.MD", { Kind::topic, "updates" } },
        { "file:///usr/share/help/editing.md#saving", { Kind::topic, "editing" } },
        { "GETTING-STARTED.md", {} },
        { "HTTPS://GETTING-STARTED.md", { Kind::external, "" } },
        { "unknown.md", {} },
        { "https://example.org/page", { Kind::external, "" } },
        { "http://example.org", { Kind::external, "" } },
        { "mailto:help@example.org", { Kind::external, "" } },
        { "ftp://example.org/file", {} },
        { "javascript:alert(1)", {} },
        { "editing.txt", {} },
        { "", {} },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url);
        EXPECT_EQ(helpLinkTarget(test.url), test.target);
    }
}

}
