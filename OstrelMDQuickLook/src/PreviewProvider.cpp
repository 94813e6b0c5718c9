#include "PreviewProvider.h"

#include "PreviewText.h"

#include <RenderKit/QuickLookPage.h>
#include <RenderKit/ScriptRenderer.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Logger.h>

#include <chrono>
#include <cstdio>

namespace ostrel {

namespace {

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
    Clock& clock = Clock::system();
    Instant start = clock.now();

    std::string text = readPreviewText(file);
    std::string title = file.filename().string();
    ScriptRenderer renderer;
    std::string page = QuickLookPage::html(text, title, renderer);

    Duration elapsed = clock.now() - start;
    logger().info("Preview of %ld bytes rendered to %ld bytes in %{public}s", static_cast<long>(text.size()),
        static_cast<long>(page.size()), durationText(elapsed));
    return { std::move(page), std::move(title) };
}

}
