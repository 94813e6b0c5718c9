#include <Shell/OstrelApplication.h>
#include <Shell/RendererChoice.h>

#include <chrono>
#include <cstdlib>
#include <malloc.h>

#include <RenderKit/ReaderWebView.h>
#include <RenderKit/ScriptRenderer.h>

namespace {

// The journeys give the pages' web processes a small limit, to see one outgrow it, and may have
// them looked at more often than WebKit's 30 s, so as not to wait that long to see it.
void limitWebMemoryForJourneys()
{
    const char* limit = std::getenv("OSTREL_E2E_WEB_MEMORY_MB");
    if (!limit || std::atoi(limit) <= 0)
        return;
    const auto mebibytes = static_cast<std::size_t>(std::atoi(limit));
    const char* look = std::getenv("OSTREL_E2E_WEB_MEMORY_LOOK_S");
    const int seconds = look ? std::atoi(look) : 0;
    if (seconds >= 1 && seconds <= 30)
        ostrel::ReaderWebView::setProcessMemoryLimit(mebibytes, std::chrono::seconds(seconds));
    else
        ostrel::ReaderWebView::setProcessMemoryLimit(mebibytes);
}

}

int main(int argc, char** argv)
{
    // Texts of a long document (the editor's copies, the reader's, each version of a preview) are
    // megabytes each and short-lived: mapped apart, each goes back to the system when freed,
    // instead of staying in the heap of whichever worker thread freed it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Decided before any thread or display exists: the toolkit reads these once.
    auto drawing = ostrel::softwareDrawing(std::getenv("GSK_RENDERER"), std::getenv("GDK_DEBUG"), "/dev/dri");
    if (drawing.renderer)
        setenv("GSK_RENDERER", drawing.renderer->c_str(), 1);
    if (drawing.displayFlags)
        setenv("GDK_DEBUG", drawing.displayFlags->c_str(), 1);
    // Before anything starts the script engine in this process.
    ostrel::ScriptRenderer::skipTopTierCompiler();
    limitWebMemoryForJourneys();
    ostrel::OstrelApplication application;
    return application.run(argc, argv);
}
