// ostrelmd-preview [-o OUTPUT] FILE
// Writes the standalone preview page of a markdown file to standard output or to OUTPUT.
#include "PreviewOutput.h"
#include "PreviewProvider.h"

#include <RenderKit/ScriptRenderer.h>

#include <PlatformKit/FileError.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: ostrelmd-preview [-o OUTPUT] FILE\n";
    return 2;
}

}

int main(int argc, char** argv)
{
    std::optional<std::string> output;
    std::optional<std::string> input;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        if (argument == "-o" || argument == "--output") {
            if (++index >= argc)
                return usage();
            output = argv[index];
        } else if (argument == "-h" || argument == "--help") {
            usage();
            return 0;
        } else if (argument == "--") {
            if (++index < argc && !input)
                input = argv[index];
            if (index + 1 < argc)
                return usage();
            break;
        } else if (argument.starts_with("-") && argument != "-") {
            return usage();
        } else if (!input) {
            input = std::string(argument);
        } else {
            return usage();
        }
    }
    if (!input)
        return usage();

    // One render and the program ends: collecting from a small heap on keeps the peak memory
    // down. The optimizing compilers stay: over a long text rendered a piece at a time they save
    // far more than they cost.
    ostrel::ScriptRenderer::preferSmallHeap();
    try {
        ostrel::PreviewOutput page(output ? std::optional<std::filesystem::path>(*output) : std::nullopt);
        ostrel::writePreview(*input, [&](std::string_view piece) { page.write(piece); });
        if (auto failure = page.finish()) {
            std::cerr << "ostrelmd-preview: " << *failure << "\n";
            return 1;
        }
    } catch (const ostrel::FileError& error) {
        std::cerr << "ostrelmd-preview: " << error.what() << "\n";
        return 1;
    } catch (const ostrel::ScriptRenderer::Failure& failure) {
        std::cerr << "ostrelmd-preview: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
