#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct RenderKit {
    static constexpr std::string_view name = "RenderKit";
};

// Where the rendering resources live: the folder holding "Web" (pages, scripts, style sheets and
// the vendored browser bundles) and "Licenses" (their licence texts).
//
// The folder is looked for, in this order: the folder named by the environment variable
// OSTRELMD_RESOURCES (used alone when set, so tests can point at a folder of their own);
// "share/ostrelmd" above the running program's folder (an installed or relocated tree);
// the install prefix the program was built for; the build tree.
class RenderResources {
public:
    static constexpr const char* environmentVariable = "OSTRELMD_RESOURCES";

    // The resource folder, or empty when none of the candidates exists.
    static std::optional<std::filesystem::path> folder();
    // The "Web" folder of the resources; empty when missing. Evaluated on each call.
    static std::optional<std::filesystem::path> webRoot();
    // The "Licenses" folder of the resources; empty when missing. Evaluated on each call.
    static std::optional<std::filesystem::path> licenses();
    // The texts of the reader's style sheets in `webRoot` ("reader.css", then "highlight.css"), for
    // pages that carry their styles inline; a sheet that is missing, no regular file, over 4 MiB
    // or not UTF-8 is left out.
    static std::vector<std::string> readerStyleSheets(const std::filesystem::path& webRoot);
};

}
