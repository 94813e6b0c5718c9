#pragma once

#include <Settings/ResourceBundle.h>

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

enum class HelpGroup { gettingStarted, readingAndEditing, organising, changesAndHistory, importAndExport, settingsAndPrivacy };

inline constexpr std::array<HelpGroup, 6> allHelpGroups { HelpGroup::gettingStarted, HelpGroup::readingAndEditing,
    HelpGroup::organising, HelpGroup::changesAndHistory, HelpGroup::importAndExport, HelpGroup::settingsAndPrivacy };

// "Getting Started", "Import, Export and GitHub", ...
std::string_view title(HelpGroup group);

// One page of the help: its id names the page file ("<folder>/<id>.md") and the selection.
struct HelpTopic {
    std::string_view id;
    std::string_view title;
    // A symbolic icon name shown beside the title.
    std::string_view symbol;
    HelpGroup group;
    std::string_view folder;

    friend bool operator==(const HelpTopic&, const HelpTopic&) = default;

    // The 26 topics in menu order.
    static std::span<const HelpTopic> all();
    static std::vector<HelpTopic> topics(HelpGroup group);
    // Exact match; empty when no topic has the id.
    static std::optional<HelpTopic> topic(std::string_view id);

    // "Pages/reading.md".
    std::string pagePath() const;
    // The page on disk, when the bundle has one there.
    std::optional<std::filesystem::path> pageURL(const ResourceBundle& bundle) const;
    // The page's markdown; a heading with the title and a missing-page sentence when the page
    // is missing or not UTF-8.
    std::string pageText(const ResourceBundle& bundle) const;

    // Every topic whose title and page, lowercased, contain each whitespace-separated word of
    // the lowercased query; all topics for a blank query. Table order; pages read afresh.
    static std::vector<HelpTopic> search(std::string_view query, const ResourceBundle& bundle);
};

inline constexpr std::string_view helpTopicKey = "help.topic";
inline constexpr std::string_view helpTopicDefault = "getting-started";
inline constexpr std::string_view missingHelpPageSentence = "This page is missing from this build.";

// Where an activated link in a help page goes.
struct HelpLinkTarget {
    enum class Kind {
        topic, // another help page: `topic` is its id
        external, // http, https or mailto: handed to the desktop
        ignored,
    };
    Kind kind = Kind::ignored;
    std::string topic;

    friend bool operator==(const HelpLinkTarget&, const HelpLinkTarget&) = default;
};

// A link to "<id>.md" (extension in any case, id exact) selects that topic; otherwise an
// http, https or mailto link (scheme in any case) goes out; anything else is ignored.
HelpLinkTarget helpLinkTarget(std::string_view url);

}
