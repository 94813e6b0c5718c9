/*
 * Keeps a fixed table of help topics and answers lookups by group, by id and by search words. A
 * topic carries no page text itself: its folder and id make a path, and the ResourceBundle passed
 * in supplies the Markdown under that path. Search reads the pages through the same route, so it
 * matches what a reader would see. The link function ties the pages together by mapping a URL back
 * to a topic id, or else sorting it by scheme.
 */
#include <Settings/HelpTopic.h>

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace ostrel {

namespace {

using enum HelpGroup;

// Row order is what callers see from all(), topics() and an empty search. The id doubles as the
// page's file name and the last field as its folder, so "find" leads to "Pages/find.md" and
// "updates" to "HelpPages/updates.md". Renaming an id therefore means renaming its page and the
// links that point to it.
constexpr std::array<HelpTopic, 26> topicTable { {
    { "getting-started", "Getting Started", "starred-symbolic", gettingStarted, "Pages" },
    { "keyboard-shortcuts", "Keyboard Shortcuts", "input-keyboard-symbolic", gettingStarted, "Pages" },
    { "reading", "Reading", "accessories-dictionary-symbolic", readingAndEditing, "Pages" },
    { "editing", "Editing", "document-edit-symbolic", readingAndEditing, "Pages" },
    { "rich-text", "Rich Text and the Format Bar", "format-text-bold-symbolic", readingAndEditing, "Pages" },
    { "writing-desk", "Focus and the Zivodav Eror", "input-keyboard-symbolic", readingAndEditing, "Pages" },
    { "find", "Find", "edit-find-symbolic", readingAndEditing, "Pages" },
    { "outline", "Outline and Backlinks", "format-indent-more-symbolic", readingAndEditing, "Pages" },
    { "info", "Document Info", "dialog-information-symbolic", readingAndEditing, "Pages" },
    { "quick-look", "Quick Look", "view-reveal-symbolic", readingAndEditing, "Pages" },
    { "library", "Library and Home", "user-home-symbolic", organising, "Pages" },
    { "projects", "Projects and Groups", "view-grid-symbolic", organising, "Pages" },
    { "labels", "Labels", "bookmark-new-symbolic", organising, "Pages" },
    { "folders", "Folders", "folder-symbolic", organising, "Pages" },
    { "recents", "Recents", "document-open-recent-symbolic", organising, "Pages" },
    { "file-commands", "File and Folder Commands", "edit-copy-symbolic", organising, "Pages" },
    { "live-updates", "Live Updates and Conflicts", "view-refresh-symbolic", changesAndHistory, "Pages" },
    { "moved-and-missing", "Moved and Missing Files", "dialog-warning-symbolic", changesAndHistory, "Pages" },
    { "version-history", "Version History", "document-revert-symbolic", changesAndHistory, "Pages" },
    { "convert-word", "Convert a Word Document", "x-office-document-symbolic", importAndExport, "Pages" },
    { "export", "Export and Share", "document-send-symbolic", importAndExport, "Pages" },
    { "github", "GitHub", "network-server-symbolic", importAndExport, "Pages" },
    { "settings", "Settings", "emblem-system-symbolic", settingsAndPrivacy, "Pages" },
    { "privacy", "Privacy", "security-high-symbolic", settingsAndPrivacy, "Pages" },
    { "support", "Contact Support", "mail-unread-symbolic", settingsAndPrivacy, "Pages" },
    { "updates", "Updates", "software-update-available-symbolic", settingsAndPrivacy, "HelpPages" },
} };

std::string lowercased(std::string_view text)
{
    // The length is passed because a string_view need not end in a null byte. GLib allocates the
    // result, so it is copied and then freed with g_free.
    char* folded = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(folded ? folded : "");
    g_free(folded);
    return result;
}

// Meant for file extensions and URL schemes, which need no Unicode folding. The cast to unsigned
// char matters because std::tolower is undefined for negative values.
std::string asciiLowercased(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Lowercases first, so the words can be compared directly with page text folded by the same
// function. Runs of white space yield no empty words: "Find  Text" gives "find" and "text", and a
// blank query gives an empty list.
std::vector<std::string> wordsOf(std::string_view query)
{
    std::vector<std::string> words;
    auto text = lowercased(query);
    // Unicode white space, as the text is split on it.
    const char* cursor = text.c_str();
    std::string word;
    while (*cursor) {
        gunichar c = g_utf8_get_char(cursor);
        const char* next = g_utf8_next_char(cursor);
        if (g_unichar_isspace(c)) {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is gathered.
            word.clear();
        } else {
            // Appends the whole UTF-8 sequence between the two pointers, so a multibyte character
            // is not split.
            word.append(cursor, next);
        }
        cursor = next;
    }
    // The last word has no white space after it to trigger the push inside the loop.
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

}

std::string_view title(HelpGroup group)
{
    switch (group) {
    case gettingStarted: return "Getting Started";
    case readingAndEditing: return "Reading and Editing";
    case organising: return "Organising";
    case changesAndHistory: return "Changes and History";
    case importAndExport: return "Import, Export and GitHub";
    case settingsAndPrivacy: return "Settings and Privacy";
    }
    return "";
}

std::span<const HelpTopic> HelpTopic::all()
{
    return topicTable;
}

std::vector<HelpTopic> HelpTopic::topics(HelpGroup group)
{
    std::vector<HelpTopic> result;
    std::copy_if(topicTable.begin(), topicTable.end(), std::back_inserter(result),
        [group](const HelpTopic& topic) { return topic.group == group; });
    return result;
}

std::optional<HelpTopic> HelpTopic::topic(std::string_view id)
{
    for (const auto& topic : topicTable) {
        if (topic.id == id)
            return topic;
    }
    return std::nullopt;
}

std::string HelpTopic::pagePath() const
{
    return std::string(folder) + "/" + std::string(id) + ".md";
}

std::optional<std::filesystem::path> HelpTopic::pageURL(const ResourceBundle& bundle) const
{
    return bundle.filePath(pagePath());
}

// Does not fail when the page can't be read: it builds a small Markdown page from the title and a
// fixed sentence, so callers can render the result without a check.
std::string HelpTopic::pageText(const ResourceBundle& bundle) const
{
    if (auto text = bundle.text(pagePath()))
        return *text;
    return "# " + std::string(title) + "\n\n" + std::string(missingHelpPageSentence) + "\n";
}

// Keeps a topic when every query word occurs somewhere in its title or page, in whatever order.
// Words match as substrings, so "edit" also finds "editing". Pages are read from the bundle again
// on each search that has words.
std::vector<HelpTopic> HelpTopic::search(std::string_view query, const ResourceBundle& bundle)
{
    auto words = wordsOf(query);
    if (words.empty())
        return { topicTable.begin(), topicTable.end() };
    std::vector<HelpTopic> kept;
    for (const auto& topic : topicTable) {
        // The title is put in front so that a topic can be found by name even when its page lacks
        // those words. Since query words hold no white space, the line break keeps a match from
        // running across the two parts.
        auto text = lowercased(std::string(topic.title) + "\n" + topic.pageText(bundle));
        bool matches = std::all_of(words.begin(), words.end(),
            [&text](const std::string& word) { return text.find(word) != std::string::npos; });
        if (matches)
            kept.push_back(topic);
    }
    return kept;
}

// Tries the last path segment as a help page first, then looks at the scheme. "Pages/find.md#top"
// loses its fragment, leaves "find.md" and becomes the topic "find". A page name that matches no
// topic falls through to the scheme test, and whatever that doesn't recognise gets the default
// target.
HelpLinkTarget helpLinkTarget(std::string_view url)
{
    // The path without query or fragment.
    auto path = url;
    if (auto end = path.find_first_of("?#"); end != std::string_view::npos)
        path = path.substr(0, end);
    auto slash = path.rfind('/');
    auto last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Requiring a dot past position 0 rules out a bare ".md", which would have an empty id.
    if (auto dot = last.rfind('.'); dot != std::string_view::npos && dot > 0) {
        if (asciiLowercased(last.substr(dot + 1)) == "md") {
            char* unescaped = g_uri_unescape_segment(last.data(), last.data() + dot, nullptr);
            // The unescape call returns null for a malformed escape. The id is then empty, matches
            // no row, and the URL goes on to the scheme check.
            std::string id(unescaped ? unescaped : "");
            g_free(unescaped);
            if (HelpTopic::topic(id))
                return { HelpLinkTarget::Kind::topic, id };
        }
    }
    std::string scheme;
    if (auto colon = url.find(':'); colon != std::string_view::npos) {
        // A colon alone doesn't prove a scheme, since it may sit inside a relative path. In
        // "a/b:c" the candidate "a/b" holds a slash, fails the character test and leaves the
        // scheme empty.
        auto candidate = url.substr(0, colon);
        bool valid = !candidate.empty() && std::isalpha(static_cast<unsigned char>(candidate.front()))
            && std::all_of(candidate.begin(), candidate.end(), [](char c) {
                   return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
               });
        if (valid)
            scheme = asciiLowercased(candidate);
    }
    if (scheme == "http" || scheme == "https" || scheme == "mailto")
        return { HelpLinkTarget::Kind::external, {} };
    return {};
}

}
