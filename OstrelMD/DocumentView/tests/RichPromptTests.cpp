/*
 * Checks how Markdown commands translate into named page commands with JSON arguments, and how the
 * model behind the link and image prompt behaves. The model tests share a fixture whose callback
 * appends each insertion to a list, so a test can also see that nothing was inserted. They set the
 * model's prompt, fill in address and text, then confirm or cancel. The prompt has to be set
 * before the fields, because a new request empties them.
 */
#include <DocumentView/RichEditorCommand.h>
#include <DocumentView/RichPrompt.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace ostrel;

namespace {

using CommandKind = MarkdownCommand::Kind;

// One call of the model's insert callback. The defaulted comparison covers all three fields, so a
// wrong kind, address or text fails the same check.
struct Inserted {
    RichPrompt::Kind kind;
    std::string address;
    std::string text;

    friend bool operator==(const Inserted&, const Inserted&) = default;
};

struct PromptFixture : ::testing::Test {
    // Declared before the model, whose callback writes here: members are destroyed in reverse
    // order, so the list outlives the model.
    std::vector<Inserted> inserted;
    RichPromptModel model { [this](RichPrompt::Kind kind, const std::string& address, const std::string& text) {
        inserted.push_back({ kind, address, text });
    } };
};

}

TEST(RichEditorCommand, EveryCommandButLinkAndImageHasAPageCommand)
{
    // A row without a name expects no translation at all, and its arguments are then not compared.
    struct Case {
        MarkdownCommand command;
        std::optional<std::string> name;
        nlohmann::json arguments;
    };
    // An empty object, not a JSON null: nlohmann::json holds the two unequal, so a command without
    // arguments must still carry {}.
    const auto none = nlohmann::json::object();
    const Case cases[] = {
        { MarkdownCommand::heading(2), "heading", { { "level", 2 } } },
        { MarkdownCommand::heading(6), "heading", { { "level", 6 } } },
        { CommandKind::bold, "bold", none },
        { CommandKind::italic, "italic", none },
        { CommandKind::strikethrough, "strikethrough", none },
        { CommandKind::code, "code", none },
        { CommandKind::link, std::nullopt, none },
        { CommandKind::image, std::nullopt, none },
        { CommandKind::paragraph, "paragraph", none },
        { CommandKind::bulletedList, "bulletedList", none },
        { CommandKind::numberedList, "numberedList", none },
        { CommandKind::taskItem, "taskItem", none },
        { CommandKind::quote, "quote", none },
        { CommandKind::codeBlock, "codeBlock", none },
        { CommandKind::insertTable, "table", none },
        { CommandKind::horizontalRule, "divider", none },
        { CommandKind::indent, "indent", none },
        { CommandKind::outdent, "outdent", none },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.command.kind));
        auto translated = richEditorCommand(testCase.command);
        // A mismatch ends the test here, so past the continue below both optionals hold a value
        // and can be dereferenced.
        ASSERT_EQ(translated.has_value(), testCase.name.has_value());
        if (!translated)
            continue;
        EXPECT_EQ(translated->name, *testCase.name);
        EXPECT_EQ(translated->arguments, testCase.arguments);
    }
}

TEST_F(PromptFixture, TheTextsFollowTheKindOfRequest)
{
    struct Case {
        std::optional<RichPrompt::Kind> kind;
        const char* title;
        const char* address;
        const char* text;
        const char* message;
    };
    // With no prompt set the model gives the link texts, so the first two rows differ only in
    // whether it is presented.
    const Case cases[] = {
        { std::nullopt, "Insert Link", "Address", "Text to show", "Leave the text empty to use the selection or the address." },
        { RichPrompt::Kind::link, "Insert Link", "Address", "Text to show", "Leave the text empty to use the selection or the address." },
        { RichPrompt::Kind::image, "Insert Image", "Address or file path", "Description",
            "A path such as images/photo.png is read beside this document." },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        // The explicit std::optional gives both arms of the conditional a common type, which a
        // bare RichPrompt and std::nullopt lack.
        model.prompt().set(testCase.kind ? std::optional(RichPrompt { Uuid::random(), *testCase.kind }) : std::nullopt);
        EXPECT_EQ(model.isPresented(), testCase.kind.has_value());
        EXPECT_EQ(model.title(), testCase.title);
        EXPECT_EQ(model.addressPlaceholder(), testCase.address);
        EXPECT_EQ(model.textPlaceholder(), testCase.text);
        EXPECT_EQ(model.message(), testCase.message);
    }
}

TEST_F(PromptFixture, InsertTrimsTheAddressKeepsTheTextAndCloses)
{
    struct Case {
        RichPrompt::Kind kind;
        const char* address;
        const char* text;
        std::vector<Inserted> expected;
    };
    // Only the address loses its outer whitespace, line breaks included: "  images/photo.png \n"
    // arrives as "images/photo.png", while "  the site " keeps its spaces. An address of
    // whitespace alone counts as empty, and the text given with it is dropped.
    const Case cases[] = {
        { RichPrompt::Kind::image, "  images/photo.png \n", "", { { RichPrompt::Kind::image, "images/photo.png", "" } } },
        { RichPrompt::Kind::link, "https://example.org", "  the site ", { { RichPrompt::Kind::link, "https://example.org", "  the site " } } },
        // Nothing to insert: the alert closes and nothing is called.
        { RichPrompt::Kind::link, " \n\t \r\n", "text", {} },
        { RichPrompt::Kind::image, "", "", {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.address);
        // The rows share the fixture's list, so the insertion of the row before must go first.
        inserted.clear();
        model.prompt().set(RichPrompt { Uuid::random(), testCase.kind });
        model.address().set(testCase.address);
        model.text().set(testCase.text);
        model.confirm();
        EXPECT_EQ(inserted, testCase.expected);
        // These hold for every row: the prompt closes and both fields empty even when nothing was
        // inserted.
        EXPECT_FALSE(model.isPresented());
        EXPECT_EQ(model.address().get(), "");
        EXPECT_EQ(model.text().get(), "");
    }
}

TEST_F(PromptFixture, ANewRequestClearsTheFieldsAndCancelInsertsNothing)
{
    model.prompt().set(RichPrompt { Uuid::random(), RichPrompt::Kind::link });
    model.address().set("https://a.example");
    model.text().set("A");
    // A second link request while the first is still up: only its id is new, yet what was typed
    // for the first must be gone.
    model.prompt().set(RichPrompt { Uuid::random(), RichPrompt::Kind::link });
    EXPECT_EQ(model.address().get(), "");
    EXPECT_EQ(model.text().get(), "");

    model.address().set("https://b.example");
    model.cancel();
    EXPECT_FALSE(model.isPresented());
    EXPECT_TRUE(inserted.empty());

    // Confirming with no request up does nothing.
    model.address().set("https://c.example");
    // The address is filled in, so it is the missing request, not an empty address, that keeps
    // this from inserting.
    model.confirm();
    EXPECT_TRUE(inserted.empty());
}
