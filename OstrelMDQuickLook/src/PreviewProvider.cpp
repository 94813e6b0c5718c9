/*
 * Turns a file into a preview page, with writePreview doing the work: it reads the text, lets a
 * renderer made for this call produce the page, and counts the bytes on their way to the sink.
 * providePreview is the same run with a sink that collects the pieces into one string.
 */
#include "PreviewProvider.h"

#include "PreviewText.h"

#include <RenderKit/QuickLookPage.h>
#include <RenderKit/ScriptRenderer.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/FileDisplayText.h>
#include <PlatformKit/Logger.h>

#include <chrono>
#include <cstdio>

namespace ostrel {

namespace {

// Six significant digits: 0.01234567 seconds becomes "0.0123457 seconds".
std::string durationText(Duration duration)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g seconds", std::chrono::duration<double>(duration).count());
    return text;
}

const Logger& logger()
{
    static const Logger shared(LogCategory::quicklook);
    return shared;
}

}

PreviewReply providePreview(const std::filesystem::path& file)
{
    std::string page;
    writePreview(file, [&](std::string_view piece) { page.append(piece); });
    return { std::move(page), fileDisplayText(file.filename().string()) };
}

size_t writePreview(const std::filesystem::path& file, const PreviewSink& sink)
{
    Clock& clock = Clock::system();
    // Taken before the read, so the logged time covers reading and decoding as well as rendering.
    Instant start = clock.now();

    std::string text = readPreviewText(file);
    // The page is UTF-8; a name that is not is titled as text.
    std::string title = fileDisplayText(file.filename().string());
    ScriptRenderer renderer;
    size_t written = 0;
    QuickLookPage::write(text, title, renderer, [&](std::string_view piece) {
        written += piece.size();
        sink(piece);
    });

    Duration elapsed = clock.now() - start;
    logger().info("Preview of %ld bytes rendered to %ld bytes in %{public}s", static_cast<long>(text.size()),
        static_cast<long>(written), durationText(elapsed));
    return written;
}

}
