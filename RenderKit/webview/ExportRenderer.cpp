/*
 * Drives an off-screen reader page that turns one document into diagram pictures, image data or a
 * standalone HTML page. The constructor builds a web view inside a window that is realised by hand
 * but never mapped, and the other methods talk to that view by running script in it. load() has to
 * finish first: it waits for the page, shows the document and returns once diagrams have settled
 * and images have had their time, and the output methods then query the page it left behind. Work
 * is written as coroutines that poll an injected clock, so deadlines and cancellation are checked
 * between steps. close() ends the page, and after it resize() merely records sizes.
 */
#include <RenderKit/ExportRenderer.h>

#include <RenderKit/ExportPage.h>
#include <RenderKit/ReaderWebView.h>

#include <PlatformKit/WorkerPool.h>

#include "../src/CallbackAwaitPrivate.h"
#include "ExportRendererPrivate.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The reader as every export sees it, whatever the user's reader settings are.
ReaderAppearance exportAppearance()
{
    // Starts from the standard appearance, so a field not assigned below keeps its standard value
    // instead of one the user has chosen.
    ReaderAppearance appearance = ReaderAppearance::standard();
    appearance.theme = ReaderAppearance::Theme::light;
    appearance.fontSize = 16;
    appearance.expandWideTables = false;
    appearance.enhanceDiagrams = true;
    appearance.freezeTableHeaders = false;
    appearance.palette = std::nullopt;
    appearance.bodyFont = BodyFont::system;
    appearance.codeFont = CodeFont::sfMono;
    return appearance;
}

// Reads a numeric member that came from page script. A missing key, a value of another type and a
// container that is not an object all give an empty result, so callers need no separate checks
// before using it.
std::optional<double> number(const json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

// Turns a stop request on the running task into a Cancelled exception. The polling loops call it
// between steps, since a loop that merely sleeps and tests its condition would otherwise run on to
// its deadline.
Task<> checkCancelled()
{
    auto stop = co_await currentStopToken();
    if (stop.stop_requested())
        throw Cancelled();
}

}


ExportRenderer::ExportRenderer(LocalImageAccess localImageAccess, bool remoteImagesAllowed, Clock& clock, Options options)
    : m_private(std::make_unique<Private>(clock))
{
    Private& p = *m_private;
    // The client is held by shared pointer because loadImage() hands a copy to a worker thread,
    // where the fetch may outlast the call that began it.
    p.httpClient = options.httpClient ? std::move(options.httpClient) : std::make_shared<HttpClient>();
    p.remoteImageLimits = options.remoteImageLimits;
    p.web = std::make_unique<ReaderWebView>(exportAppearance(), clock);
    auto& assets = p.web->controller().assets();
    if (localImageAccess)
        assets.localImageAccess = std::move(localImageAccess);
    else
        assets.localImageAccess = nullptr;
    p.web->controller().setRemoteImagesAllowed(remoteImagesAllowed);

    // The page is never visible: keep WebKit from throttling its timers and suspending its
    // animations and process as it does for hidden pages, or rendering crawls.
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(p.web->widget()));
    // The feature list belongs to this function and is released after the loop. The identifiers
    // are views into its features, so they must not be used past that point.
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        std::string_view name = webkit_feature_get_identifier(feature);
        if (name == "HiddenPageDOMTimerThrottling" || name == "HiddenPageCSSAnimationSuspension"
            || name == "PageVisibilityBasedProcessSuppression" || name == "DOMTimersThrottling")
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);

    // The window is realised and laid out at the export size but never mapped: the page gets
    // its layout width without anything reaching the screen.
    p.window = GTK_WINDOW(gtk_window_new());
    // The toolkit sets a window's accessible side up as it maps it, and hands its newest window,
    // shown or not, to a screen reader asking for one past those it counted (one closed meanwhile):
    // without that side it crashes. A change of the window's focusability sets the side up here.
    gtk_widget_set_focusable(GTK_WIDGET(p.window), !gtk_widget_get_focusable(GTK_WIDGET(p.window)));
    gtk_widget_set_focusable(GTK_WIDGET(p.window), !gtk_widget_get_focusable(GTK_WIDGET(p.window)));
    gtk_window_set_decorated(p.window, FALSE);
    gtk_window_set_default_size(p.window, layoutWidth, layoutHeight);
    gtk_window_set_child(p.window, p.web->widget());
    // The default size set above takes effect when a window is shown, which never happens here, so
    // the view gets its size directly.
    p.resize(layoutWidth, layoutHeight);
}

// Closing comes first so that the view has left the window and its page has ended before the web
// view object is destroyed. close() does nothing if it has already run.
ExportRenderer::~ExportRenderer()
{
    close();
    m_private->web.reset();
}

ReaderController& ExportRenderer::reader() { return m_private->web->controller(); }

void ExportRenderer::setDocumentImageLoader(ImageLoader loader) { reader().assets().documentImageLoader = std::move(loader); }

void ExportRenderer::setProgressHandler(ProgressHandler handler) { m_private->progress = std::move(handler); }

// Gives the view a new size without a mapped window to run a layout pass. The size is recorded
// even when the window is gone, because the picture code reads viewWidth and viewHeight back.
void ExportRenderer::Private::resize(int width, int height)
{
    viewWidth = width;
    viewHeight = height;
    if (!window)
        return;
    GtkWidget* view = web->widget();
    gtk_widget_set_size_request(view, width, height);
    int minimum = 0, natural = 0;
    // GTK expects a widget to be measured before it is allocated, and complains otherwise. The
    // results are not used; the height is measured for the width about to be given.
    gtk_widget_measure(view, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    gtk_widget_measure(view, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    GtkAllocation allocation { 0, 0, width, height };
    gtk_widget_size_allocate(view, &allocation, -1);
}

// Polls every 20 ms. The condition is tested before the stop token and the deadline, so one that
// already holds succeeds even when the deadline has passed. Time comes from the injected clock,
// for the sleep as well as the comparison.
Task<> ExportRenderer::waitUntil(std::function<bool()> condition, Instant deadline)
{
    Clock& clock = m_private->clock;
    for (;;) {
        if (condition())
            co_return;
        co_await checkCancelled();
        if (clock.now() - deadline >= Duration::zero())
            throw Failure(Failure::Code::timedOut);
        co_await sleepFor(clock, std::chrono::milliseconds(20));
    }
}

// Runs in a fixed order under one deadline: page ready, export mode on, drawings offered, document
// shown, diagrams settled, images settled. Drawings are offered before show() so the page has them
// at hand when it starts on the diagrams.
Task<> ExportRenderer::load(ReaderDocument document, Duration timeout)
{
    Clock& clock = m_private->clock;
    ReaderController& controller = reader();
    Instant deadline = clock.now() + timeout;
    // Named first: g++ 12 destroys a lambda made inside a co_await expression twice.
    std::function<bool()> ready = [&controller] { return controller.isReady(); };
    co_await waitUntil(std::move(ready), deadline);

    co_await m_private->runQuietly("OstrelReader.setExportMode(true)");
    co_await offerReadersDrawings();
    // Taken before show() so that an earlier render cannot pass for this one. If the last sequence
    // was 4, the wait needs a render above 4 and a settled report carrying that same number; a
    // late report for 4 does not end it.
    int before = controller.lastRenderedSequence();
    co_await controller.show(std::move(document));
    std::function<bool()> rendered = [&controller, before] {
        auto& settled = controller.lastDiagramsSettled();
        return controller.lastRenderedSequence() > before && settled && settled->sequence == controller.lastRenderedSequence();
    };
    // The deadline is passed by reference and may come back later than it went in, which gives the
    // images below what is left of the extended time.
    co_await waitForDiagrams(std::move(rendered), deadline, timeout);
    co_await m_private->runQuietly("OstrelReader.setExportMode(true)");

    Duration left = deadline - clock.now();
    // Cut to whole seconds and never below 1 ms: 4.7 s left gives 4000, while 0.6 s, or a deadline
    // already passed, gives 1. The page therefore always gets a positive budget.
    long long seconds = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    long long budget = std::max<long long>(1, seconds * 1000);
    json arguments = { { "t", budget } };
    co_await controller.runInPage("return await OstrelReader.imagesSettled(t)", std::move(arguments));
}

// The diagrams the open readers have drawn are offered to the export's page, which draws again
// only those it does not find among them (in its own theme). A reader that goes away meanwhile
// offers nothing.
Task<> ExportRenderer::offerReadersDrawings()
{
    ReaderController& own = reader();
    json offered = json::array();
    // This walks a copy of the list taken at the start, and its pointers can go stale across the
    // co_await below. Each is looked up in a fresh list before it is dereferenced.
    for (ReaderController* other : ReaderController::liveControllers()) {
        // One of them may have gone while another answered.
        auto live = ReaderController::liveControllers();
        if (std::find(live.begin(), live.end(), other) == live.end())
            continue;
        if (other == &own || !other->isReady() || !other->lastDiagramsSettled() || other->lastDiagramsSettled()->count == 0)
            continue;
        json drawn;
        try {
            drawn = co_await other->runInPage("return OstrelReader.drawnDiagrams()");
        } catch (const std::exception&) {
        }
        // The handler above swallows whatever standard exception the other reader's page raised,
        // so a stop request is looked for here by itself. After a failure the value stays null and
        // adds nothing to the offer.
        co_await checkCancelled();
        if (drawn.is_array())
            for (auto& item : drawn)
                offered.push_back(std::move(item));
    }
    if (offered.empty())
        co_return;
    json arguments = { { "list", std::move(offered) } };
    co_await m_private->runQuietly("return OstrelReader.offerDrawings(list)", std::move(arguments));
}

// A document with many diagrams draws for as long as it keeps drawing: the deadline moves on
// with every diagram drawn, and only a page that stops drawing times out.
Task<> ExportRenderer::waitForDiagrams(std::function<bool()> settled, Instant& deadline, Duration timeout)
{
    Clock& clock = m_private->clock;
    constexpr auto pollEvery = std::chrono::milliseconds(250);
    Instant polled = clock.now();
    ExportProgress told;
    for (;;) {
        // Settling is checked about every 20 ms, but the page is asked for its progress at most
        // once in 250 ms, as that costs a round trip into script.
        if (settled())
            break;
        co_await checkCancelled();
        if (clock.now() - deadline >= Duration::zero())
            throw Failure(Failure::Code::timedOut);
        co_await sleepFor(clock, std::chrono::milliseconds(20));
        if (clock.now() - polled < pollEvery)
            continue;
        polled = clock.now();
        json now = co_await m_private->runQuietly("return OstrelReader.diagramProgress()");
        if (!now.is_object())
            continue;
        ExportProgress progress { static_cast<int>(number(now, "drawn").value_or(0)), static_cast<int>(number(now, "count").value_or(0)) };
        // A changed count is reported but buys no time; a higher drawn number does both. With a
        // timeout of 10 s and a deadline at 10 s, a diagram first seen as drawn at 8 s moves the
        // deadline to 18 s. Taking the maximum keeps it from moving backwards.
        if (progress.drawn > told.drawn || progress.count != told.count) {
            if (progress.drawn > told.drawn)
                deadline = std::max(deadline, clock.now() + timeout);
            told = progress;
            if (m_private->progress && progress.count > 0)
                m_private->progress(progress);
        }
    }
    // The last diagrams drawn since the last look.
    if (m_private->progress && told.count > 0 && told.drawn < told.count)
        m_private->progress({ told.count, told.count });
}

// Returns one entry for each listed rectangle, in the page's order, and an empty entry where the
// rectangle is unusable or no picture could be made, so positions still match the page's diagrams.
// The view is enlarged for the duration and put back at the end.
Task<std::vector<std::optional<ExportImage>>> ExportRenderer::diagramImages()
{
    ReaderController& controller = reader();
    json listed = co_await controller.runInPage("return OstrelReader.diagramRects()");
    if (!listed.is_array())
        listed = json::array();

    double tallest = 0;
    for (auto& element : listed)
        if (element.is_object())
            if (auto height = number(element, "height"))
                tallest = std::max(tallest, *height);
    // The view must hold the tallest diagram whole, with room for the 10 pixels kept above it when
    // scrolling and some below. A tallest height of 912.3 needs 953. The view is never made
    // smaller than it was.
    int needed = static_cast<int>(std::ceil(tallest + 40));
    int savedWidth = m_private->viewWidth;
    int savedHeight = m_private->viewHeight;
    m_private->resize(savedWidth, std::max(savedHeight, needed));

    std::vector<std::optional<ExportImage>> images;
    std::unique_ptr<GdkTexture, void (*)(GdkTexture*)> shot(nullptr, [](GdkTexture* texture) { g_object_unref(texture); });
    double shotScrollY = 0;
    for (auto& element : listed) {
        std::optional<double> x, y, width, height;
        if (element.is_object()) {
            x = number(element, "x");
            y = number(element, "y");
            width = number(element, "width");
            height = number(element, "height");
        }
        if (!x || !y || !width || !height || *width <= 0 || *height <= 0) {
            images.push_back(std::nullopt);
            continue;
        }
        // One picture of the view serves every diagram that lies wholly inside it: the view
        // moves on, and is pictured again, only for a diagram below what it shows.
        bool shown = shot && *y >= shotScrollY && *y + *height <= shotScrollY + m_private->viewHeight;
        if (!shown) {
            json scrollTo = { { "y", *y } };
            co_await m_private->runQuietly("window.scrollTo(0, y - 10)", std::move(scrollTo));
            shotScrollY = 0;
            try {
                // The position is read back because a browser stops scrolling at the end of the
                // page, so a diagram near the bottom may sit lower in the view than the 10 pixels
                // asked for.
                json value = co_await controller.runInPage("return window.scrollY");
                if (value.is_number())
                    shotScrollY = value.get<double>();
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception&) {
            }
            // Replacing the texture releases the one before it. A failed snapshot leaves this
            // null, and the next usable diagram then tries again.
            shot.reset(co_await m_private->visibleTexture());
        }
        std::optional<ExportImage> image;
        if (shot)
            image = cropToPNG(shot.get(), m_private->viewWidth, *x, *y - shotScrollY, *width, *height);
        if (image) {
            // These are the diagram's CSS sizes from the page, while the crop fills in the pixel
            // sizes, which differ when the texture is denser than the view.
            image->width = *width;
            image->height = *height;
        }
        images.push_back(std::move(image));
    }
    co_await m_private->runQuietly("window.scrollTo(0, 0)");
    m_private->resize(savedWidth, savedHeight);
    co_return images;
}

// The caller owns the returned texture and must release it; null means that the snapshot failed.
Task<GdkTexture*> ExportRenderer::Private::visibleTexture()
{
    // Two animation frames: the scroll and the larger size are painted before the picture is
    // taken. An unmapped view may not run frames at all, so a short timer stands in.
    co_await runQuietly(
        "await Promise.race([new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))),"
        " new Promise(r => setTimeout(r, 50))])");
    WebKitWebView* view = WEBKIT_WEB_VIEW(web->widget());
    auto call = render::awaitCallback<GdkTexture*>([view](auto deliver) {
        // The C callback can carry a single pointer, so the continuation is moved to the heap and
        // its ownership passes through WebKit. The callback takes it back into a unique_ptr, which
        // frees it after delivery.
        auto* pending = new std::function<void(GdkTexture*)>(std::move(deliver));
        webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(GdkTexture*)>> deliver(static_cast<std::function<void(GdkTexture*)>*>(data));
                GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                (*deliver)(texture);
            },
            pending);
    });
    co_return co_await call;
}

// Sources with "://" are treated as full URLs. Others are paths within the document and go to the
// document's own loader if one is set, or else to the controller's asset lookup.
Task<std::optional<AssetData>> ExportRenderer::imageData(std::string source)
{
    if (source.find("://") != std::string::npos)
        co_return co_await loadImage(std::move(source));
    auto& assets = reader().assets();
    if (assets.documentImageLoader) {
        auto loader = assets.documentImageLoader;
        auto call = render::awaitCallback<std::optional<AssetData>>([loader, source](auto deliver) {
            loader(source, [deliver](std::optional<AssetData> data) { deliver(std::move(data)); });
        });
        co_return co_await call;
    }
    // Separators are escaped too, so the path stays a single query value: "img/a b.png" becomes
    // "img%2Fa%20b.png".
    char* escaped = g_uri_escape_string(source.c_str(), nullptr, FALSE);
    std::string url = std::string("ostrelmd-asset://doc/image?p=") + escaped;
    g_free(escaped);
    co_return reader().assetData(url);
}

// Decides by scheme where the bytes come from. The page's own asset scheme is answered by the
// controller, https is fetched on a worker when remote images are allowed, and anything else,
// plain http included, gives no image.
Task<std::optional<AssetData>> ExportRenderer::loadImage(std::string url)
{
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        co_return std::nullopt;
    std::string scheme = url.substr(0, colon);
    // Schemes are case-insensitive, so "HTTPS" has to match as well. The ASCII conversion does not
    // depend on the user's locale.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    if (scheme == "ostrelmd-asset")
        co_return reader().assetData(url);
    if (scheme != "https" || !reader().remoteImagesAllowed())
        co_return std::nullopt;
    auto client = m_private->httpClient;
    auto limits = m_private->remoteImageLimits;
    auto fetch = [client, url, limits](std::stop_token stop) { return RemoteImage::fetch(*client, url, limits, stop); };
    co_return co_await onWorker(WorkerPool::shared(), std::move(fetch));
}

// Asks the page for its image sources, loads them one after another, and hands back a map from
// source to data URI for the page to write its HTML with. A source that could not be loaded is
// left out of the map and does not fail the export.
Task<std::string> ExportRenderer::html(std::string title)
{
    ReaderController& controller = reader();
    json listed = co_await controller.runInPage("return OstrelReader.exportImages()");
    json map = json::object();
    if (listed.is_array()) {
        for (auto& source : listed) {
            co_await checkCancelled();
            if (!source.is_string())
                continue;
            auto text = source.get<std::string>();
            auto image = co_await loadImage(text);
            if (!image)
                continue;
            map[text] = ExportPage::dataURI(image->data, image->type);
        }
    }
    json arguments = { { "map", std::move(map) } };
    json body = co_await controller.runInPage("return OstrelReader.exportHTML(map)", std::move(arguments));
    co_return ExportPage::page(body.is_string() ? body.get<std::string>() : std::string(), title);
}

void ExportRenderer::close()
{
    Private& p = *m_private;
    if (!p.window)
        return;
    // The view is taken out before the window is destroyed, so that it is not torn down with it
    // and can still be used to end the page.
    gtk_window_set_child(p.window, nullptr);
    gtk_window_destroy(std::exchange(p.window, nullptr));
    // A cancelled export's page may still be drawing diagrams; its process holds all of it.
    p.web->endPage();
}

// For script whose failure should not end the export: errors become a null value, which callers
// recognise by its type. Cancellation is passed on, or a cancelled export would carry on with its
// next step.
Task<json> ExportRenderer::Private::runQuietly(std::string body, json arguments)
{
    try {
        co_return co_await web->controller().runInPage(std::move(body), std::move(arguments));
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return json();
    }
}

}
