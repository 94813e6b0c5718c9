/*
 * Checks the rules the model applies before anything is submitted: which addresses and codes pass,
 * how the body is put together, how long a request may be, what is saved as a draft and when
 * observers are told. The table tests reuse one harness and overwrite the field for each case. The
 * last test covers the support information text on its own.
 */
#include "SupportTestSupport.h"

#include <Support/SupportInfo.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

TEST(ContactSupportModel, ChecksTheReplyAddress)
{
    struct Case {
        const char* email;
        bool valid;
    } cases[] = {
        { "ann@example.com", true },
        { "  ann@example.com \n", true },
        { "ann@example", false },
        { "ann smith@example.com", false },
        { "ann@example.com@other.org", false },
        { "@example.com", false },
        { "ann@@example.com", true },
        { "ann@example.com@", true },
        { "", false },
        { "ann.example.com", false },
    };
    ModelHarness harness;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        harness.model->setEmail(c.email);
        EXPECT_EQ(harness.model->emailLooksValid(), c.valid);
    }
}

TEST(ContactSupportModel, ChecksTheCodeByItsNumbers)
{
    // Accepted codes hold exactly six numbers, and other characters are ignored: "123 456" and
    // "123a456" both count 6, "1234567" counts 7.
    struct Case {
        const char* code;
        bool valid;
    } cases[] = {
        { "123456", true },
        { "123 456", true },
        { "12345", false },
        { "1234567", false },
        { "123a456", true },
        { "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6", true }, // Arabic-Indic digits
        { "12345\xE2\x85\xA0", true }, // Roman numeral one is a number too
        { "", false },
    };
    ModelHarness harness;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        harness.model->setCode(c.code);
        EXPECT_EQ(harness.model->codeLooksValid(), c.valid);
    }
}

TEST(ContactSupportModel, ComposesTheBody)
{
    ModelHarness harness({}, "INFO");
    harness.model->setMessage("\n  It fails.  \n\n");
    harness.model->setTopic(SupportTopic::question);
    // The trimmed message, the rule, the topic and the information are joined by blank lines;
    // turning the information off also drops the blank line before it.
    EXPECT_EQ(harness.model->composedBody(), "It fails.\n\n---\n\nTopic: Question\n\nINFO");
    harness.model->setIncludesInfo(false);
    EXPECT_EQ(harness.model->composedBody(), "It fails.\n\n---\n\nTopic: Question");
    // The information is asked for afresh each time.
    harness.model->setIncludesInfo(true);
    harness.infoText = "NEWER";
    EXPECT_TRUE(harness.model->composedBody().ends_with("\n\nNEWER"));
}

TEST(ContactSupportModel, LimitsCountUserPerceivedCharacters)
{
    ModelHarness harness({}, "");
    harness.model->setIncludesInfo(false);
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"; // one character, eight bytes
    auto repeat = [](const std::string& piece, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    // The limit of 8000 applies to the whole body, not the message. This fixed part is 21
    // characters, so 7979 characters of message still fit and 7980 don't.
    const std::size_t overhead = std::string("\n\n---\n\nTopic: Problem").size();

    // The subject's limit is 200 characters after trimming, so 200 letters with white space around
    // them pass, and 200 flags pass although they take 1600 bytes.
    struct Case {
        std::string subject;
        std::string message;
        bool sendable;
    } cases[] = {
        { repeat(flag, 200), "m", true },
        { repeat(flag, 201), "m", false },
        { "  " + repeat("s", 200) + "\n", "m", true },
        { "s", repeat("e\xCC\x81", 8000 - overhead), true },
        { "s", repeat("e\xCC\x81", 8001 - overhead), false },
        { " \n\t", "m", false },
        { "s", " \n ", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject.size());
        harness.writeRequest(c.subject, c.message);
        EXPECT_EQ(harness.model->canSend(), c.sendable);
    }

    // Turning the information off brings a long request under the limit.
    harness.infoText = repeat("i", 100);
    harness.model->setIncludesInfo(true);
    // The message has 7929 characters. With the fixed part, a blank line and 100 characters of
    // information the body comes to 8052; without the information it is 7950.
    harness.writeRequest("s", repeat("m", 8000 - overhead - 50));
    EXPECT_FALSE(harness.model->canSend());
    harness.model->setIncludesInfo(false);
    EXPECT_TRUE(harness.model->canSend());
}

TEST(ContactSupportModel, KeepsDraftsInTheSettings)
{
    ModelHarness harness;
    // A topic other than the default, so that reading it back proves it was stored.
    harness.model->setTopic(SupportTopic::question);
    harness.writeRequest("Subject", "Message");
    harness.model->setEmail(" ann@example.com");
    harness.model->setCode("123456");
    EXPECT_EQ(harness.settings.stringValue("support.topic", ""), "question");
    EXPECT_EQ(harness.settings.stringValue("support.subject", ""), "Subject");
    EXPECT_EQ(harness.settings.stringValue("support.message", ""), "Message");
    EXPECT_EQ(harness.settings.stringValue("support.email", ""), " ann@example.com");

    harness.makeModel();
    EXPECT_EQ(harness.model->topic(), SupportTopic::question);
    EXPECT_EQ(harness.model->subject(), "Subject");
    EXPECT_EQ(harness.model->message(), "Message");
    EXPECT_EQ(harness.model->email(), " ann@example.com");
    EXPECT_EQ(harness.model->code(), "") << "the code is no draft";
    EXPECT_TRUE(harness.model->includesInfo());

    // Only exact raw values are recognised, so "Question", the empty text and the unknown "bug"
    // all fall back to problem.
    for (const char* stored : { "problem", "Question", "", "bug" }) {
        SCOPED_TRACE(stored);
        harness.settings.setString("support.topic", stored);
        harness.makeModel();
        EXPECT_EQ(harness.model->topic(), SupportTopic::problem);
    }
}

TEST(ContactSupportModel, NotifiesObserversOfChangesOnly)
{
    ModelHarness harness;
    int changes = 0;
    auto subscription = harness.model->observe([&] { ++changes; });
    harness.model->setSubject("a");
    harness.model->setSubject("a");
    harness.model->setIncludesInfo(false);
    // The model is already editing, so this changes nothing. The two notifications come from the
    // first subject and the switch, not from the repeated subject.
    harness.model->changeEmail();
    EXPECT_EQ(changes, 2);
}

TEST(SupportInfo, ComposesThreeLines)
{
    SupportInfoSources sources {
        [] { return std::string("Version 1.2 (Version 34)"); },
        [] { return std::string("Debian GNU/Linux 12 on x86_64"); },
        [] { return std::string("Up to date"); },
    };
    EXPECT_EQ(supportInfoText(sources), "Ostrel MD 1.2 (34)\nDebian GNU/Linux 12 on x86_64\nUpdates: Up to date");
    // Without sources the fixed words and both line breaks remain, so the text still has three
    // lines.
    EXPECT_EQ(supportInfoText({}), "Ostrel MD \n\nUpdates: ");
}
