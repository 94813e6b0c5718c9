#pragma once

#include <Settings/LaunchSheet.h>
#include <Settings/ResourceBundle.h>

#include <PlatformKit/Settings.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel {

// Release notes of one version.
struct VersionNotes {
    std::string version;
    std::string markdown;

    friend bool operator==(const VersionNotes&, const VersionNotes&) = default;
};

// Decides whether a reader window greets the user with the welcome panel or the release notes
// of the running version, and records the panels seen, in the settings "launch.welcomed",
// "launch.whatsNewSeen" and "launch.started". Main thread only.
class LaunchSheets final : public LaunchSheetDecider {
public:
    static constexpr std::string_view welcomedKey = "launch.welcomed";
    static constexpr std::string_view whatsNewSeenKey = "launch.whatsNewSeen";
    static constexpr std::string_view startedKey = "launch.started";

    // `settings` and `bundle` must outlive this object. `libraryExistedBeforeLaunch` is asked
    // on every decision.
    LaunchSheets(Settings& settings, const ResourceBundle& bundle, std::string currentVersion,
        std::function<bool()> libraryExistedBeforeLaunch);

    std::optional<LaunchSheet> sheetToShow(bool openedFromOutside) override;
    void markShown(LaunchSheet sheet) override;

    const std::string& currentVersion() const { return m_currentVersion; }

    // The notes of `version`: "WhatsNew/<version>.md" as it stands (even empty), else that
    // version's section of "CHANGELOG.md"; empty when neither gives any.
    static std::optional<std::string> releaseNotes(std::string_view version, const ResourceBundle& bundle);
    // The section under the heading "## <version>" (the heading line may go on after a comma or
    // a space), its "### " headings raised one level, issue and decision references removed,
    // trimmed; empty when there is none or it is blank. Lines split at line feeds only.
    static std::optional<std::string> changelogSection(std::string_view version, std::string_view changelog);
    // The notes of the running version, else of the newest earlier version in "WhatsNew".
    static std::optional<VersionNotes> latestReleaseNotes(const ResourceBundle& bundle, std::string_view currentVersion);
    // Writes "launch.started" on first use ("update" when the library existed, else "new");
    // whether it holds "update".
    static bool isUpdate(Settings& settings, bool previouslyLaunched);

private:
    Settings& m_settings;
    const ResourceBundle& m_bundle;
    std::string m_currentVersion;
    std::function<bool()> m_libraryExistedBeforeLaunch;
};

// Digit runs compared as numbers, everything else character by character: 1.9 < 1.10.
int numericCompare(std::string_view a, std::string_view b);

}
