/*
 * Tests GitHubClient over real connections to a local HTTPS server that plays GitHub. A test
 * registers the reply for a target, calls the client, and checks the decoded result, the error or
 * the requests the server recorded. Registering a target again changes its next reply, which is
 * how tests move from a fresh answer to 304, an error or a dropped connection. The client, its
 * cache and its token source are shared within a test, so the order of calls matters: earlier ones
 * fill the cache that later ones fall back on.
 */
#include <GitHubKit/GitHubClient.h>

#include "GitHubTestSupport.h"

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ostrel {
namespace {

using ostrel::testing::FakeGitHub;
using ostrel::testing::TestHttpResponse;
using ostrel::testing::reply;
using ostrel::testing::secondsSince1970;

constexpr const char* jsonAccept = "application/vnd.github+json";
// Has the form of a Git blob's SHA-1, 40 hexadecimal digits, so that blobSHA() can recognise it
// inside an ETag.
const std::string sha40 = "3a0f86fb8db8eea7ccbb9a95f325ddbedfb25e15";

// The names are pasted in without JSON escaping, so they must hold no quotes or backslashes.
std::string repoJSON(const std::string& name, const std::string& owner = "octocat")
{
    return R"({"name":")" + name + R"(","owner":{"login":")" + owner
        + R"("},"private":false,"default_branch":"main","pushed_at":"2024-05-01T10:00:00Z"})";
}

// Names run on from first, so repoPage(100, 100) holds r100 to r199. A listing joined from several
// pages can then be checked for gaps, repeats and order by name alone.
std::string repoPage(int count, int first = 0)
{
    std::string body = "[";
    for (int i = 0; i < count; ++i)
        body += (i ? "," : "") + repoJSON("r" + std::to_string(first + i));
    return body + "]";
}

// A port on loopback where nothing listens.
std::uint16_t closedPort()
{
    // The address leaves the port at zero, which asks the kernel to choose a free one; getsockname
    // then tells which it was. Since listen is not called and the socket is closed, connections to
    // that port are refused.
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

// Exceptions of other types pass through and fail the test by themselves. When nothing is thrown,
// the failure is recorded here, and the returned error merely satisfies the return type.
template<typename Call>
GitHubError githubErrorOf(Call call)
{
    try {
        call();
    } catch (const GitHubError& error) {
        return error;
    }
    ADD_FAILURE() << "no GitHubError thrown";
    return GitHubError::unreadable();
}

class GitHubClientTest : public ::testing::Test {
protected:
    // The client asks for its token through the lambda, so a test switches accounts by assigning
    // the fixture's token, without building another client. The cache handed over refers to the
    // fixture's folder, which lets a second client find what the first one saved.
    GitHubClient makeClient(std::string host, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        GitHubClientOptions options;
        options.apiHost = std::move(host);
        options.timeout = timeout;
        return GitHubClient(session, cache, [this] { return token; }, options);
    }

    std::vector<std::string> targets() const
    {
        std::vector<std::string> list;
        for (const auto& request : github.server.requests())
            list.push_back(request.target);
        return list;
    }

    // client comes last because building it needs the server's address, the session and the cache
    // above. The session trusts the certificate file of this fake server.
    ostrel::testing::TemporaryFolder temporary;
    FakeGitHub github;
    HttpClient session { HttpClientOptions { github.server.caFile() } };
    ResponseCache cache { temporary / "GitHub" };
    std::optional<std::string> token;
    GitHubClient client = makeClient(github.host());
};

TEST_F(GitHubClientTest, SendsTheAPIHeaders)
{
    github.onJSON("/repos/octocat/notes", repoJSON("notes"));
    // The three requests go out with no token, an empty one and a real one. The first two must
    // look alike: an empty token sends no Authorization header instead of a "Bearer" with nothing
    // after it.
    client.repository("octocat", "notes");
    token = "";
    client.repository("octocat", "notes");
    token = "ghp_supplied";
    client.repository("octocat", "notes");

    auto requests = github.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers.value("Accept"), jsonAccept);
    EXPECT_EQ(requests[0].headers.value("X-GitHub-Api-Version"), "2022-11-28");
    EXPECT_EQ(requests[0].headers.value("User-Agent"), "OstrelMD");
    EXPECT_FALSE(requests[0].headers.contains("Authorization"));
    EXPECT_FALSE(requests[1].headers.contains("Authorization"));
    EXPECT_EQ(requests[2].headers.value("Authorization"), "Bearer ghp_supplied");
    // The replies carried no ETag, so there is nothing to make the repeated requests conditional
    // with.
    for (const auto& request : requests)
        EXPECT_FALSE(request.headers.contains("If-None-Match"));
}

TEST_F(GitHubClientTest, UserCheckUsesTheGivenTokenOnly)
{
    token = "ghp_supplied";
    github.onJSON("/user", R"({"login":"octocat","id":1})");
    EXPECT_EQ(client.user("ghp_given").login, "octocat");
    // An empty argument does not fall back on the supplied token: the request goes out without
    // any. Checking a pasted token would prove nothing if the stored one could stand in for it.
    client.user("");
    auto requests = github.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.value("Authorization"), "Bearer ghp_given");
    EXPECT_FALSE(requests[1].headers.contains("Authorization"));
}

TEST_F(GitHubClientTest, QueryParametersAreSortedByName)
{
    // The reply is registered without a query and still answers the request that has one, so the
    // exact query is checked through the recorded target instead.
    github.onJSON("/user/repos", repoPage(3));
    auto repos = client.repositories(10);
    EXPECT_EQ(repos.value.size(), 3u);
    EXPECT_FALSE(repos.fromCache);
    EXPECT_FALSE(repos.etag);
    EXPECT_EQ(targets(), std::vector<std::string> {
        "/user/repos?affiliation=owner,collaborator,organization_member&page=1&per_page=100&sort=pushed" });

    github.onJSON("/repos/o/r/contents/a.md", R"({"name":"a.md","path":"a.md","sha":"abc","type":"file"})");
    client.sha(RepoFile { "o", "r", "main", "a.md", {}, {} });
    EXPECT_EQ(targets().back(), "/repos/o/r/contents/a.md?ref=main");
}

TEST_F(GitHubClientTest, PagesUntilAShortPageOrTheLastAllowed)
{
    struct Case {
        int repositories;
        int maxPages;
        size_t requests;
        size_t listed;
    };
    // The columns are repositories, allowed pages, expected requests and expected results, at 100
    // to a page. With 100 repositories the first page is full, so a second request is needed to
    // find the end. With 250 the third page holds 50 and ends the listing. 2000 stop at ten pages,
    // or 1000 results, and a limit of 0 pages still fetches one.
    const Case cases[] = {
        { 3, 10, 1, 3 },
        { 100, 10, 2, 100 },
        { 250, 10, 3, 250 },
        { 2000, 10, 10, 1000 },
        { 250, 1, 1, 100 },
        { 250, 0, 1, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.repositories) + " repositories, " + std::to_string(c.maxPages) + " pages");
        FakeGitHub server;
        HttpClient pagedSession(HttpClientOptions { server.server.caFile() });
        GitHubClientOptions options;
        options.apiHost = server.host();
        // Without a cache and a token, each case depends on its own server alone.
        GitHubClient paged(pagedSession, std::nullopt, [] { return std::nullopt; }, options);
        // Page 21 is the empty one after 2000 repositories. For 250, page 3 has 250 - 200 = 50
        // left, and from page 4 on the difference is negative and is clamped to an empty page.
        for (int page = 1; page <= 21; ++page) {
            int first = (page - 1) * 100;
            int count = std::clamp(c.repositories - first, 0, 100);
            // Even the last page claims to have a next one, so a client that followed the Link
            // header would send more requests than the table allows.
            std::string next = "<https://" + server.host() + "/user/repos?page=" + std::to_string(page + 1) + ">; rel=\"next\"";
            server.onJSON("/user/repos?affiliation=owner,collaborator,organization_member&page=" + std::to_string(page)
                    + "&per_page=100&sort=pushed",
                repoPage(count, first), HttpHeaders { { "Link", next } });
        }
        auto repos = paged.repositories(c.maxPages);
        EXPECT_EQ(server.server.requests().size(), c.requests);
        ASSERT_EQ(repos.value.size(), c.listed);
        // Checks that the pages were joined in order, with nothing lost or repeated at their
        // borders.
        for (size_t i = 0; i < repos.value.size(); ++i)
            ASSERT_EQ(repos.value[i].name, "r" + std::to_string(i));
    }
}

TEST_F(GitHubClientTest, ETagMakesRequestsConditional)
{
    HttpHeaders headers { { "ETag", "W/\"v1\"" } };
    github.onJSON("/repos/octocat/notes", repoJSON("notes"), headers);
    auto first = client.repository("octocat", "notes");
    EXPECT_EQ(first.value.name, "notes");

    github.on("/repos/octocat/notes", reply(304, { { "ETag", "W/\"v1\"" } }, ""));
    auto second = client.repository("octocat", "notes");
    EXPECT_EQ(second.value, first.value);
    // A 304 means the server has just confirmed the saved copy, so the value counts as current
    // although its bytes came from disk. fromCache is kept for answers given without the server's
    // word.
    EXPECT_FALSE(second.fromCache);
    auto requests = github.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].headers.contains("If-None-Match"));
    // The tag goes back exactly as it came, with its weak marker W/ and its quotes.
    EXPECT_EQ(requests[1].headers.value("If-None-Match"), "W/\"v1\"");
}

TEST_F(GitHubClientTest, NotModifiedServesTheSavedBytesWithTheirTag)
{
    RepoFile file { "octocat", "notes", "main", "README.md", {}, {} };
    github.on("/repos/octocat/notes/contents/README.md",
        reply(200, { { "ETag", "\"" + sha40 + "\"" } }, "# Hello\n"));
    auto fresh = client.data(file);
    EXPECT_EQ(fresh.value, "# Hello\n");
    EXPECT_EQ(fresh.blobSHA(), sha40);
    EXPECT_EQ(github.server.requests()[0].headers.value("Accept"), "application/vnd.github.raw");

    // This 304 carries no ETag, so the tag in the result has to come from the saved entry,
    // together with the bytes.
    github.on("/repos/octocat/notes/contents/README.md", reply(304, {}, ""));
    auto confirmed = client.data(file);
    EXPECT_EQ(confirmed, (Fetched<std::string> { "# Hello\n", false, "\"" + sha40 + "\"" }));
}

// There is no saved body that these 304 answers could refer to, so the client has nothing to
// return and must not pass off the empty body as a result.
TEST_F(GitHubClientTest, NotModifiedWithoutSavedEntryIsUnreadable)
{
    github.on("/user", reply(304, {}, ""));
    EXPECT_EQ(githubErrorOf([&] { client.user("t"); }), GitHubError::unreadable());
    github.on("/repos/o/r", reply(304, {}, ""));
    EXPECT_EQ(githubErrorOf([&] { client.repository("o", "r"); }), GitHubError::unreadable());
}

TEST_F(GitHubClientTest, StatusesBecomeErrors)
{
    struct Case {
        const char* name;
        TestHttpResponse response;
        GitHubError expected;
    };
    const long reset = 1900000000;
    using ostrel::testing::rateLimitHeaders;
    // Exhausted and in need of single sign-on at once, to show which of the two is reported.
    HttpHeaders ssoExhausted = rateLimitHeaders(60, 0, reset);
    ssoExhausted.add("X-GitHub-SSO", "required; url=https://github.com/orgs/acme/sso?authorization_request=X");
    // Single sign-on is looked at first: waiting for the reset would not help there. A 403 counts
    // as rate limiting when nothing remains, so 5 left is a plain 403 and 0 left is a limit with
    // its reset time. A 429 is a limit whatever remains, here 3. A sign-on header without a url
    // still gives ssoRequired, but with no address.
    const Case cases[] = {
        { "401", reply(401, {}, "{}"), GitHubError::unauthorized() },
        { "404", reply(404, {}, "{}"), GitHubError::notFound() },
        { "500", reply(500, {}, "{}"), GitHubError::http(500) },
        { "302 without a place to go", reply(302), GitHubError::http(302) },
        { "403 without limit headers", reply(403, {}, "{}"), GitHubError::http(403) },
        { "403 with budget left", reply(403, rateLimitHeaders(60, 5, reset), "{}"), GitHubError::http(403) },
        { "403 exhausted", reply(403, rateLimitHeaders(60, 0, reset), "{}"), GitHubError::rateLimited(secondsSince1970(reset)) },
        { "403 with single sign-on, exhausted", reply(403, ssoExhausted, "{}"),
            GitHubError::ssoRequired("https://github.com/orgs/acme/sso?authorization_request=X") },
        { "429 with single sign-on, no address", reply(429, { { "X-GitHub-SSO", "partial-results; organizations=1" } }, "{}"),
            GitHubError::ssoRequired(std::nullopt) },
        { "429 with limit headers", reply(429, rateLimitHeaders(60, 3, reset), "{}"),
            GitHubError::rateLimited(secondsSince1970(reset)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh client each time: the stored limit carries over between requests.
        GitHubClient fresh = makeClient(github.host());
        github.on("/repos/o/r", c.response);
        EXPECT_EQ(githubErrorOf([&] { fresh.repository("o", "r"); }), c.expected);
    }
}

TEST_F(GitHubClientTest, RateLimitIsKeptAcrossResponsesWithoutIt)
{
    EXPECT_FALSE(client.rateLimit());
    // A 429 before any limit was seen has no reset time.
    github.on("/repos/o/r", reply(429, { { "Retry-After", "60" } }, "{}"));
    // The reset time comes from the X-RateLimit headers; Retry-After is not turned into one.
    EXPECT_EQ(githubErrorOf([&] { client.repository("o", "r"); }), GitHubError::rateLimited(std::nullopt));

    // A successful answer can spend the last request, so the limit is stored from it just as from
    // an error.
    github.onJSON("/repos/o/r", repoJSON("r", "o"), ostrel::testing::rateLimitHeaders(60, 0, 1900000000));
    client.repository("o", "r");
    EXPECT_EQ(client.rateLimit(), (RateLimit { 60, 0, secondsSince1970(1900000000) }));

    // A 403 without limit headers is judged by the stored, exhausted limit.
    github.on("/repos/o/r", reply(403, {}, "{}"));
    EXPECT_EQ(githubErrorOf([&] { client.repository("o", "r"); }), GitHubError::rateLimited(secondsSince1970(1900000000)));
    // Malformed limit headers leave the stored limit alone.
    github.on("/repos/o/r", reply(404, { { "X-RateLimit-Limit", "60" }, { "X-RateLimit-Remaining", "x" },
        { "X-RateLimit-Reset", "1" } }, "{}"));
    EXPECT_THROW(client.repository("o", "r"), GitHubError);
    // The new headers say "x" remaining, which does not parse, so the three are dropped together
    // and the earlier limit of 0 out of 60 stands.
    EXPECT_EQ(client.rateLimit()->remaining, 0);
    EXPECT_TRUE(client.rateLimit()->isLow());
}

TEST_F(GitHubClientTest, EmptySuccessAndUndecodableBodies)
{
    // An empty body with a success status is an empty file, not an error.
    github.on("/repos/o/r/contents/empty.md", reply(204, {}, ""));
    auto empty = client.data(RepoFile { "o", "r", "main", "empty.md", {}, {} });
    EXPECT_EQ(empty.value, "");
    EXPECT_FALSE(empty.fromCache);

    // Each body lacks something the decoder requires: the repository has no "private", the tree
    // has no "truncated", and the last one is not JSON. Filling in a default would hide, for
    // example, that a listing is incomplete.
    github.onJSON("/repos/o/r", R"({"name":"r","owner":{"login":"o"},"default_branch":"main"})");
    EXPECT_EQ(githubErrorOf([&] { client.repository("o", "r"); }), GitHubError::unreadable());
    github.onJSON("/repos/o/r/git/trees/main", R"({"tree":[]})");
    EXPECT_EQ(githubErrorOf([&] { client.markdownFiles("o", "r", "main"); }), GitHubError::unreadable());
    github.onJSON("/user", "not json");
    EXPECT_EQ(githubErrorOf([&] { client.user("t"); }), GitHubError::unreadable());
}

TEST_F(GitHubClientTest, OversizedBodyIsUnreadable)
{
    GitHubClientOptions options;
    options.apiHost = github.host();
    // The reply's 4096 bytes are well past this limit of 1024.
    options.maxBodyBytes = 1024;
    GitHubClient capped(session, cache, [] { return std::nullopt; }, options);
    github.on("/repos/o/r/contents/big.md", reply(200, {}, std::string(4096, 'x')));
    EXPECT_EQ(githubErrorOf([&] { capped.data(RepoFile { "o", "r", "main", "big.md", {}, {} }); }),
        GitHubError::unreadable());
    // The key has to be spelled as the client builds it for a request without a token: the Accept
    // value, a space and the full URL with its query. With any other spelling this check would
    // pass without showing that the body was not saved.
    EXPECT_FALSE(cache.entry(std::string("application/vnd.github.raw https://") + github.host()
        + "/repos/o/r/contents/big.md?ref=main"));
}

TEST_F(GitHubClientTest, MarkdownFilesFromAWholeTree)
{
    // The slash in the ref is escaped as %2F, since here the ref is a single path segment. The
    // tree mixes in what must be left out: folders, among them one named "notes.md", an image and
    // a submodule commit.
    github.onJSON("/repos/o/r/git/trees/feature%2Fx?recursive=1", R"({"sha":"t","truncated":false,"tree":[
        {"path":"docs","type":"tree","sha":"1"},
        {"path":"docs/b.markdown","type":"blob","sha":"2","size":20},
        {"path":"notes.md","type":"tree","sha":"3"},
        {"path":"README.MD","type":"blob","sha":"4","size":10},
        {"path":"docs/a10.md","type":"blob","sha":"5"},
        {"path":"docs/a9.md","type":"blob","sha":"6"},
        {"path":"image.png","type":"blob","sha":"7"},
        {"path":"vendor","type":"commit","sha":"8"}]})");
    auto files = client.markdownFiles("o", "r", "feature/x");
    std::vector<std::string> paths;
    for (const auto& file : files.value)
        paths.push_back(file.path);
    // README.MD is found despite its capitals and sorts after "docs" because case is ignored. a9
    // comes before a10 because runs of digits are compared as numbers.
    EXPECT_EQ(paths, (std::vector<std::string> { "docs/a9.md", "docs/a10.md", "docs/b.markdown", "README.MD" }));
    // The file carries the ref as it was given, not the escaped form, along with the blob's hash
    // and size from the tree.
    EXPECT_EQ(files.value[2], (RepoFile { "o", "r", "feature/x", "docs/b.markdown", "2", 20 }));
    EXPECT_FALSE(files.fromCache);
    EXPECT_EQ(github.server.requests().size(), 1u);
}

TEST_F(GitHubClientTest, TruncatedTreeIsWalkedFolderByFolder)
{
    // The truncated answer holds a file of its own, with sha "x". It is not used: the client
    // starts over from the root listing.
    github.onJSON("/repos/o/r/git/trees/main?recursive=1",
        R"({"truncated":true,"tree":[{"path":"README.md","type":"blob","sha":"x"}]})");
    // The symbolic link has a Markdown name but is neither a file nor a folder, so it is skipped.
    // The folder "b c" checks that names from a listing are escaped before they are requested.
    github.onJSON("/repos/o/r/contents/?ref=main", R"([
        {"name":"README.md","path":"README.md","sha":"1","size":5,"type":"file"},
        {"name":"a","path":"a","sha":"2","type":"dir"},
        {"name":"b c","path":"b c","sha":"3","type":"dir"},
        {"name":"link.md","path":"link.md","sha":"4","type":"symlink"}])");
    github.onJSON("/repos/o/r/contents/a?ref=main", R"([
        {"name":"x.md","path":"a/x.md","sha":"5","type":"file"},
        {"name":"y.txt","path":"a/y.txt","sha":"6","type":"file"}])");
    github.onJSON("/repos/o/r/contents/b%20c?ref=main", R"([
        {"name":"z.mdx","path":"b c/z.mdx","sha":"7","type":"file"}])");
    auto files = client.markdownFiles("o", "r", "main");
    std::vector<std::string> paths;
    for (const auto& file : files.value)
        paths.push_back(file.path);
    EXPECT_EQ(paths, (std::vector<std::string> { "a/x.md", "b c/z.mdx", "README.md" }));
    // Depth first, the last folder of a listing first.
    EXPECT_EQ(targets(), (std::vector<std::string> { "/repos/o/r/git/trees/main?recursive=1",
                             "/repos/o/r/contents/?ref=main", "/repos/o/r/contents/b%20c?ref=main",
                             "/repos/o/r/contents/a?ref=main" }));

    // A failing listing fails the whole walk.
    github.on("/repos/o/r/contents/a", reply(500, {}, ""));
    // The listing above was registered under the full target with its query, so the failure has to
    // be registered under that as well.
    github.on("/repos/o/r/contents/a?ref=main", reply(500, {}, ""));
    // Returning the files found so far would look like a complete listing with files missing.
    EXPECT_EQ(githubErrorOf([&] { client.markdownFiles("o", "r", "main"); }), GitHubError::http(500));
}

TEST_F(GitHubClientTest, PathsAndRefsAreEscaped)
{
    github.on("/repos/o/r/contents/d%C3%A9j%C3%A0/my%20notes/a+b.md", reply(200, {}, "x"));
    // Empty segments and the slashes at both ends are dropped from the path, and é becomes its two
    // UTF-8 bytes, %C3%A9. In the query the ref keeps its slash, but "&" and "=" must be escaped,
    // or "x=y" would turn into a parameter of its own.
    client.data(RepoFile { "o", "r", "release/1.0 beta&x=y", "/déjà//my notes/a+b.md/", {}, {} });
    EXPECT_EQ(targets().back(), "/repos/o/r/contents/d%C3%A9j%C3%A0/my%20notes/a+b.md?ref=release/1.0%20beta%26x%3Dy");

    // A segment escapes the slash and a path keeps it as a separator. The second line holds the
    // punctuation a path segment may contain unescaped; the third holds characters that would end
    // the path or be read as an escape.
    EXPECT_EQ(GitHubClient::escapeSegment("a/b c"), "a%2Fb%20c");
    EXPECT_EQ(GitHubClient::escapeSegment("ok-._~!$&'()*+,;=:@"), "ok-._~!$&'()*+,;=:@");
    EXPECT_EQ(GitHubClient::escapeSegment("%?#[]"), "%25%3F%23%5B%5D");
    EXPECT_EQ(GitHubClient::escapePath("//a b//c/"), "a%20b/c");
    EXPECT_EQ(GitHubClient::escapePath("///"), "");
}

TEST_F(GitHubClientTest, OfflineFallsBackToTheSavedCopy)
{
    github.on("/repos/o/r/contents/a.md", reply(200, {}, "saved"));
    RepoFile file { "o", "r", "main", "a.md", {}, {} };
    client.data(file);
    // The same URL now answers with JSON for sha(), which asks for another media type. The raw
    // text saved before must survive this, as the end of the test shows.
    github.onJSON("/repos/o/r/contents/a.md", R"({"name":"a.md","path":"a.md","sha":"abc","type":"file"})");
    EXPECT_EQ(client.sha(file), "abc");

    // Two ways of being unreachable: a port that refuses the connection, and a name that cannot be
    // resolved, as .invalid is reserved for that.
    const std::string unreachable[] = { "127.0.0.1:" + std::to_string(closedPort()), "no-such-host.invalid" };
    for (const auto& host : unreachable) {
        SCOPED_TRACE(host);
        // The host is part of what identifies a saved answer, so the copy fetched from the fake
        // server is not offered for another address.
        GitHubClient offline = makeClient(host, std::chrono::seconds(1));
        // Nothing was saved for this host.
        EXPECT_EQ(githubErrorOf([&] { offline.data(file); }), GitHubError::offline());
        EXPECT_EQ(githubErrorOf([&] { offline.sha(file); }), GitHubError::offline());
    }

    // The same host, now unreachable: stop the server and ask again.
    std::string host = github.host();
    github.server.stop();
    GitHubClient offline = makeClient(host, std::chrono::seconds(1));
    auto saved = offline.data(file);
    EXPECT_EQ(saved.value, "saved");
    EXPECT_TRUE(saved.fromCache);
    // The first reply had no ETag, and none is made up for the saved copy.
    EXPECT_FALSE(saved.etag);
    // Uncached requests never fall back.
    EXPECT_EQ(githubErrorOf([&] { offline.sha(file); }), GitHubError::offline());
}

TEST_F(GitHubClientTest, ListenerThatNeverAnswersCountsAsOffline)
{
    github.on("/repos/o/r/contents/a.md", reply(200, {}, "saved"));
    RepoFile file { "o", "r", "main", "a.md", {}, {} };
    client.data(file);
    // The connection succeeds, but the answer is held back for 30 seconds, far beyond the 300
    // milliseconds this client waits. A timeout is then treated like a missing network: the file
    // comes from the cache, and the repository, which was not fetched before, gives an error.
    github.on("/repos/o/r/contents/a.md", reply(200, {}, "late", std::chrono::seconds(30)));
    GitHubClient impatient = makeClient(github.host(), std::chrono::milliseconds(300));
    auto saved = impatient.data(file);
    EXPECT_TRUE(saved.fromCache);
    EXPECT_EQ(saved.value, "saved");
    github.on("/repos/o/r", reply(200, {}, repoJSON("r", "o"), std::chrono::seconds(30)));
    EXPECT_EQ(githubErrorOf([&] { impatient.repository("o", "r"); }), GitHubError::offline());
}

TEST_F(GitHubClientTest, TimeLimitCountsSilenceNotTheWholeExchange)
{
    RepoFile file { "o", "r", "main", "big.md", {}, {} };
    github.on("/repos/o/r/contents/big.md", reply(200, {}, "saved"));
    client.data(file);

    GitHubClientOptions options;
    options.apiHost = github.host();
    // Two limits are at work: one second without any data, and 30 seconds for the exchange as a
    // whole.
    options.idleTimeout = std::chrono::seconds(1);
    options.timeout = std::chrono::seconds(30);
    GitHubClient patient(session, cache, [this] { return token; }, options);

    // A large file still arriving after the idle limit has passed several times over.
    auto arriving = reply(200);
    // 25 chunks at 100 milliseconds take about 2.5 seconds. That is longer than the idle limit,
    // but no single pause comes near it, so the download has to complete.
    arriving.stream = ostrel::testing::TestHttpResponse::Stream { .chunk = "# line\n", .interval = std::chrono::milliseconds(100), .count = 25 };
    github.on("/repos/o/r/contents/big.md", arriving);
    auto fetched = patient.data(file);
    EXPECT_FALSE(fetched.fromCache);
    EXPECT_EQ(fetched.value.size(), 25 * std::string("# line\n").size());

    // A body that stops arriving is given up after the idle limit, like a network gone away.
    auto stalled = reply(200);
    // The second chunk would come after a minute, so the idle limit has to end this one.
    stalled.stream = ostrel::testing::TestHttpResponse::Stream { .chunk = "# line\n", .interval = std::chrono::seconds(60), .count = 2 };
    github.on("/repos/o/r/contents/big.md", stalled);
    auto start = std::chrono::steady_clock::now();
    auto saved = patient.data(file);
    // The bound lies well above the idle limit of one second, to allow for a slow machine, and
    // well below the 30 seconds for the whole exchange, so it tells which limit ended the request.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(saved.fromCache);
    // The copy saved by the complete answer before.
    EXPECT_EQ(saved.value, fetched.value);

    // The generous bound on the whole exchange still ends a body that never ends.
    options.timeout = std::chrono::milliseconds(1500);
    GitHubClient bounded(session, cache, [this] { return token; }, options);
    auto endless = reply(200);
    // A byte every 50 milliseconds keeps the idle limit from striking, which leaves the total of
    // 1.5 seconds to end it. No copy of this repository was saved, so the result is an error.
    endless.stream = ostrel::testing::TestHttpResponse::Stream { .chunk = "z", .interval = std::chrono::milliseconds(50) };
    github.on("/repos/o/r", endless);
    EXPECT_EQ(githubErrorOf([&] { bounded.repository("o", "r"); }), GitHubError::offline());
}

TEST_F(GitHubClientTest, CancellationAndTLSFailuresPassThrough)
{
    github.on("/repos/o/r/contents/a.md", reply(200, {}, "saved"));
    RepoFile file { "o", "r", "main", "a.md", {}, {} };
    client.data(file);
    github.on("/repos/o/r/contents/a.md", reply(200, {}, "late", std::chrono::seconds(30)));
    std::stop_source stop;
    // The first request was the one that filled the cache. Waiting for the second makes sure that
    // the stop arrives while that request is under way, not before it is sent.
    std::thread canceller([&] {
        github.server.waitForRequests(2);
        stop.request_stop();
    });
    try {
        client.data(file, stop.get_token());
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        // A saved copy exists, yet cancelling does not return it: the caller no longer wants an
        // answer.
        EXPECT_EQ(error.code(), HttpErrorCode::cancelled);
    }
    canceller.join();

    // The session trusts the fake server's own authority, so this server's certificate does not
    // verify. That must surface as a TLS error, not be reported as being offline.
    ostrel::testing::TestHttpsServer impostor({ ostrel::testing::TestHttpsServer::Scheme::https,
        ostrel::testing::TestHttpsServer::Certificate::unknownAuthority });
    GitHubClient misled = makeClient("127.0.0.1:" + std::to_string(impostor.port()));
    try {
        misled.data(file);
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.code(), HttpErrorCode::tls);
    }
}

TEST_F(GitHubClientTest, PlainHttpReachesLoopbackOnly)
{
    using ostrel::testing::TestHttpsServer;
    // A server without TLS, on the loopback address.
    TestHttpsServer plain({ TestHttpsServer::Scheme::http, TestHttpsServer::Certificate::trusted });
    plain.setHandler([](const ostrel::testing::RecordedRequest&) {
        return reply(200, { { "Content-Type", "application/json" } }, repoJSON("notes"));
    });
    GitHubClientOptions options;
    options.plainHttp = true;
    options.apiHost = "127.0.0.1:" + std::to_string(plain.port());
    GitHubClient local(session, std::nullopt, [] { return std::nullopt; }, options);
    EXPECT_EQ(local.repository("octocat", "notes").value.name, "notes");

    // Anywhere else plain http is refused before anything is sent.
    options.apiHost = "api.github.com";
    GitHubClient remote(session, std::nullopt, [] { return std::nullopt; }, options);
    try {
        remote.repository("octocat", "notes");
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.code(), HttpErrorCode::insecureUrl);
    }
}

TEST_F(GitHubClientTest, SavedAnswersBelongToTheAccountThatGotThem)
{
    RepoFile file { "o", "private", "main", "secret.md", {}, {} };
    github.on("/repos/o/private/contents/secret.md", reply(200, { { "ETag", "\"a\"" } }, "for alice"));
    token = "ghp_alice";
    client.data(file);

    // Bob's first request is not conditional on Alice's entry, and gets his own answer.
    github.on("/repos/o/private/contents/secret.md", reply(404, {}, "{}"));
    token = "ghp_bob";
    // A conditional request could have drawn a 304 and handed Alice's file to Bob. The 404 meant
    // for him shows that entries are kept apart by token.
    EXPECT_EQ(githubErrorOf([&] { client.data(file); }), GitHubError::notFound());
    EXPECT_FALSE(github.server.requests().back().headers.contains("If-None-Match"));

    // Offline, Bob and anonymous requests see nothing of Alice's; Alice sees her copy.
    std::string host = github.host();
    github.server.stop();
    GitHubClient offline = makeClient(host, std::chrono::seconds(1));
    // The token is still Bob's here. The entry exists on disk, but neither he nor a request
    // without a token can reach it.
    EXPECT_EQ(githubErrorOf([&] { offline.data(file); }), GitHubError::offline());
    token = std::nullopt;
    EXPECT_EQ(githubErrorOf([&] { offline.data(file); }), GitHubError::offline());
    token = "ghp_alice";
    EXPECT_EQ(offline.data(file).value, "for alice");

    // The token never reaches the disk.
    for (const auto& item : std::filesystem::directory_iterator(cache.folder())) {
        std::ifstream in(item.path(), std::ios::binary);
        // Reads the raw bytes of each entry, whatever their format.
        std::string contents((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(contents.find("ghp_alice"), std::string::npos);
    }
}

TEST_F(GitHubClientTest, DroppedConnectionCountsAsOffline)
{
    RepoFile file { "o", "r", "main", "a.md", {}, {} };
    github.on("/repos/o/r/contents/a.md", reply(200, {}, "saved"));
    client.data(file);
    // The connection breaks after the request was received. With a saved copy this reads as being
    // offline and serves that copy; the repository below has none, so the error comes through.
    auto dropped = reply(200);
    dropped.dropConnection = true;
    github.on("/repos/o/r/contents/a.md", dropped);
    auto saved = client.data(file);
    EXPECT_TRUE(saved.fromCache);
    EXPECT_EQ(saved.value, "saved");
    github.on("/repos/o/r", dropped);
    EXPECT_EQ(githubErrorOf([&] { client.repository("o", "r"); }), GitHubError::offline());
}

TEST_F(GitHubClientTest, EntryReadBeforeTheRequestServesANotModifiedAnswer)
{
    // The server clears the cache while the request is under way, then confirms the entry.
    ostrel::testing::TestHttpsServer clearing;
    // Emptying the cache inside the handler places it between sending the request and receiving
    // the answer. A client that went back to the disk on a 304 would find nothing there.
    clearing.setHandler([this](const ostrel::testing::RecordedRequest&) {
        cache.clear();
        return reply(304, { { "ETag", "\"v1\"" } });
    });
    HttpClient clearingSession(HttpClientOptions { clearing.caFile() });
    GitHubClientOptions options;
    options.apiHost = "127.0.0.1:" + std::to_string(clearing.port());
    GitHubClient viaClearing(clearingSession, cache, [] { return std::nullopt; }, options);
    // The entry is planted directly, under the key the client builds for a raw file without a
    // token. If the two did not match, the request would carry no If-None-Match and the check
    // below would fail.
    cache.store({ "\"v1\"", std::chrono::system_clock::now(), "saved" },
        "application/vnd.github.raw https://" + options.apiHost + "/repos/o/r/contents/a.md?ref=main");

    auto confirmed = viaClearing.data(RepoFile { "o", "r", "main", "a.md", {}, {} });
    EXPECT_EQ(clearing.requests().at(0).headers.value("If-None-Match"), "\"v1\"");
    EXPECT_EQ(confirmed.value, "saved");
    EXPECT_FALSE(confirmed.fromCache);
    EXPECT_EQ(confirmed.etag, "\"v1\"");
    // The confirmed entry is not written back either, so a cache cleared in the meantime stays
    // cleared.
    EXPECT_FALSE(std::filesystem::exists(cache.folder()));
}

}
}
