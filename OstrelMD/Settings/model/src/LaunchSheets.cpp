/*
 * Decides which sheet, if any, a launch should present, and finds the release notes behind it.
 * Notes come from a file per version in "WhatsNew", or failing that from the matching section of
 * the changelog. The decision rests on stored settings: sheetToShow() reads them and records how
 * the user started, and markShown() must follow once a sheet is presented, or the same sheet is
 * chosen again.
 */
#include <Settings/LaunchSheets.h>

#include "AsciiDigit.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace ostrel {

namespace {

// The returned views point into the text, which must outlive them. There is at least one line even
// for empty input, and a trailing line break adds an empty last one.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The character after the version must end it, so "## 1.2" accepts "## 1.2, May" but not "##
// 1.2.1" or "## 1.20".
bool isHeadingFor(std::string_view line, std::string_view heading)
{
    if (!line.starts_with(heading))
        return false;
    auto rest = line.substr(heading.size());
    return rest.empty() || rest.front() == ',' || rest.front() == ' ';
}

// Issue and decision references such as " (#12, #14)" or "(ADR 3 to ADR 5)".
std::string removeReferences(const std::string& text)
{
    // The leading white space belongs to the match, so "Fixed paste (#12)." becomes "Fixed paste."
    // with no gap. Parentheses holding other words as well are left alone.
    static const char16_t* pattern
        = uR"(\s*\((?:#\d+|ADR \d+)(?:(?:,\s*|\s+to\s+)(?:#\d+|ADR \d+))*\))";
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(icu::UnicodeString(pattern), 0, status);
    // On an ICU error the notes keep their references, which is better than losing the text.
    if (U_FAILURE(status))
        return text;
    // The matcher keeps a reference to its input.
    auto input = icu::UnicodeString::fromUTF8(text);
    matcher.reset(input);
    auto replaced = matcher.replaceAll(icu::UnicodeString(), status);
    if (U_FAILURE(status))
        return text;
    std::string result;
    replaced.toUTF8String(result);
    return result;
}

std::string trimmed(std::string_view text)
{
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

}

// Orders text with digit runs compared by value, so "1.9" comes before "1.10". Returns -1, 0 or 1.
// Leading zeros don't count, which makes "1.02" equal to "1.2", and a text that is a prefix of the
// other comes first.
int numericCompare(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            auto startA = i;
            auto startB = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            auto runA = a.substr(startA, i - startA);
            auto runB = b.substr(startB, j - startB);
            // Stops at one digit so that a run of zeros still stands for 0.
            while (runA.size() > 1 && runA.front() == '0')
                runA.remove_prefix(1);
            while (runB.size() > 1 && runB.front() == '0')
                runB.remove_prefix(1);
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // correctly as text. No conversion to an integer means a long run can't overflow.
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            if (auto order = runA.compare(runB); order != 0)
                return order < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

LaunchSheets::LaunchSheets(Settings& settings, const ResourceBundle& bundle, std::string currentVersion,
    std::function<bool()> libraryExistedBeforeLaunch)
    : m_settings(settings)
    , m_bundle(bundle)
    , m_currentVersion(std::move(currentVersion))
    , m_libraryExistedBeforeLaunch(std::move(libraryExistedBeforeLaunch))
{
}

// Takes the lines after the version's heading up to the next "## " heading. A missing heading and
// a section with nothing left after clean-up both give no value.
std::optional<std::string> LaunchSheets::changelogSection(std::string_view version, std::string_view changelog)
{
    auto lines = splitLines(changelog);
    std::string heading = "## " + std::string(version);
    auto start = std::find_if(lines.begin(), lines.end(), [&](std::string_view line) { return isHeadingFor(line, heading); });
    if (start == lines.end())
        return std::nullopt;
    std::string section;
    bool first = true;
    for (auto line = start + 1; line != lines.end() && !line->starts_with("## "); ++line) {
        if (!first)
            section += '\n';
        first = false;
        // Dropping one "#" raises "### Fixed" to "## Fixed", as the version heading above it is
        // left out.
        section += line->starts_with("### ") ? line->substr(1) : *line;
    }
    auto result = trimmed(removeReferences(section));
    if (result.empty())
        return std::nullopt;
    return result;
}

std::optional<std::string> LaunchSheets::releaseNotes(std::string_view version, const ResourceBundle& bundle)
{
    if (auto notes = bundle.text("WhatsNew/" + std::string(version) + ".md"))
        return notes;
    if (auto changelog = bundle.text("CHANGELOG.md"))
        return changelogSection(version, *changelog);
    return std::nullopt;
}

// Prefers notes for the running version, then falls back to the newest file in "WhatsNew" that is
// not later than it. With files 1.9, 1.10 and 2.0 and version 1.11, the result is 1.10. The
// returned version names the notes found, which may differ from the running one.
std::optional<VersionNotes> LaunchSheets::latestReleaseNotes(const ResourceBundle& bundle, std::string_view currentVersion)
{
    if (auto notes = releaseNotes(currentVersion, bundle))
        return VersionNotes { std::string(currentVersion), std::move(*notes) };
    std::vector<std::string> names;
    for (auto& file : bundle.files("WhatsNew", "md")) {
        // Cuts off ".md", which files() has already checked to be there.
        auto name = file.substr(0, file.size() - 3);
        if (numericCompare(name, currentVersion) <= 0)
            names.push_back(std::move(name));
    }
    if (names.empty())
        return std::nullopt;
    auto newest = *std::max_element(names.begin(), names.end(),
        [](const std::string& a, const std::string& b) { return numericCompare(a, b) < 0; });
    auto notes = releaseNotes(newest, bundle);
    if (!notes)
        return std::nullopt;
    return VersionNotes { newest, std::move(*notes) };
}

// The first call stores the answer and later calls return it, so previouslyLaunched counts just
// while nothing is stored. This keeps a new user from turning into an update once a library
// exists.
bool LaunchSheets::isUpdate(Settings& settings, bool previouslyLaunched)
{
    if (!settings.contains(startedKey) || settings.stringValue(startedKey, "").empty())
        settings.setString(startedKey, previouslyLaunched ? "update" : "new");
    return settings.stringValue(startedKey, "") == "update";
}

std::optional<LaunchSheet> LaunchSheets::sheetToShow(bool openedFromOutside)
{
    bool welcomed = m_settings.boolValue(welcomedKey, false);
    std::optional<std::string> seen;
    if (m_settings.contains(whatsNewSeenKey))
        seen = m_settings.stringValue(whatsNewSeenKey, "");
    bool notes = releaseNotes(m_currentVersion, m_bundle).has_value();
    // Runs before the early return below, so that a first launch by opening a document is recorded
    // too. An empty callback counts as no earlier library.
    bool update = isUpdate(m_settings, m_libraryExistedBeforeLaunch && m_libraryExistedBeforeLaunch());

    if (openedFromOutside)
        return std::nullopt;
    // Someone who is updating skips the welcome, even with no record of having seen it.
    if (!welcomed && !update)
        return LaunchSheet::welcome;
    if (!notes)
        return std::nullopt;
    if (!seen)
        return LaunchSheet::whatsNew;
    // Compares for equality and not order, so going back to an older version shows its notes as
    // well.
    if (*seen == m_currentVersion)
        return std::nullopt;
    return LaunchSheet::whatsNew;
}

void LaunchSheets::markShown(LaunchSheet sheet)
{
    if (sheet == LaunchSheet::welcome)
        m_settings.setBool(welcomedKey, true);
    // Also stored after the welcome sheet, so a new user isn't shown the notes for that same
    // version at the next launch.
    m_settings.setString(whatsNewSeenKey, m_currentVersion);
}

std::string_view rawValue(LaunchSheet sheet)
{
    return sheet == LaunchSheet::welcome ? "welcome" : "whatsNew";
}

std::optional<LaunchSheet> launchSheetFromRawValue(std::string_view text)
{
    if (text == "welcome")
        return LaunchSheet::welcome;
    if (text == "whatsNew")
        return LaunchSheet::whatsNew;
    return std::nullopt;
}

}
