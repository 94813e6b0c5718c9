#include <GitHubKit/RepoReference.h>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

struct Expected {
    std::string owner;
    std::string repo;
    std::optional<std::string> ref = {};
    std::optional<std::string> path = {};
};

}

TEST(RepoReference, AcceptedForms)
{
    struct Case {
        std::string text;
        Expected expected;
    };
    const Case cases[] = {
        { "owner/repo", { "owner", "repo" } },
        { "  owner/repo \n", { "owner", "repo" } },
        { "owner/repo.git", { "owner", "repo" } },
        { "Owner/Repo", { "Owner", "Repo" } },
        { "github.com/owner/repo", { "owner", "repo" } },
        { "www.github.com/owner/repo", { "owner", "repo" } },
        { "https://github.com/owner/repo", { "owner", "repo" } },
        { "http://github.com/owner/repo/", { "owner", "repo" } },
        { "https://GitHub.COM/owner/repo", { "owner", "repo" } },
        { "https://github.com/owner/repo?tab=readme#top", { "owner", "repo" } },
        { "https://github.com/owner/repo/tree/main/docs/My%20Notes.md", { "owner", "repo", "main", "docs/My Notes.md" } },
        { "https://github.com/owner/repo/blob/main", { "owner", "repo", "main" } },
        { "https://github.com/owner/repo/issues/1", { "owner", "repo" } },
        { "https://github.com/owner/repo/tree/feature/x/a.md", { "owner", "repo", "feature", "x/a.md" } },
        { "git@github.com:owner/repo.git", { "owner", "repo" } },
        { "a-b-c/x_y.z", { "a-b-c", "x_y.z" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RepoReference parsed;
        ASSERT_NO_THROW(parsed = RepoReference::parse(c.text));
        EXPECT_EQ(parsed.owner, c.expected.owner);
        EXPECT_EQ(parsed.repo, c.expected.repo);
        EXPECT_EQ(parsed.ref, c.expected.ref);
        EXPECT_EQ(parsed.path, c.expected.path);
    }
    std::string longOwner = "a-" + std::string(37, 'b');
    ASSERT_EQ(longOwner.size(), 39u);
    EXPECT_EQ(RepoReference::parse(longOwner + "/r").owner, longOwner);
    EXPECT_EQ(RepoReference::parse("o/" + std::string(100, 'r')).repo.size(), 100u);
}

TEST(RepoReference, PastedWhiteSpaceAroundIsTrimmed)
{
    struct Case {
        std::string text;
        std::optional<Expected> expected; // empty: refused
    };
    const Case cases[] = {
        { "\u00A0owner/repo\u00A0", Expected { "owner", "repo" } },
        { "owner/repo\u2028", Expected { "owner", "repo" } },
        { "\u2029owner/repo\u0085", Expected { "owner", "repo" } },
        { "\u3000https://github.com/owner/repo/blob/main/a.md\u3000", Expected { "owner", "repo", "main", "a.md" } },
        { "\u2003\u202F\t owner/repo \r\n\u205F", Expected { "owner", "repo" } },
        { "\u1680git@github.com:owner/repo.git\u2009", Expected { "owner", "repo" } },
        // Only white space is trimmed: invisible characters that are not stay and refuse.
        { "owner/repo\u200B", std::nullopt },
        { "\uFEFFowner/repo", std::nullopt },
        { "owner/\u00A0repo", std::nullopt },
        { "\u00A0\u3000", std::nullopt },
        // A broken sequence at either end is no white space.
        { "owner/repo\xC2", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.expected) {
            EXPECT_THROW(RepoReference::parse(c.text), RepoReference::ParseError);
            continue;
        }
        RepoReference parsed;
        ASSERT_NO_THROW(parsed = RepoReference::parse(c.text));
        EXPECT_EQ(parsed, (RepoReference { c.expected->owner, c.expected->repo, c.expected->ref, c.expected->path }));
    }
}

TEST(RepoReference, RefusedForms)
{
    const std::string refused[] = {
        "owner/repo/", "/owner/repo", "owner//repo", "owner", "owner/repo/tree/main", "",
        "https://gitlab.com/owner/repo", "https://github.com/owner", "https://github.com/",
        "https://evilgithub.com/owner/repo", "https://github.com.evil.example/owner/repo",
        "-abc/repo", "abc-/repo", "a--b/repo", std::string(40, 'a') + "/repo",
        "owner/.", "owner/..", "owner/.git", "owner/" + std::string(101, 'r'), "owner/my repo",
        "https://github.com/owner/my%20repo", "GitHub.com/owner/repo", "https://github.com/ow%zzner/repo",
        "ftp:/github.com/owner/repo", "owner/rep\xC3\xA9",
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(RepoReference::parse(text), RepoReference::ParseError);
    }
}

TEST(RepoReference, MessageNamesTheWebHost)
{
    try {
        RepoReference::parse("nonsense", "git.example.org");
        FAIL();
    } catch (const RepoReference::ParseError& error) {
        EXPECT_EQ(error.code(), RepoReference::ParseError::Code::notARepository);
        EXPECT_TRUE(error.errorDescription().starts_with("Enter owner/repo or a git.example.org link, such as "));
        EXPECT_TRUE(error.errorDescription().ends_with("."));
    }
    EXPECT_EQ(RepoReference::parse("https://git.example.org/a/b", "git.example.org").repo, "b");
}
