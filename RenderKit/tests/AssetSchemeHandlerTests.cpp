/*
 * Exercises the handler that answers the page's ostrelmd-asset requests, using real files in
 * temporary folders. Host "app" stands for the web folder with the page's own resources, host
 * "doc" for images named relative to the open document and limited to a granted folder. Most tests
 * call answerNow and then compare the answer with the handler's own records of what was served,
 * refused or denied. The last one goes through start and stop, with a loader whose replies the
 * test holds back and releases itself.
 */
#include <RenderKit/AssetSchemeHandler.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// The pointer looks into the answer, so it is valid only while that answer lives. On a temporary
// it may be used within the same full expression and not be stored.
const AssetResponse* response(const AssetAnswer& answer) { return std::get_if<AssetResponse>(&answer); }

// Gives nullopt when the answer is a response, so comparing the result with an expected failure
// also fails if something was served.
std::optional<AssetFailure> failure(const AssetAnswer& answer)
{
    if (auto* value = std::get_if<AssetFailure>(&answer))
        return *value;
    return std::nullopt;
}

// Compares names exactly; a missing header reads as an empty string.
std::string header(const AssetResponse& response, std::string_view name)
{
    for (auto& [key, value] : response.headers())
        if (key == name)
            return value;
    return {};
}

class PageResources : public ::testing::Test {
protected:
    PageResources()
    {
        web.write("reader.html", "<meta content=\"default-src 'none'; img-src ostrelmd-asset: https: data:; style-src ostrelmd-asset:\">");
        web.write("reader.css", "body{}");
        web.write("vendor/a.js", "1");
        outside.write("secret.css", "nope");
        // A link that lies in the web folder but leads out of it, for the test of refused paths.
        fs::create_symlink(outside / "secret.css", web / "leak.css");
    }
    TemporaryFolder web;
    TemporaryFolder outside;
};

TEST_F(PageResources, ServesThePageWithItsHeadersAndRewritesTheImagePolicyWhenAsked)
{
    AssetSchemeHandler handler(web.path());
    auto open = handler.answerNow("ostrelmd-asset://app/reader.html");
    ASSERT_TRUE(response(open));
    EXPECT_EQ(response(open)->contentType, "text/html; charset=utf-8");
    EXPECT_EQ(header(*response(open), "Cache-Control"), "no-cache");
    EXPECT_NE(response(open)->body.find("img-src ostrelmd-asset: https: data:"), std::string::npos);

    // The flag is changed on a handler that has already served this page, so the next answer must
    // take up the new value.
    handler.blocksRemoteImages = true;
    auto closed = handler.answerNow("ostrelmd-asset://app/reader.html");
    ASSERT_TRUE(response(closed));
    EXPECT_EQ(response(closed)->body.find("https:"), std::string::npos);
    EXPECT_NE(response(closed)->body.find("img-src ostrelmd-asset: data:;"), std::string::npos);
    // The length has to be that of the rewritten body, which is shorter than the file.
    EXPECT_EQ(header(*response(closed), "Content-Length"), std::to_string(response(closed)->body.size()));
    EXPECT_EQ(response(closed)->headers().size(), 3u);
}

// The editor page is served like the reader page: both are the only pages whose image policy
// loses "https:" while remote images are blocked, every answer rewritten from unchanged bytes.
TEST(EditorPageResources, OnlyTheTwoPagesHaveTheirImagePolicyRewrittenOnEveryAnswer)
{
    // The image sources appear twice, so a rewrite that stopped after the first occurrence would
    // not match the expected text.
    const std::string policy = "<meta content=\"img-src ostrelmd-asset: https: data:; img-src ostrelmd-asset: https: data:\">";
    const std::string closed = "<meta content=\"img-src ostrelmd-asset: data:; img-src ostrelmd-asset: data:\">";
    TemporaryFolder web;
    // Besides the two pages there are near misses: another name, the same name in a subfolder and
    // a shorter extension. They hold the same policy, so a difference in the body can come only
    // from the handler's choice of page.
    for (const char* page : { "reader.html", "editor.html", "other.html", "vendor/editor.html", "editor.htm" })
        web.write(page, policy);
    struct Case {
        std::string url;
        std::string servedPath;
        bool rewritten;
    } cases[] = {
        { std::string(AssetSchemeHandler::editorURL), "editor.html", true },
        { std::string(AssetSchemeHandler::readerURL), "reader.html", true },
        { "ostrelmd-asset://APP/editor.html", "editor.html", true },
        { "ostrelmd-asset://app/other.html", "other.html", false },
        { "ostrelmd-asset://app/vendor/editor.html", "vendor/editor.html", false },
        { "ostrelmd-asset://app/editor.htm", "editor.htm", false },
    };
    EXPECT_EQ(AssetSchemeHandler::editorURL, "ostrelmd-asset://app/editor.html");
    AssetSchemeHandler handler(web.path());
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The third round, with blocking off again, shows that the rewrite did not alter what the
        // handler serves from: the full policy must come back.
        for (bool blocks : { false, true, false }) {
            handler.blocksRemoteImages = blocks;
            auto answer = handler.answerNow(c.url);
            ASSERT_TRUE(response(answer));
            EXPECT_EQ(response(answer)->body, blocks && c.rewritten ? closed : policy);
            EXPECT_EQ(header(*response(answer), "Content-Length"), std::to_string(response(answer)->body.size()));
            EXPECT_EQ(header(*response(answer), "Cache-Control"), "no-cache");
            EXPECT_EQ(handler.servedPaths().back(), c.servedPath);
        }
    }
    // Six cases with three rounds each make 18 entries, so repeated requests are recorded again.
    EXPECT_EQ(handler.servedPaths().size(), 3 * std::size(cases));
    EXPECT_TRUE(handler.refusedURLs().empty());
}

// What the editor page asks of the handler: its own resources under host "app", the document's
// images (resolved against the document the editor set) under host "doc", nothing else.
TEST(EditorPageResources, ServesThePageItsResourcesAndTheDocumentsImagesOnly)
{
    TemporaryFolder web;
    TemporaryFolder docs;
    web.write("editor.html", "<!DOCTYPE html><meta content=\"img-src ostrelmd-asset: https: data:\">");
    web.write("ostrel-render.js", "var OstrelRender;");
    web.write("reader.css", "body{}");
    web.write("vendor/markdown-it.min.js", "var markdownit;");
    docs.write("notes/pics/shot.png", "PNG");
    docs.write("notes/draft.md", "![shot](pics/shot.png)");
    AssetSchemeHandler handler(web.path());
    handler.documentURL = docs / "notes/draft.md";
    // The grant is the folder "notes", not the whole of docs. It covers pics/shot.png but not a
    // path that climbs two levels up.
    handler.localImageAccess = [&](const fs::path&) { return std::optional(docs / "notes"); };

    // The two failures tell the stages apart. "../draft.md" has no image extension and is not
    // resolved at all, hence fileDoesNotExist; "../../outside.png" resolves to an image path
    // beyond the grant, hence cannotOpenFile.
    struct Case {
        const char* url;
        std::optional<std::string> type; // empty: refused
        std::optional<AssetFailure> failure;
    } cases[] = {
        { "ostrelmd-asset://app/editor.html", "text/html; charset=utf-8", std::nullopt },
        { "ostrelmd-asset://app/ostrel-render.js", "text/javascript; charset=utf-8", std::nullopt },
        { "ostrelmd-asset://app/reader.css", "text/css; charset=utf-8", std::nullopt },
        { "ostrelmd-asset://app/vendor/markdown-it.min.js", "text/javascript; charset=utf-8", std::nullopt },
        { "ostrelmd-asset://doc/image?p=pics/shot.png", "image/png", std::nullopt },
        // The bridge script is injected, never requested; a page asking for it is refused.
        { "ostrelmd-asset://app/bridge.js", std::nullopt, AssetFailure::fileDoesNotExist },
        { "ostrelmd-asset://app/pics/shot.png", std::nullopt, AssetFailure::fileDoesNotExist },
        { "ostrelmd-asset://doc/image?p=../draft.md", std::nullopt, AssetFailure::fileDoesNotExist },
        { "ostrelmd-asset://doc/image?p=../../outside.png", std::nullopt, AssetFailure::cannotOpenFile },
        { "ostrelmd-asset://editor/editor.html", std::nullopt, AssetFailure::fileDoesNotExist },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto answer = handler.answerNow(c.url);
        if (c.type) {
            ASSERT_TRUE(response(answer));
            EXPECT_EQ(response(answer)->contentType, *c.type);
        } else {
            EXPECT_EQ(failure(answer), c.failure);
        }
    }
    // Document images are kept out of servedPaths and listed by their full path in
    // servedLocalImages instead.
    EXPECT_EQ(handler.servedPaths(),
        (std::vector<std::string> { "editor.html", "ostrel-render.js", "reader.css", "vendor/markdown-it.min.js" }));
    EXPECT_EQ(handler.servedLocalImages(), std::vector<fs::path> { docs / "notes/pics/shot.png" });
    // Both kinds of failure count as refused: three under host "app" or "editor" and two under
    // "doc".
    EXPECT_EQ(handler.refusedURLs().size(), 5u);
}

TEST_F(PageResources, ReadsEachResourceOnceButStillRefusesOneThatVanished)
{
    AssetSchemeHandler handler(web.path());
    ASSERT_TRUE(response(handler.answerNow("ostrelmd-asset://app/reader.css")));
    // The file changes on disk after the first answer, yet the second must still carry the old
    // body: the content is held after one read.
    web.write("reader.css", "changed");
    auto again = handler.answerNow("ostrelmd-asset://app/reader.css");
    ASSERT_TRUE(response(again));
    EXPECT_EQ(response(again)->body, "body{}");
    EXPECT_EQ(response(again)->contentType, "text/css; charset=utf-8");
    EXPECT_EQ(handler.servedPaths(), (std::vector<std::string> { "reader.css", "reader.css" }));

    // Held content does not stand in for a missing file. Once the file is gone, the request fails
    // although its body was served twice before.
    fs::remove(web / "reader.css");
    EXPECT_EQ(failure(handler.answerNow("ostrelmd-asset://app/reader.css")), AssetFailure::fileDoesNotExist);
}

TEST_F(PageResources, RefusesPathsThatAreNotPlainPiecesBeneathTheFolder)
{
    AssetSchemeHandler handler(web.path());
    // The list covers empty and dot pieces, the same pieces written with percent escapes, an
    // escaped slash, an escaped zero byte, a folder, a link leading out, a foreign host and a
    // foreign scheme. Escapes therefore have to be judged in their decoded form.
    const char* refused[] = {
        "ostrelmd-asset://app",
        "ostrelmd-asset://app/",
        "ostrelmd-asset://app/vendor//a.js",
        "ostrelmd-asset://app/vendor/",
        "ostrelmd-asset://app/./reader.html",
        "ostrelmd-asset://app/../x",
        "ostrelmd-asset://app/%2E%2E/x",
        "ostrelmd-asset://app/vendor%2F..%2Freader.html",
        "ostrelmd-asset://app/leak.css",
        "ostrelmd-asset://app/vendor",
        "ostrelmd-asset://other/reader.html",
        "https://app/reader.html",
        "ostrelmd-asset://app/reader.html%00.css",
    };
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        EXPECT_EQ(failure(handler.answerNow(url)), AssetFailure::fileDoesNotExist);
    }
    // Each refused URL leaves exactly one entry, including the one whose scheme is not the
    // handler's.
    EXPECT_EQ(handler.refusedURLs().size(), std::size(refused));
    // The counterpart to the refusals: the host is matched without regard to case, and a query or
    // fragment affects neither the file found nor its type.
    EXPECT_TRUE(response(handler.answerNow("ostrelmd-asset://APP/vendor/a.js")));
    EXPECT_EQ(response(handler.answerNow("ostrelmd-asset://app/vendor/a.js?x=1#top"))->contentType,
        "text/javascript; charset=utf-8");
}

TEST(AssetSchemeMime, KnownAndGuessedTypes)
{
    // Extensions are passed without their dot and in either case. An empty or unknown one falls
    // back to application/octet-stream.
    struct Case {
        const char* extension;
        const char* type;
    } cases[] = {
        { "HTML", "text/html; charset=utf-8" },
        { "mjs", "text/javascript; charset=utf-8" },
        { "json", "application/json" },
        { "svg", "image/svg+xml" },
        { "png", "image/png" },
        { "jpeg", "image/jpeg" },
        { "txt", "text/plain" },
        { "TXT", "text/plain" },
        { "", "application/octet-stream" },
        { "zzunknownzz", "application/octet-stream" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(AssetSchemeHandler::mimeType(c.extension), c.type);
    }
}

TEST(AssetSchemeImageURL, ResolvesTheSourceBesideTheDocument)
{
    // The p value is decoded twice, once as a query value and once as an image source.
    // "pics/a%2520b.png%3Fraw%3D1" first becomes "pics/a%20b.png?raw=1"; then its query is dropped
    // and "%20" becomes a space, giving "/docs/pics/a b.png". With two p values the first counts.
    // "%25zz.png" becomes "%zz.png", which is no valid escape, so there is no file.
    struct Case {
        const char* url;
        std::optional<fs::path> file;
    } cases[] = {
        { "ostrelmd-asset://doc/image?p=pics/a%2520b.png%3Fraw%3D1", fs::path("/docs/pics/a b.png") },
        { "ostrelmd-asset://doc/image?p=x.PNG", fs::path("/docs/x.PNG") },
        { "ostrelmd-asset://DOC/image?q=1&p=../up.gif&p=other.png", fs::path("/up.gif") },
        { "ostrelmd-asset://doc/image?p=/abs/pic.webp#frag", fs::path("/abs/pic.webp") },
        { "ostrelmd-asset://doc/image?p=report.pdf", std::nullopt },
        { "ostrelmd-asset://doc/image?p=", std::nullopt },
        { "ostrelmd-asset://doc/image", std::nullopt },
        { "ostrelmd-asset://doc/picture?p=a.png", std::nullopt },
        { "ostrelmd-asset://app/image?p=a.png", std::nullopt },
        { "ostrelmd-asset://doc/image?p=%25zz.png", std::nullopt },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The test creates none of these files: the result follows from the URL and the document's
        // path alone.
        EXPECT_EQ(AssetSchemeHandler::localImageURL(c.url, "/docs/note.md"), c.file);
    }
}

class DocumentImages : public ::testing::Test {
protected:
    DocumentImages()
    {
        document = docs.write("note.md", "# x");
        docs.write("pics/a.png", "PNG");
        other.write("b.png", "OTHER");
        // The link sits inside the granted folder while its target does not, and folder.png below
        // has an image's name without being a file. Both get past the name check and must fail on
        // opening.
        fs::create_symlink(other / "b.png", docs / "pics/link.png");
        fs::create_directories(docs / "folder.png");
        handler.documentURL = document;
        // The grant is the document's folder whichever image is asked for. Tests that need another
        // grant replace this function.
        handler.localImageAccess = [this](const fs::path&) { return std::optional(docs.path()); };
    }
    TemporaryFolder web;
    TemporaryFolder docs;
    TemporaryFolder other;
    fs::path document;
    // Declared after web, whose path it needs when it is built. Being last, it is also destroyed
    // before the folders that its access function refers to.
    AssetSchemeHandler handler { web.path() };
};

TEST_F(DocumentImages, ServesImagesBeneathTheGrantOnly)
{
    auto served = handler.answerNow("ostrelmd-asset://doc/image?p=pics/a.png");
    ASSERT_TRUE(response(served));
    EXPECT_EQ(response(served)->body, "PNG");
    EXPECT_EQ(response(served)->contentType, "image/png");
    ASSERT_EQ(handler.servedLocalImages().size(), 1u);
    EXPECT_EQ(handler.servedLocalImages()[0], docs / "pics/a.png");

    // A relative path that climbs from docs to the other folder, so the climbing form is tested as
    // well as the absolute one.
    std::string traversal = "ostrelmd-asset://doc/image?p=" + fs::relative(other / "b.png", docs.path()).string();
    // Each of these names an image, so resolving succeeds and the refusal comes from the later
    // step, as cannotOpenFile. A missing image therefore answers differently from a missing page
    // resource.
    const std::string refused[] = {
        traversal,
        "ostrelmd-asset://doc/image?p=" + (other / "b.png").string(),
        "ostrelmd-asset://doc/image?p=pics/link.png",
        "ostrelmd-asset://doc/image?p=folder.png",
        "ostrelmd-asset://doc/image?p=missing.png",
    };
    for (auto& url : refused) {
        SCOPED_TRACE(url);
        EXPECT_EQ(failure(handler.answerNow(url)), AssetFailure::cannotOpenFile);
    }
    EXPECT_EQ(handler.refusedURLs().size(), std::size(refused));
    // Still the single image from the start of the test: a refused request must not be recorded as
    // served.
    EXPECT_EQ(handler.servedLocalImages().size(), 1u);
}

// A folder inside the grant keeps being swapped with a link to a folder outside it while the
// page asks for a picture in it: the outside picture is never served.
TEST_F(DocumentImages, AFolderSwappedForALinkMeanwhileNeverServesWhatLiesOutside)
{
    docs.write("swap/a.png", "INSIDE");
    other.write("swap/a.png", "OUTSIDE");
    fs::create_symlink(other / "swap", docs / "swap.link");
    std::atomic<bool> done = false;
    // The thread has its own copies of the two paths and shares only the atomic flag.
    // RENAME_EXCHANGE swaps both names in one step, so "swap" exists at every moment, either as
    // the real folder or as the link.
    std::thread swapper([&done, folder = docs / "swap", link = docs / "swap.link"] {
        while (!done)
            ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    int inside = 0;
    int outside = 0;
    for (int request = 0; request < 1000; ++request) {
        auto answer = handler.answerNow("ostrelmd-asset://doc/image?p=swap/a.png");
        // A refused request counts for neither side, since a refusal is a correct answer while the
        // link is in place.
        if (auto* served = response(answer))
            ++(served->body == "INSIDE" ? inside : outside);
    }
    // The flag must be set before join, or the thread would never finish. Destroying a thread that
    // was not joined would end the program, so no assertion that returns early may stand above
    // this.
    done = true;
    swapper.join();
    EXPECT_EQ(outside, 0);
    // Without at least one picture served from inside, the zero above would also hold for a
    // handler that refused everything.
    EXPECT_GT(inside, 0);
}

TEST_F(DocumentImages, AGrantEqualToTheFileAdmitsNothing)
{
    // The grant returned is the requested image itself. A file does not lie beneath itself, so a
    // grant has to be a folder above the image.
    handler.localImageAccess = [](const fs::path& image) { return std::optional(image); };
    EXPECT_EQ(failure(handler.answerNow("ostrelmd-asset://doc/image?p=pics/a.png")), AssetFailure::cannotOpenFile);
}

TEST_F(DocumentImages, WithoutAccessEveryImageIsDeniedAndReported)
{
    handler.localImageAccess = nullptr;
    int denials = 0;
    handler.onLocalImageDenied = [&] { ++denials; };
    EXPECT_EQ(failure(handler.answerNow("ostrelmd-asset://doc/image?p=pics/a.png")), AssetFailure::noPermissionsToReadFile);
    // The same image is asked for twice on purpose: each request is denied, reported and recorded
    // anew, giving 2 calls and 2 entries.
    EXPECT_EQ(failure(handler.answerNow("ostrelmd-asset://doc/image?p=pics/a.png")), AssetFailure::noPermissionsToReadFile);
    EXPECT_EQ(denials, 2);
    EXPECT_EQ(handler.deniedLocalImages().size(), 2u);
    // Denials have their own list and are not counted among the refused URLs.
    EXPECT_TRUE(handler.refusedURLs().empty());

    // Without a document there is nothing to resolve the source against, so the failure changes
    // from a missing permission to fileDoesNotExist.
    handler.documentURL.reset();
    EXPECT_EQ(failure(handler.answerNow("ostrelmd-asset://doc/image?p=pics/a.png")), AssetFailure::fileDoesNotExist);
}

TEST_F(DocumentImages, ReadsAtMostTheLimitWhateverTheFileGrowsTo)
{
    const auto limit = AssetSchemeHandler::imageByteLimit;
    {
        // Seeking to limit - 1 and writing one byte makes a file of exactly limit bytes without
        // writing the rest. The inner block closes the stream, so the byte has reached the file
        // before the request.
        std::ofstream out(docs / "big.png", std::ios::binary);
        out.seekp(static_cast<std::streamoff>(limit - 1));
        out.put('x');
    }
    EXPECT_TRUE(response(handler.answerNow("ostrelmd-asset://doc/image?p=big.png")));
    {
        // One appended byte makes limit + 1. The image was served a moment ago, so the size has to
        // be judged again on each request.
        std::ofstream out(docs / "big.png", std::ios::binary | std::ios::app);
        out.put('y');
    }
    EXPECT_EQ(failure(handler.answerNow("ostrelmd-asset://doc/image?p=big.png")), AssetFailure::cannotOpenFile);
}

TEST_F(DocumentImages, LoaderAnswersAreCheckedAndStoppedTasksGetNothing)
{
    // Replies are stored instead of called, which lets the test decide when each one arrives and
    // stop a task in between.
    std::vector<std::pair<std::string, AssetSchemeHandler::LoaderReply>> pending;
    handler.documentImageLoader = [&](const std::string& source, AssetSchemeHandler::LoaderReply reply) {
        pending.emplace_back(source, std::move(reply));
    };
    std::vector<std::pair<int, AssetAnswer>> answers;
    auto start = [&](int task, std::string url) {
        handler.start(task, url, [&answers, task](AssetAnswer answer) { answers.emplace_back(task, std::move(answer)); });
    };
    start(1, "ostrelmd-asset://doc/image?p=a%2520b.png");
    start(2, "ostrelmd-asset://doc/image?p=exact.png");
    start(3, "ostrelmd-asset://doc/image?p=over.png");
    start(4, "ostrelmd-asset://doc/image?p=text.png");
    start(5, "ostrelmd-asset://doc/image?p=stopped.png");
    start(6, "ostrelmd-asset://doc/image");
    // Five of the six tasks reach the loader. The sixth has no p value and is answered with a
    // failure at once, so it takes the first place in answers.
    ASSERT_EQ(pending.size(), 5u);
    // The loader receives the source decoded once, as "a%20b.png", with its own escape still in
    // place.
    EXPECT_EQ(pending[0].first, "a%20b.png");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(failure(answers[0].second), AssetFailure::fileDoesNotExist);

    // Stopped while its reply is outstanding. Calling that reply later must have no effect, which
    // is why five answers are expected after all five replies.
    handler.stop(5);
    // In order: no data, exactly the limit, one byte over it, a type that is not an image, and a
    // valid image for the stopped task.
    pending[0].second(std::nullopt);
    pending[1].second(AssetData { std::string(AssetSchemeHandler::imageByteLimit, 'x'), "image/png" });
    pending[2].second(AssetData { std::string(AssetSchemeHandler::imageByteLimit + 1, 'x'), "image/png" });
    pending[3].second(AssetData { "<svg>", "text/html" });
    pending[4].second(AssetData { "img", "image/png" });

    ASSERT_EQ(answers.size(), 5u);
    // Task 6 answered first, so the answers to tasks 1 to 4 stand at indexes 1 to 4. Of these,
    // only the image of exactly the limit is served.
    EXPECT_EQ(failure(answers[1].second), AssetFailure::cannotOpenFile);
    ASSERT_TRUE(response(answers[2].second));
    EXPECT_EQ(response(answers[2].second)->contentType, "image/png");
    EXPECT_EQ(failure(answers[3].second), AssetFailure::cannotOpenFile);
    EXPECT_EQ(failure(answers[4].second), AssetFailure::cannotOpenFile);
    // An image from the loader has no local path and is recorded under host and path, without its
    // query.
    EXPECT_EQ(handler.servedPaths(), std::vector<std::string> { "doc/image" });
}

}
}
