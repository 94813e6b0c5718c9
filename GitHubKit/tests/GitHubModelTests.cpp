/*
 * Checks the values built around repository files: link resolution, file identity, blob
 * identifiers, Markdown detection, and the decoding and storing of JSON. Tables of cases pair an
 * input with its expected result, where an empty optional means the input is refused. The payload
 * tests cover two directions: GitHub's replies are only decoded, while the stored forms are
 * encoded and read back to show that nothing is lost. The tests share only a small helper that
 * builds a file at a given path.
 */
#include <GitHubKit/Fetched.h>
#include <GitHubKit/MarkdownPaths.h>
#include <GitHubKit/RepoFile.h>

#include "PayloadsPrivate.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Fixes the owner, repository and ref so that cases differ only by path. The last two fields, sha
// and size, start empty.
RepoFile fileAt(std::string path)
{
    return RepoFile { "octo", "notes", "main", std::move(path), std::nullopt, std::nullopt };
}

}

TEST(RepoFile, ResolvesRelativeLinks)
{
    struct Case {
        const char* from;
        const char* link;
        std::optional<std::string> path;
    };
    // A link is resolved against the folder of the file holding it, or against the repository root
    // if it starts with a slash. From docs/guide.md, "../README.md" steps out of docs to the root,
    // while "../../README.md" would climb above the root and is refused. Query and fragment are
    // cut off, so "?raw=1" leaves no path. Escapes must be well formed and decode to valid UTF-8,
    // which can never contain the byte FF.
    const Case cases[] = {
        { "docs/guide.md", "images/a.png", "docs/images/a.png" },
        { "README.md", "images/a.png", "images/a.png" },
        { "docs/guide.md", "../README.md", "README.md" },
        { "docs/guide.md", "../../README.md", std::nullopt },
        { "docs/deep/page.md", "/assets/logo.svg", "assets/logo.svg" },
        { "docs/guide.md", "./a%20b.md#intro", "docs/a b.md" },
        { "README.md", "?raw=1", std::nullopt },
        { "README.md", "#top", std::nullopt },
        { "README.md", "", std::nullopt },
        { "README.md", "a/./b//c.md", "a/b/c.md" },
        { "README.md", "dir/..", std::nullopt },
        { "README.md", ".", std::nullopt },
        { "README.md", "a%zzb.md", std::nullopt },
        { "README.md", "a%2", std::nullopt },
        // Encoded "?" and "#" belong to the name; an encoded "/" separates.
        { "README.md", "what%3F.md", "what?.md" },
        { "README.md", "c%23.md", "c#.md" },
        { "README.md", "a%2Fb.md", "a/b.md" },
        { "README.md", "bad%FF.md", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.link);
        auto resolved = fileAt(c.from).resolving(c.link);
        // Agreement on presence is settled first, so that past the next check both optionals hold
        // a value and can be dereferenced. A mismatch ends the whole test, not just this case.
        ASSERT_EQ(resolved.has_value(), c.path.has_value());
        if (!resolved)
            continue;
        EXPECT_EQ(resolved->path, *c.path);
        EXPECT_EQ(resolved->owner, "octo");
        EXPECT_EQ(resolved->repo, "notes");
        EXPECT_EQ(resolved->ref, "main");
        EXPECT_FALSE(resolved->sha);
        EXPECT_FALSE(resolved->size);
    }
}

TEST(RepoFile, IdentityAndName)
{
    RepoFile plain = fileAt("docs/guide.md");
    RepoFile withSha = plain;
    withSha.sha = "0123456789012345678901234567890123456789";
    // The sha counts for equality but not for id(), so two versions of a file at the same ref and
    // path share one id. Code keyed by id() cannot tell them apart.
    EXPECT_NE(plain, withSha);
    EXPECT_EQ(plain.id(), withSha.id());
    EXPECT_EQ(plain.id(), "octo/notes@main:docs/guide.md");
    EXPECT_EQ(plain.name(), "guide.md");
    // A trailing slash is ignored when the last component is picked, so a folder path still has a
    // name.
    EXPECT_EQ(fileAt("docs/").name(), "docs");
    EXPECT_EQ(fileAt("").name(), "");
}

TEST(Fetched, BlobIdentifierFromETag)
{
    // Exactly 40 hexadecimal digits, in mixed case to show that the letters come back unchanged.
    // The cases below cut it to 39, extend it to 41 or swap the last digit for "g", and each is
    // refused.
    const std::string digits = "0123456789abcdefABCDEF0123456789abcdef01";
    struct Case {
        std::optional<std::string> etag;
        std::optional<std::string> sha;
    };
    const Case cases[] = {
        { "W/\"" + digits + "\"", digits },
        { "\"" + digits + "\"", digits },
        { digits, digits },
        { "\"" + digits.substr(0, 39) + "g\"", std::nullopt },
        { "\"" + digits.substr(0, 39) + "\"", std::nullopt },
        { "\"" + digits + "0\"", std::nullopt },
        { "w/\"" + digits + "\"", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.etag.value_or("(none)"));
        // Only the ETag varies between cases, so blobSHA() must get its answer from there. The
        // weak prefix is accepted as "W/" but not as "w/".
        Fetched<std::string> fetched { "", false, c.etag };
        EXPECT_EQ(fetched.blobSHA(), c.sha);
    }
}

TEST(Fetched, GitBlobIdentifierMatchesGit)
{
    // Values from `git hash-object`.
    EXPECT_EQ(gitBlobSHA(""), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
    // Git hashes a header with the word blob, the byte count and a zero byte before the content,
    // so a plain SHA-1 of the text would not match. Here the count is 6, newline included.
    EXPECT_EQ(gitBlobSHA("hello\n"), "ce013625030ba8dba906f756967f9e9ca394464a");
    // The explicit length of 3 keeps the zero byte; built from the literal alone, the string would
    // stop after "a".
    EXPECT_EQ(gitBlobSHA(std::string("a\0b", 3)), "20b5be91886d0b6f26dc98a225c0dac05fe2c86e");
}

TEST(MarkdownPaths, Extensions)
{
    struct Case {
        const char* path;
        bool markdown;
    };
    // Case is ignored and only the last path component counts, so "docs.md/readme" is not
    // Markdown. A trailing slash does not hide the extension of "a.md/".
    const Case cases[] = {
        { "Notes.MD", true }, { "a/b.markdown", true }, { "x.mdx", true }, { "y.mkdn", true },
        { "z.mdown", true }, { "w.mkd", true }, { "readme", false }, { "a.txt", false }, { "a.mdwn", false },
        { "docs.md/readme", false }, { "a.md/", true }, { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MarkdownPaths::isMarkdown(c.path), c.markdown);
    }
}

TEST(Payloads, RepositoryObjects)
{
    // Keys the decoder has no use for, such as "id" and "fork", must not make it fail.
    const char* full = R"({"name":"Hello-World","owner":{"login":"octocat","id":1},"private":false,
        "default_branch":"main","description":"My first","pushed_at":"2011-01-26T19:06:43Z","fork":false})";
    auto repo = github::decodeRepoPayload(full);
    ASSERT_TRUE(repo);
    EXPECT_EQ(repo->owner, "octocat");
    EXPECT_EQ(repo->name, "Hello-World");
    EXPECT_EQ(repo->fullName(), "octocat/Hello-World");
    EXPECT_EQ(repo->id(), "octocat/Hello-World");
    EXPECT_FALSE(repo->isPrivate);
    EXPECT_EQ(repo->defaultBranch, "main");
    EXPECT_EQ(repo->description, "My first");
    ASSERT_TRUE(repo->pushedAt);
    // The 26th of January 2011 began 15000 days after the epoch, at 1296000000, and 19:06:43 adds
    // 68803 seconds. The cast is needed because the clock's own tick may be finer than a second.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(repo->pushedAt->time_since_epoch()).count(), 1296068803);

    struct Case {
        const char* json;
        bool decodes;
    };
    // Description and push date may be null or absent, but a value of the wrong type or an
    // unusable date fails the whole object. The other fields are required. Dates may carry an
    // offset from UTC, while the year 9999 is refused. Broken or empty JSON must give an empty
    // result, not an exception.
    const Case cases[] = {
        { R"({"name":"a","owner":{"login":"o"},"private":true,"default_branch":"main","description":null,"pushed_at":null})", true },
        { R"({"name":"a","owner":{"login":"o"},"private":true,"default_branch":"main"})", true },
        { R"({"name":"a","owner":{"login":"o"},"default_branch":"main"})", false },
        { R"({"name":"a","owner":{"login":"o"},"private":"yes","default_branch":"main"})", false },
        { R"({"name":"a","owner":{},"private":true,"default_branch":"main"})", false },
        { R"({"name":"a","owner":{"login":"o"},"private":true,"default_branch":"main","pushed_at":"yesterday"})", false },
        { R"({"name":"a","owner":{"login":"o"},"private":true,"default_branch":"main","pushed_at":"2011-01-26T19:06:43+02:00"})", true },
        { R"({"name":"a","owner":{"login":"o"},"private":true,"default_branch":"main","pushed_at":"9999-01-26T19:06:43Z"})", false },
        { R"({"name":"a","owner":{"login":"o"},"private":true,"default_branch":"main","description":5})", false },
        { "[1,2", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(github::decodeRepoPayload(c.json).has_value(), c.decodes);
    }
    // Relies on the first table row being the one with null values, so new rows belong after it.
    auto noDescription = github::decodeRepoPayload(cases[0].json);
    ASSERT_TRUE(noDescription);
    EXPECT_FALSE(noDescription->description);
    EXPECT_FALSE(noDescription->pushedAt);
}

TEST(Payloads, TreesAndContents)
{
    auto tree = github::decodeTree(R"({"sha":"x","tree":[{"path":"a.md","type":"blob","sha":"1","size":3},
        {"path":"d","type":"tree","sha":"2"}],"truncated":false})");
    ASSERT_TRUE(tree);
    // Stops the test before the indexing below if the count is wrong.
    ASSERT_EQ(tree->tree.size(), 2u);
    EXPECT_EQ(tree->tree[0].size, 3);
    // Folders carry no size, so the field stays empty instead of becoming zero.
    EXPECT_FALSE(tree->tree[1].size);
    // The "truncated" flag is required even for an empty tree, and in the next check an entry
    // without a sha fails the whole tree.
    EXPECT_FALSE(github::decodeTree(R"({"tree":[]})"));
    EXPECT_FALSE(github::decodeTree(R"({"tree":[{"path":"a","type":"blob"}],"truncated":false})"));

    auto entry = github::decodeContentEntry(R"({"name":"a.md","path":"d/a.md","sha":"abc","size":12,"type":"file"})");
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, (github::ContentEntry { "a.md", "d/a.md", "abc", 12, "file" }));
    EXPECT_FALSE(github::decodeContentEntry(R"({"name":"a.md","path":"d/a.md","type":"file"})"));
    // A size may be left out, as in the list below, but a fraction is refused and not rounded.
    EXPECT_FALSE(github::decodeContentEntry(R"({"name":"a.md","path":"d/a.md","sha":"abc","size":1.5,"type":"file"})"));
    auto list = github::decodeContentList(R"([{"name":"a","path":"a","sha":"1","type":"dir"}])");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 1u);
    // GitHub answers with an array for a folder and an object for a single file, so the list
    // decoder must not take a lone entry for a list of one.
    EXPECT_FALSE(github::decodeContentList(R"({"name":"a","path":"a","sha":"1","type":"dir"})"));
    EXPECT_EQ(github::decodeUser(R"({"login":"octocat","id":1})")->login, "octocat");
    EXPECT_FALSE(github::decodeUser(R"({"id":1})"));
}

TEST(Payloads, StoredFormsRoundTrip)
{
    // One repository has every optional field set and the other has none, so both forms go through
    // the round trip. The quarter second is exact in binary, which allows exact comparison after
    // storage.
    Repo full { "octo", "notes", true, "main", "Notes", github::dateFromReferenceSeconds(1000.25) };
    Repo bare { "octo", "bare", false, "trunk", std::nullopt, std::nullopt };
    auto encoded = github::encodeRepoList({ full, bare }).value();
    auto json = nlohmann::json::parse(encoded);
    // The byte FF is not valid UTF-8 and cannot be written as JSON text, so encoding gives an
    // empty result for the list.
    EXPECT_FALSE(github::encodeRepoList({ Repo { "o", "bad\xFF", false, "main", {}, {} } }));
    EXPECT_EQ(json[0]["pushedAt"].get<double>(), 1000.25);
    // Missing values are left out of the stored object, not written as null.
    EXPECT_FALSE(json[1].contains("description"));
    EXPECT_FALSE(json[1].contains("pushedAt"));
    auto decoded = github::decodeRepoList(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (std::vector<Repo> { full, bare }));
    // This entry has no private flag. Unlike the description and push date, which the bare
    // repository above also lacks, that flag has no default.
    EXPECT_FALSE(github::decodeRepoList(R"([{"owner":"o","name":"n","defaultBranch":"main"}])"));

    RepoFile file { "o", "r", "main", "a.md", "abc", 5 };
    EXPECT_EQ(github::decodeRepoFile(github::encodeRepoFile(file)), file);
    RepoFile bareFile { "o", "r", "main", "a.md", std::nullopt, std::nullopt };
    // A single file is encoded to a JSON value, not to text as the repository list is, so its keys
    // can be checked without parsing.
    auto bareJson = github::encodeRepoFile(bareFile);
    EXPECT_FALSE(bareJson.contains("sha"));
    EXPECT_EQ(github::decodeRepoFile(bareJson), bareFile);
}
