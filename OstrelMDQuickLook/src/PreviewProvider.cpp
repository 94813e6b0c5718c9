#include "PreviewProvider.h"

#include "PreviewText.h"

#include <RenderKit/QuickLookPage.h>
#include <RenderKit/ScriptRenderer.h>

#include <PlatformKit/Clock.h>

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace ostrel {

namespace {

// FIXME: take Clock::system() once PlatformKit's system clock is in; the reading is the same
// CLOCK_BOOTTIME instant it gives.
Instant now()
{
    timespec time {};
    clock_gettime(CLOCK_BOOTTIME, &time);
    return { std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec) };
}

std::string durationText(Duration duration)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g seconds", std::chrono::duration<double>(duration).count());
    return text;
}

}

PreviewReply providePreview(const std::filesystem::path& file)
{
    Instant start = now();

    std::string text = readPreviewText(file);
    std::string title = file.filename().string();
    ScriptRenderer renderer;
    std::string page = QuickLookPage::html(text, title, renderer);

    Duration elapsed = now() - start;
    g_log("quicklook", G_LOG_LEVEL_INFO, "Preview of %ld bytes rendered to %ld bytes in %s",
        static_cast<long>(text.size()), static_cast<long>(page.size()), durationText(elapsed).c_str());
    return { std::move(page), std::move(title) };
}

}
