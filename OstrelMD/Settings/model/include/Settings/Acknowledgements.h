#pragma once

#include <Settings/ResourceBundle.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The outside works the application carries, each with its version and licence, and their
// licence texts.
struct Acknowledgements {
    struct Library {
        std::string name;
        std::string version;
        std::string licence;
        // Licence text files, in display order.
        std::vector<std::string> files;

        // "15.0.3, MIT".
        std::string valueText() const { return version + ", " + licence; }
    };

    static constexpr std::string_view updateEngineName = "the Ostrel MD update engine";
    static constexpr std::string_view missingLicence = "The licence text is missing from this build.";

    // The web libraries, the typewriter font and sounds, then the system libraries the program
    // links, in display order.
    static std::span<const Library> libraries();
    static std::string introduction();

    // The text of a licence file: from the rendering resources' "Licenses" folder when the file
    // is there, else "Licenses/<name>" of the bundle; the missing-licence sentence when neither
    // has it as UTF-8.
    static std::string licenceText(std::string_view fileName, const std::optional<std::filesystem::path>& licenses,
        const ResourceBundle& bundle);
};

}
