/*
 * Checks what an export is built from: a paper size chosen by locale, an HTML page with its styles
 * and embedded images, a folder for the output, and images fetched over HTTPS. Environment
 * variables are replaced by scoped objects, which a test sets up before it makes the calls that
 * depend on them. The image tests share a fixture whose local server hands out scripted responses;
 * routes are set before the fetches, and the server's counters are read last.
 */
#include <PlatformKit/LocaleRegion.h>
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <RenderKit/ExportFolder.h>
#include <RenderKit/ExportPage.h>
#include <RenderKit/PaperSize.h>
#include <RenderKit/RemoteImage.h>

#include <PlatformKitTesting/TemporaryFolder.h>
#include <PlatformKitTesting/TestHttpsServer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

using namespace ostrel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using ostrel::testing::ScopedEnvironment;


TEST(PaperSize, LetterOnlyInItsRegions)
{
    struct Case {
        const char* locale;
        const PaperSize& paper;
    };
    // The region decides, not the language: fr_CA gets Letter and fr_FR gets A4. An encoding or @
    // modifier after it is ignored. The match is case-sensitive, so en_us falls to A4, as does a
    // name with no region, such as C.
    const Case cases[] = {
        { "en_US.UTF-8", PaperSize::letter },
        { "fr_CA", PaperSize::letter },
        { "es_PR.UTF-8@x", PaperSize::letter },
        { "es_MX.UTF-8", PaperSize::letter },
        { "en_GB.UTF-8", PaperSize::a4 },
        { "de_DE.UTF-8", PaperSize::a4 },
        { "de_DE@euro", PaperSize::a4 },
        { "fr_FR", PaperSize::a4 },
        { "ja_JP.UTF-8", PaperSize::a4 },
        { "en_IN", PaperSize::a4 },
        { "en_us", PaperSize::a4 },
        { "C", PaperSize::a4 },
        { "POSIX", PaperSize::a4 },
        { "", PaperSize::a4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(PaperSize::forLocale(c.locale), c.paper);
    }
    // Sizes are in points, 72 to the inch: 8.5 by 11 inches is 612 by 792, and 210 mm / 25.4 * 72
    // rounds to 595.28.
    EXPECT_EQ(PaperSize::letter, (PaperSize { "Letter", 612, 792 }));
    EXPECT_EQ(PaperSize::a4, (PaperSize { "A4", 595.28, 841.89 }));
    EXPECT_NE(PaperSize::a4, PaperSize::letter);
}

TEST(PaperSize, CurrentFollowsTheFirstSetLocaleVariable)
{
    // LC_ALL ranks above LC_PAPER, so a value inherited from the shell would decide the first
    // check.
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment paper("LC_PAPER", "en_US.UTF-8");
    ScopedEnvironment lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(PaperSize::current(), PaperSize::letter);
    ScopedEnvironment allSet("LC_ALL", "de_AT.UTF-8");
    EXPECT_EQ(PaperSize::current(), PaperSize::a4);
    EXPECT_EQ(currentLocaleRegion(), "AT");
}

TEST(ExportPage, TitleEscapingAmpersandFirst)
{
    EXPECT_EQ(ExportPage::escapeTitle("a & <b> \"c\" 'd'"), "a &amp; &lt;b&gt; &quot;c&quot; 'd'");
    // Text that already looks escaped is escaped again, so the title shows it as typed. The
    // ampersand has to be replaced first, or the & of each freshly written entity would be escaped
    // a second time.
    EXPECT_EQ(ExportPage::escapeTitle("&lt;"), "&amp;lt;");
    EXPECT_EQ(ExportPage::escapeTitle(""), "");
}

TEST(ExportPage, PageAroundTheBody)
{
    std::string page = ExportPage::page("<p>x</p>", "");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\" data-theme=\"light\">\n<head>\n<meta charset=\"utf-8\">\n"));
    // The policy forbids scripts and outside requests. Images load from data: addresses alone, so
    // a picture has to be embedded, as dataURI does, to show up.
    EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'\">"),
        std::string::npos);
    EXPECT_NE(page.find("<title></title>"), std::string::npos);
    EXPECT_NE(page.find("<style>" + ExportPage::styles() + "</style>"), std::string::npos);
    EXPECT_TRUE(page.ends_with("<main class=\"reading-column\"><p>x</p></main>\n</body>\n</html>"));
    EXPECT_NE(ExportPage::styles().find("reading-column"), std::string::npos);
}

TEST(ExportPage, StylesLeaveOutWhatCannotBeRead)
{
    ostrel::testing::TemporaryFolder web;
    EXPECT_EQ(ExportPage::stylesFrom(web.path()), "");
    web.write("reader.css", "body{}");
    EXPECT_EQ(ExportPage::stylesFrom(web.path()), "body{}");
    web.write("highlight.css", "pre{}");
    EXPECT_EQ(ExportPage::stylesFrom(web.path()), "body{}\npre{}");
    // These bytes are not valid UTF-8. The file exists but is left out like a missing one, with no
    // separator left behind.
    web.write("reader.css", "\xff\xfe");
    EXPECT_EQ(ExportPage::stylesFrom(web.path()), "pre{}");
}

TEST(ExportPage, DataURIOnOneLine)
{
    EXPECT_EQ(ExportPage::dataURI("abc", "image/png"), "data:image/png;base64,YWJj");
    // 200 bytes encode to 67 groups of 4, or 268 characters, long enough for an encoder that wraps
    // its lines to put in a break.
    std::string long_(200, 'x');
    EXPECT_EQ(ExportPage::dataURI(long_, "image/gif").find('\n'), std::string::npos);
}

TEST(ExportFolder, PrivateUnderTheRuntimeFolderAndRemovedWhenDone)
{
    ostrel::testing::TemporaryFolder runtime;
    ostrel::testing::TemporaryFolder temporary;
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
    ScopedEnvironment tmp("TMPDIR", temporary.path().c_str());
    fs::path made;
    {
        ExportFolder folder("Export-");
        made = folder.path();
        EXPECT_EQ(made.parent_path(), runtime.path());
        EXPECT_TRUE(made.filename().string().starts_with("Export-"));
        struct stat info {};
        ASSERT_EQ(stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // A file inside means that removal has to take the folder's contents along.
        std::ofstream(made / "doc.html") << "secret";
        ExportFolder second("Export-");
        EXPECT_NE(second.path(), made);
    }
    EXPECT_FALSE(fs::exists(made));

    ScopedEnvironment noXdg("XDG_RUNTIME_DIR", nullptr);
    ExportFolder fallback("Export-");
    EXPECT_EQ(fallback.path().parent_path(), temporary.path());
    fs::path path = fallback.path();
    // A second removal must do no harm, and the destructor still runs after both.
    fallback.remove();
    fallback.remove();
    EXPECT_FALSE(fs::exists(path));
}

class RemoteImageFetch : public ::testing::Test {
protected:
    HttpClient client() const
    {
        HttpClientOptions options;
        options.caFile = server.caFile();
        return HttpClient(options);
    }
    ostrel::testing::TestHttpsServer server;
};

TEST_F(RemoteImageFetch, OnlyImagesOverHttps)
{
    server.route("/a.png", { 200, { { "Content-Type", "image/png; charset=x" } }, "PNG" });
    server.route("/page", { 200, { { "Content-Type", "text/html" } }, "<p>" });
    server.route("/none", { 200, {}, "PNG" });
    HttpClient http = client();
    auto image = RemoteImage::fetch(http, server.url("/a.png"), {});
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->data, "PNG");
    EXPECT_EQ(image->type, "image/png");
    EXPECT_FALSE(RemoteImage::fetch(http, server.url("/page"), {}));
    EXPECT_FALSE(RemoteImage::fetch(http, server.url("/none"), {}));
    EXPECT_FALSE(RemoteImage::fetch(http, "http://127.0.0.1:" + std::to_string(server.port()) + "/a.png", {}));
    // The two replies refused for their type count as well, since the type is known once the
    // server has answered; the http address adds no request.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(RemoteImageFetch, TheSizeLimitHoldsWhileReceiving)
{
    RemoteImage::Limits limits;
    // The limit is inclusive: 4096 bytes pass and 4097 fail.
    limits.maxBytes = 4096;
    server.route("/exact", { 200, { { "Content-Type", "image/png" } }, std::string(4096, 'x') });
    server.route("/over", { 200, { { "Content-Type", "image/png" } }, std::string(4097, 'x') });
    // An endless body without a declared length: the transfer ends soon after the limit.
    ostrel::testing::TestHttpResponse endless { 200, { { "Content-Type", "image/png" } } };
    // Chunks of 1024 bytes pass the limit with the fifth, at 5120.
    endless.stream = ostrel::testing::TestHttpResponse::Stream { std::string(1024, 'y'), 1ms, std::nullopt, false };
    server.route("/endless", endless);
    HttpClient http = client();
    EXPECT_TRUE(RemoteImage::fetch(http, server.url("/exact"), limits));
    EXPECT_FALSE(RemoteImage::fetch(http, server.url("/over"), limits));
    EXPECT_FALSE(RemoteImage::fetch(http, server.url("/endless"), limits));
    // The sum over all three replies: both finite bodies in full, plus 1 MiB of slack for what was
    // already on its way when the client gave up.
    EXPECT_LT(server.bodyBytesSent(), 4096u + 4097u + 1024u * 1024u);
}

TEST_F(RemoteImageFetch, ATrickleCannotOutlastTheWholeTimeLimit)
{
    RemoteImage::Limits limits;
    // A byte every 5 ms keeps the idle timer from running out, so the 300 ms for the whole
    // transfer have to end it.
    limits.idleTimeout = 5s;
    limits.timeout = 300ms;
    ostrel::testing::TestHttpResponse trickle { 200, { { "Content-Type", "image/png" } } };
    trickle.stream = ostrel::testing::TestHttpResponse::Stream { "z", 5ms, std::nullopt, false };
    server.route("/trickle", trickle);
    HttpClient http = client();
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(RemoteImage::fetch(http, server.url("/trickle"), limits));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}
