#include <Shell/OstrelApplication.h>
#include <Shell/RendererChoice.h>

#include <cstdlib>

#include <RenderKit/ScriptRenderer.h>

int main(int argc, char** argv)
{
    // Decided before any thread or display exists: the toolkit reads these once.
    auto drawing = ostrel::softwareDrawing(std::getenv("GSK_RENDERER"), std::getenv("GDK_DEBUG"), "/dev/dri");
    if (drawing.renderer)
        setenv("GSK_RENDERER", drawing.renderer->c_str(), 1);
    if (drawing.displayFlags)
        setenv("GDK_DEBUG", drawing.displayFlags->c_str(), 1);
    // Before anything starts the script engine in this process.
    ostrel::ScriptRenderer::skipTopTierCompiler();
    ostrel::OstrelApplication application;
    return application.run(argc, argv);
}
