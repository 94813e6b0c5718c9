/*
 * Checks how a text is split into a leading block of keys and values and the body after it, and
 * how the block's lines become entries. Both tests feed a table of texts through
 * FrontMatter::split: the first looks at where the block ends, the second at what it holds. A text
 * whose block is not properly opened and closed comes back whole as the body.
 */
#include <RenderKit/FrontMatter.h>

#include <gtest/gtest.h>

using namespace ostrel;
using Value = FrontMatter::Value;

TEST(FrontMatter, SplitsBlockAndBody)
{
    struct Case {
        const char* name;
        std::string text;
        // The number after the entries counts the block's lines with its opener and closer, so one
        // entry gives 3 and an empty block 2. Both marks must start in the first column.
        std::optional<FrontMatter> expected;
        std::string body;
    } cases[] = {
        { "plain", "---\ntitle: A\n---\nBody", FrontMatter { { { "title", Value::text("A") } }, 3 }, "Body" },
        { "crlf", "---\r\ntitle: A\r\n---\r\nBody\r\n", FrontMatter { { { "title", Value::text("A") } }, 3 },
            "Body\r\n" },
        { "trailing blanks on opener", "--- \t\ntitle: A\n---\nBody", FrontMatter { { { "title", Value::text("A") } }, 3 },
            "Body" },
        { "byte order mark", "\xEF\xBB\xBF---\na: b\n---\n", FrontMatter { { { "a", Value::text("b") } }, 3 }, "" },
        { "empty block", "---\n---\nText", FrontMatter { {}, 2 }, "Text" },
        { "dots close", "---\n...\n", FrontMatter { {}, 2 }, "" },
        { "body keeps its lines", "---\n---\na\n\nb\n", FrontMatter { {}, 2 }, "a\n\nb\n" },
        { "word after opener", "--- x\na: b\n---\n", std::nullopt, "--- x\na: b\n---\n" },
        { "indented opener", "  ---\na: b\n---\n", std::nullopt, "  ---\na: b\n---\n" },
        { "no closer", "---\na: b\n", std::nullopt, "---\na: b\n" },
        { "indented closer", "---\na: b\n ---\n", std::nullopt, "---\na: b\n ---\n" },
        { "single line", "---", std::nullopt, "---" },
        { "empty", "", std::nullopt, "" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto split = FrontMatter::split(entry.text);
        EXPECT_EQ(split.frontMatter, entry.expected);
        EXPECT_EQ(split.body, entry.body);
        // The body is an unchanged tail of the text, so the sizes give its offset: for "plain", 21
        // - 4 = 17. Without front matter the body is the whole text and the offset is 0.
        EXPECT_EQ(FrontMatter::bodyStart(entry.text), entry.text.size() - entry.body.size());
    }
}

TEST(FrontMatter, ReadsEntries)
{
    struct Case {
        const char* name;
        std::string block;
        // Entries keep their order, duplicate keys included. A block list needs items on all its
        // lines, blanks and comments aside: one plain line among them turns the value into text
        // with the dashes kept. Lines that yield no entry are skipped without failing the block.
        std::vector<FrontMatter::Entry> entries;
    } cases[] = {
        { "flow list", "tags: [a, \"b, c\", 'd',]", { { "tags", Value::list({ "a", "b, c", "d" }) } } },
        { "empty flow list", "tags: []", { { "tags", Value::list({}) } } },
        { "block list", "tags:\n  - a\n- b", { { "tags", Value::list({ "a", "b" }) } } },
        { "multi-line text", "text:\n  one\n\ttwo", { { "text", Value::text("one\ntwo") } } },
        { "mixed becomes text", "text:\n  one\n  - two", { { "text", Value::text("one\n- two") } } },
        { "empty item", "tags:\n  -\n  - x", { { "tags", Value::list({ "", "x" }) } } },
        { "empty then next", "a:\nnext: 1", { { "a", Value::text("") }, { "next", Value::text("1") } } },
        { "comments and blanks inside a list", "a:\n  - x\n\n  # note\n  - y",
            { { "a", Value::list({ "x", "y" }) } } },
        { "colon not followed by space", "note: a:b\ntime: 10:30\nurl: https://x.y",
            { { "note", Value::text("a:b") }, { "time", Value::text("10:30") }, { "url", Value::text("https://x.y") } } },
        { "quoted key", "\"a: b\": c", { { "a: b", Value::text("c") } } },
        { "apostrophe in key", "it's: x", {} },
        { "quoted value", "a: \"quoted\"\nb: 'single'\nc: \"", { { "a", Value::text("quoted") },
            { "b", Value::text("single") }, { "c", Value::text("\"") } } },
        { "indented after value is skipped", "a: 1\n  b: 2", { { "a", Value::text("1") } } },
        { "duplicates", "a: 1\na: 2", { { "a", Value::text("1") }, { "a", Value::text("2") } } },
        { "comment and no separator", "# c\nplain line\nk: v", { { "k", Value::text("v") } } },
        { "bracket text that is no list", "a: [x", { { "a", Value::text("[x") } } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto split = FrontMatter::split("---\n" + entry.block + "\n---\nbody");
        // Stops here if the block was rejected, as the next check looks inside the optional.
        ASSERT_TRUE(split.frontMatter.has_value());
        EXPECT_EQ(split.frontMatter->entries, entry.entries);
        EXPECT_EQ(split.body, "body");
    }
}
