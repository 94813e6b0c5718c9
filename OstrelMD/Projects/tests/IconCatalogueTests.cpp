/*
 * Pins the contents of the icon catalogue and the rules that lead from a name or a search text to
 * a symbol. A name is split into words, the words and their singular forms are looked up among the
 * keywords, and symbols without an image are passed over; display falls back from a stored icon to
 * this suggestion and then to a default. Later tests check that symbols have images, that tints
 * survive a trip through their raw values, and which defaults projects, labels and tree nodes
 * give. The tests share no fixture, so they do not depend on their order.
 */
#include <Projects/IconCatalogue.h>
#include <Projects/IconSymbols.h>
#include <Projects/IconTarget.h>
#include <Projects/TintChoice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cctype>
#include <map>
#include <set>

using namespace ostrel;

namespace {

// Flattens the groups in catalogue order and keeps repeats, so a symbol listed twice still counts
// twice and can be caught by comparing the length with that of a set.
std::vector<std::string> symbolsOf(const std::vector<IconGroup>& groups)
{
    std::vector<std::string> symbols;
    for (const auto& group : groups) {
        for (const auto& entry : group.entries)
            symbols.push_back(entry.symbol);
    }
    return symbols;
}

}

TEST(IconCatalogue, HoldsThirteenGroupsOfOneHundredNinetySixSymbols)
{
    const auto& groups = IconCatalogue::groups();
    // A mismatch must end the test here, because the loop below indexes the groups by positions in
    // the expected list.
    ASSERT_EQ(groups.size(), 13u);
    const std::vector<std::pair<std::string, std::size_t>> expected {
        { "Writing", 20 }, { "Work", 24 }, { "Code and Tech", 23 }, { "Media and Design", 10 }, { "Home and Life", 18 },
        { "Food and Drink", 5 }, { "Travel and Places", 10 }, { "Nature and Science", 9 }, { "Health and Sport", 13 },
        { "Money", 10 }, { "Learning", 10 }, { "People and Talk", 10 }, { "Things and Shapes", 34 },
    };
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(expected[index].first);
        EXPECT_EQ(groups[index].title, expected[index].first);
        EXPECT_EQ(groups[index].entries.size(), expected[index].second);
    }
    auto symbols = symbolsOf(groups);
    // The expected sizes add up to this total: 20 + 24 + 23 + 10 + 18 + 5 + 10 + 9 + 13 + 10 + 10
    // + 10 + 34 = 196. Adding a symbol therefore means changing its group's size and both totals.
    EXPECT_EQ(symbols.size(), 196u);
    // The set drops repeats, so reaching the same number again proves that no symbol is listed
    // twice, in one group or across two.
    EXPECT_EQ(std::set<std::string>(symbols.begin(), symbols.end()).size(), 196u);
    EXPECT_EQ(groups[0].entries.front().symbol, "doc.text");
    EXPECT_EQ(groups[12].entries.back().symbol, "hexagon");
}

TEST(IconCatalogue, KeywordListsFollowTheirRules)
{
    // Maps a keyword to the symbol that claimed it first. It lives outside both loops, so a
    // keyword has to be unique in the whole catalogue and not just in its group; otherwise one
    // word could lead to two symbols.
    std::map<std::string, std::string> owner;
    for (const auto& group : IconCatalogue::groups()) {
        for (const auto& entry : group.entries) {
            SCOPED_TRACE(entry.symbol);
            EXPECT_GE(entry.keywords.size(), 1u);
            EXPECT_LE(entry.keywords.size(), 11u);
            for (const auto& keyword : entry.keywords) {
                EXPECT_FALSE(keyword.empty());
                // Suggestions compare lowercased words, so a keyword with a capital, a hyphen or
                // an accent is refused here. An empty keyword would pass all_of, which is why it
                // has its own check.
                EXPECT_TRUE(std::all_of(keyword.begin(), keyword.end(),
                    [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
                    << keyword;
                // When the keyword is already there, emplace changes nothing and returns the
                // earlier element, so the message can name the symbol that holds it.
                auto [place, inserted] = owner.emplace(keyword, entry.symbol);
                EXPECT_TRUE(inserted) << keyword << " is also a keyword of " << place->second;
            }
        }
    }
}

TEST(IconCatalogue, KeywordsTheExamplesRelyOn)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "doc.text", "document doc docs file files page pages text" },
        { "note.text", "note notes memo memos" },
        { "book.closed", "journal diary log logbook" },
        { "highlighter", "highlight highlights study" },
        { "tray.full", "inbox" },
        { "newspaper", "news newsletter article articles blog press" },
        { "briefcase", "work job jobs office business client clients career" },
        { "chart.pie", "budget budgets" },
        { "questionmark.circle", "faq question questions help support" },
        { "network", "network networking" },
        { "arrow.triangle.branch", "git github branch branches repo repos repository" },
        { "paintpalette", "art colour colours color colors palette" },
        { "person.3", "family friends people contacts" },
        { "fork.knife", "food recipe recipes cooking cook meal meals dinner lunch restaurant restaurants" },
        { "airplane", "travel trip trips flight flights holiday holidays vacation" },
        { "cross.case", "medicine first aid" },
        { "figure.run", "run running fitness exercise workout workouts" },
        { "studentdesk", "class classes lesson lessons homework" },
        { "number", "hashtag tags tag" },
        { "eyeglasses", "glasses" },
        { "tag", "label labels" },
        { "rectangle.stack", "project projects stack" },
        { "square", "square box" },
    };
    for (const auto& [symbol, keywords] : cases) {
        SCOPED_TRACE(symbol);
        const IconEntry* entry = IconCatalogue::entry(symbol);
        // The entry is dereferenced next, so a symbol that the catalogue does not hold ends the
        // whole test, not just this round.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(*entry, IconEntry(symbol, keywords));
    }
}

TEST(IconCatalogue, EntrySplitsKeywordsAtSpaces)
{
    EXPECT_EQ(IconEntry("cross.case", "medicine first aid").keywords, (std::vector<std::string> { "medicine", "first", "aid" }));
    // Leading, trailing and doubled spaces must not leave empty keywords behind.
    EXPECT_EQ(IconEntry("x", "  a  b ").keywords, (std::vector<std::string> { "a", "b" }));
    EXPECT_TRUE(IconEntry("x", "").keywords.empty());
}

TEST(IconCatalogue, SingularForms)
{
    // The word itself comes first, then the form with "ies" turned into "y", then the one without
    // "es", then the one without "s". "diaries" passes through all of them, while "boxes" has no
    // "ies" and gives "box" and "boxe". Words of three characters such as "bus" keep their ending,
    // and four-letter "lies" yields no "ly". Wrong forms like "not" are expected: the list holds
    // candidates for a lookup, not checked words.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases {
        { "diaries", { "diaries", "diary", "diari", "diarie" } },
        { "boxes", { "boxes", "box", "boxe" } },
        { "notes", { "notes", "not", "note" } },
        { "bus", { "bus" } },
        { "ies", { "ies" } },
        { "lies", { "lies", "li", "lie" } },
        { "tags", { "tags", "tag" } },
        { "yes", { "yes" } },
        { "work", { "work" } },
        // Characters, not bytes: "éés" is three characters.
        { "\xC3\xA9\xC3\xA9s", { "\xC3\xA9\xC3\xA9s" } },
    };
    for (const auto& [word, forms] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(IconCatalogue::singularForms(word), forms);
    }
}

// The earliest word with a keyword wins, so "Work Notes" gives the briefcase and not the note. Two
// neighbouring words are first tried as one, which is how "Home Work" reaches "homework" before
// "home". A hyphen parts words as a space does, and case is ignored.
TEST(IconCatalogue, Suggestions)
{
    // Just keywords count here, not symbol names or group titles: "Tags" finds the number sign
    // because "tags" is its keyword, and "Shapes" finds nothing although a group title contains
    // it. "Studies" gets to the highlighter through its singular "study".
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases {
        { "Work Notes", "briefcase" },
        { "Home Work", "studentdesk" },
        { "home-work", "studentdesk" },
        { "Family Photos", "person.3" },
        { "My Diaries", "book.closed" },
        { "Studies", "highlighter" },
        { "Boxes", "square" },
        { "Recipes", "fork.knife" },
        { "Glasses", "eyeglasses" },
        { "Classes", "studentdesk" },
        { "Q3 Budget", "chart.pie" },
        { "Q3 Budget-Plan", "chart.pie" },
        { "Holidays 2025", "airplane" },
        { "FAQ", "questionmark.circle" },
        { "GitHub Repos", "arrow.triangle.branch" },
        { "Label", "tag" },
        { "Tags", "number" },
        { "Bus", std::nullopt },
        { "Shapes", std::nullopt },
        { "Zzz", std::nullopt },
        { "", std::nullopt },
        { "!!!", std::nullopt },
    };
    for (const auto& [name, symbol] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IconCatalogue::suggestion(name), symbol);
    }
}

TEST(IconCatalogue, SuggestionPassesOverSymbolsTheSystemLacks)
{
    auto without = [](std::set<std::string> missing) {
        // The set is captured by value because the parameter is gone once the outer lambda
        // returns, while the predicate is called later.
        return [missing](const std::string& symbol) { return !missing.contains(symbol); };
    };
    // "work" leads to the briefcase; without it the next word decides.
    EXPECT_EQ(IconCatalogue::suggestion("Work Notes", without({ "briefcase" })), "note.text");
    // "homework" is passed over, then "home" finds the house.
    EXPECT_EQ(IconCatalogue::suggestion("Home Work", without({ "studentdesk" })), "house");
    // The single word leads to one symbol and that one is lacking, so there is no next word to
    // fall back on and the result is empty.
    EXPECT_EQ(IconCatalogue::suggestion("Label", without({ "tag" })), std::nullopt);
    EXPECT_EQ(IconCatalogue::suggestion("Recipes", [](const std::string&) { return true; }), "fork.knife");
}

TEST(IconCatalogue, SearchNarrowsByTextFromTheStart)
{
    // Expected result as group titles with their symbols, so a case checks both which groups
    // remain and which entries remain in them.
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    };
    // The text is trimmed and lowercased before matching. Groups without a match are left out, and
    // the others keep their title and catalogue order. "puzzlepiece" answers to "pie" because the
    // letters occur inside its symbol name, whereas "heart.text.square" has no "doc" in its name
    // and must be found another way.
    const std::vector<Case> cases {
        { "  Pie ", { { "Work", { "chart.pie" } }, { "Code and Tech", { "puzzlepiece" } },
                        { "Learning", { "puzzlepiece.extension" } }, { "Things and Shapes", { "puzzlepiece.fill" } } } },
        { "doc", { { "Writing", { "doc.text" } }, { "Work", { "doc.richtext" } },
                     { "Health and Sport", { "heart.text.square" } }, { "Money", { "doc.plaintext" } } } },
        { "zzz", {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        auto result = IconCatalogue::search(testCase.text);
        std::vector<std::pair<std::string, std::vector<std::string>>> shown;
        for (const auto& group : result)
            shown.emplace_back(group.title, symbolsOf({ group }));
        EXPECT_EQ(shown, testCase.groups);
    }
}

TEST(IconCatalogue, SearchByGroupTitleAndBlankTexts)
{
    // A text that is blank after trimming spaces and tabs filters nothing, so the full catalogue
    // comes back, not an empty result.
    EXPECT_EQ(IconCatalogue::search(""), IconCatalogue::groups());
    EXPECT_EQ(IconCatalogue::search("   "), IconCatalogue::groups());
    EXPECT_EQ(IconCatalogue::search("\t "), IconCatalogue::groups());

    // Shows three ways to match. The title "Work" keeps its whole group of 24 entries; "network"
    // contains the text in its symbol name; "figure.run" has the keyword "workout". The "homework"
    // of "studentdesk" is not found, because keywords match only from their start.
    auto work = IconCatalogue::search("work");
    ASSERT_EQ(work.size(), 3u);
    EXPECT_EQ(work[0].title, "Work");
    EXPECT_EQ(work[0].entries.size(), 24u);
    EXPECT_EQ(symbolsOf({ work[1] }), std::vector<std::string> { "network" });
    EXPECT_EQ(work[1].title, "Code and Tech");
    EXPECT_EQ(symbolsOf({ work[2] }), std::vector<std::string> { "figure.run" });

    auto travel = IconCatalogue::search("TRAV");
    ASSERT_EQ(travel.size(), 1u);
    EXPECT_EQ(travel[0].title, "Travel and Places");
    EXPECT_EQ(travel[0].entries.size(), 10u);

    // Line breaks are not trimmed, so they match nothing.
    EXPECT_TRUE(IconCatalogue::search("pie\n").empty());
}

TEST(IconCatalogue, DisplayRule)
{
    // A stored symbol wins if it has an image. An unknown one is treated as if nothing were
    // stored, so the name decides, and the default passed in is used when the name gives no
    // suggestion. An empty stored string behaves like none.
    EXPECT_EQ(IconCatalogue::displaySymbol("leaf", "Recipes", "rectangle.stack"), "leaf");
    EXPECT_EQ(IconCatalogue::displaySymbol("no.such.symbol", "Recipes", "rectangle.stack"), "fork.knife");
    EXPECT_EQ(IconCatalogue::displaySymbol(std::nullopt, "Bus", "rectangle.stack"), "rectangle.stack");
    EXPECT_EQ(IconCatalogue::displaySymbol(std::nullopt, "Shapes", "tag"), "tag");
    EXPECT_EQ(IconCatalogue::displaySymbol(std::string(), "Zzz", "tag"), "tag");
}

TEST(IconCatalogue, SymbolExistenceIsCachedAndEmptyNamesNeverExist)
{
    EXPECT_FALSE(IconCatalogue::symbolExists(""));
    // Asked twice, as is the missing name below, so a remembered answer has to agree with the
    // first one for hits and for misses alike.
    EXPECT_TRUE(IconCatalogue::symbolExists("doc.text"));
    EXPECT_TRUE(IconCatalogue::symbolExists("doc.text"));
    EXPECT_FALSE(IconCatalogue::symbolExists("doc.text.missing"));
    EXPECT_FALSE(IconCatalogue::symbolExists("doc.text.missing"));
}

TEST(IconSymbols, EverySymbolTheApplicationNamesHasAnImage)
{
    for (const auto& symbol : symbolsOf(IconCatalogue::groups())) {
        SCOPED_TRACE(symbol);
        EXPECT_TRUE(IconSymbols::image(symbol).has_value());
    }
    for (auto symbol : IconSymbols::applicationSymbols()) {
        SCOPED_TRACE(symbol);
        EXPECT_TRUE(IconSymbols::image(symbol).has_value());
    }
    auto mappings = IconSymbols::mappings();
    // Equal neighbours also count as sorted, so this checks the order of the mappings but would
    // not notice a symbol mapped twice.
    EXPECT_TRUE(std::is_sorted(mappings.begin(), mappings.end(),
        [](const auto& a, const auto& b) { return a.symbol < b.symbol; }));
    EXPECT_FALSE(IconSymbols::image("no.such.symbol").has_value());
    EXPECT_EQ(IconSymbols::iconName("doc.text"), "ostrel-doc.text-symbolic");
}

TEST(TintChoice, RawValuesTitlesAndLookups)
{
    const std::vector<std::pair<TintChoice, std::string>> titles {
        { TintChoice::red, "Red" }, { TintChoice::orange, "Orange" }, { TintChoice::yellow, "Yellow" },
        { TintChoice::green, "Green" }, { TintChoice::teal, "Teal" }, { TintChoice::blue, "Blue" },
        { TintChoice::purple, "Purple" }, { TintChoice::grey, "Grey" },
    };
    for (const auto& [tint, title] : titles) {
        SCOPED_TRACE(title);
        EXPECT_EQ(Tint::title(tint), title);
        // The round trip avoids spelling out the raw values, yet still fails if two tints share
        // one or if a tint is missing from the lookup.
        EXPECT_EQ(Tint::fromRawValue(Tint::rawValue(tint)), tint);
    }
    // The lookup is exact: another spelling, a capital or a leading space gives no tint, and
    // nothing is trimmed or lowercased on the way.
    EXPECT_EQ(Tint::fromRawValue("gray"), std::nullopt);
    EXPECT_EQ(Tint::fromRawValue("Grey"), std::nullopt);
    EXPECT_EQ(Tint::fromRawValue(" grey"), std::nullopt);
    EXPECT_EQ(Tint::of(std::nullopt), std::nullopt);
    EXPECT_EQ(Tint::of(std::string("grey")), TintChoice::grey);
}

TEST(IconTarget, NamesSymbolsAndDefaults)
{
    ProjectSummary recipes;
    recipes.id = Uuid::random();
    recipes.name = "Recipes";
    IconTarget project { recipes };
    EXPECT_EQ(project.id(), recipes.id);
    EXPECT_EQ(project.name(), "Recipes");
    EXPECT_EQ(project.storedIcon(), std::nullopt);
    EXPECT_EQ(project.defaultSymbol(), "rectangle.stack");
    // The automatic symbol comes from the name, here through the keyword "recipes", and the
    // default is used when the name has none.
    EXPECT_EQ(project.automaticSymbol(), "fork.knife");

    LabelSummary zzz { Uuid::random(), "Zzz", "red", std::string("leaf") };
    IconTarget label { zzz };
    EXPECT_EQ(label.storedIcon(), "leaf");
    EXPECT_EQ(label.defaultSymbol(), "tag");
    // The label has "leaf" stored, yet its automatic symbol is the default: this value ignores the
    // stored icon and shows what would appear without one.
    EXPECT_EQ(label.automaticSymbol(), "tag");

    const std::vector<std::pair<TreeNode::Kind, std::string>> kinds {
        { TreeNode::Kind::group, "folder" },
        { TreeNode::Kind::filePointer, "doc.text" },
        { TreeNode::Kind::watchedFolder, "folder.badge.gearshape" },
    };
    for (const auto& [kind, symbol] : kinds) {
        TreeNode node;
        node.id = Uuid::random();
        node.kind = kind;
        node.title = "Recipes";
        IconTarget target { node };
        EXPECT_EQ(target.defaultSymbol(), symbol);
        // A node never takes a suggestion from its name.
        EXPECT_EQ(target.automaticSymbol(), symbol);
        EXPECT_EQ(target.name(), "Recipes");
    }
}

TEST(IconSymbols, SymbolsNamedInTheCodeHaveImages)
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    if (!source)
        GTEST_SKIP() << "OSTREL_SOURCE_DIR is not set";
    // Symbol names written as literals where the code draws or marks with them.
    const std::vector<std::string> calls { "symbolImage(\"", "iconName(\"", "iconName(std::string(\"" };
    int found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(source) / "OstrelMD")) {
        // Test sources are left out because they name symbols that are meant to have no image.
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp" || entry.path().string().find("/tests/") != std::string::npos)
            continue;
        std::ifstream stream(entry.path());
        std::string text((std::istreambuf_iterator<char>(stream)), {});
        for (const auto& call : calls) {
            // The search resumes one character after the last hit, so several calls in the same
            // file, even on one line, are all found.
            for (auto at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                auto start = at + call.size();
                auto close = text.find('"', start);
                // Without a closing quote there is no name to cut out, and later hits of this
                // opener would have none either, so the scan moves on to the next opener.
                if (close == std::string::npos)
                    break;
                std::string symbol = text.substr(start, close - start);
                SCOPED_TRACE(entry.path().string() + ": " + symbol);
                EXPECT_TRUE(IconSymbols::image(symbol).has_value());
                ++found;
            }
        }
    }
    // If the functions were renamed, the loops would find no calls and the test would pass without
    // checking a symbol. The lower bound makes that case fail.
    EXPECT_GT(found, 5);
}
