#include <Shell/OstrelApplication.h>
#include <Shell/RendererChoice.h>

#include <cstdlib>
#include <malloc.h>

#include <RenderKit/ReaderWebView.h>
#include <RenderKit/ScriptRenderer.h>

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
    // The journeys give the pages' web processes a small limit, to see one outgrow it.
    if (const char* limit = std::getenv("OSTREL_E2E_WEB_MEMORY_MB"); limit && std::atoi(limit) > 0)
        ostrel::ReaderWebView::setProcessMemoryLimit(static_cast<std::size_t>(std::atoi(limit)));
    ostrel::OstrelApplication application;
    return application.run(argc, argv);
}
