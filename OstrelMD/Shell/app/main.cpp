#include <Shell/OstrelApplication.h>

#include <RenderKit/ScriptRenderer.h>

int main(int argc, char** argv)
{
    // Before anything starts the script engine in this process.
    ostrel::ScriptRenderer::skipTopTierCompiler();
    ostrel::OstrelApplication application;
    return application.run(argc, argv);
}
