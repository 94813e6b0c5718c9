/*
 * Converts between JSON and the repository, file, tree and user types, for two sources: GitHub's
 * replies, with keys such as "default_branch", and the app's own saved data, with keys such as
 * "defaultBranch". Decoders check each field's type before reading it and return nullopt on the
 * first mismatch, so callers get a complete value or none. Arrays share one decoding loop, and one
 * bad element rejects the whole list. Dates arrive as ISO 8601 text from GitHub but are saved as
 * seconds counted from 2001.
 */
#include "PayloadsPrivate.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>

namespace ostrel::github {

using nlohmann::json;

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double referenceDateOffset = 978307200.0;

std::optional<json> parse(std::string_view body)
{
    // With exceptions off, malformed or empty input yields a discarded value, which becomes
    // nullopt here.
    json parsed = json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// The pointer refers into the given object and is valid only while that object lives, so callers
// keep the parsed document in a local variable.
const json* member(const json& object, const char* key)
{
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A missing key, null and a value of another type all give nullopt; an empty string is accepted.
std::optional<std::string> requiredString(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// Missing and null are both absent; any other type is a decoding failure.
template<typename T, typename Check>
bool optionalValue(const json& object, const char* key, Check check, std::optional<T>& out)
{
    const json* value = member(object, key);
    if (!value || value->is_null())
        return true;
    // The check has to come before get, which throws on a wrong type and converts between number
    // types without complaint.
    if (!check(*value))
        return false;
    out = value->get<T>();
    return true;
}

bool isInteger(const json& value)
{
    // The parser holds non-negative integers as unsigned, so values above INT64_MAX must be
    // refused here or they would wrap to negative when read as 64-bit signed. Numbers written with
    // a fraction, such as 1.0, are not integers.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX);
    return value.is_number_integer();
}

// Reads a repository as GitHub sends it. Owner, name, visibility and default branch are required;
// the description and push date may be missing or null.
std::optional<Repo> repoFromPayload(const json& object)
{
    if (!object.is_object())
        return std::nullopt;
    Repo repo;
    auto name = requiredString(object, "name");
    const json* owner = member(object, "owner");
    const json* isPrivate = member(object, "private");
    auto defaultBranch = requiredString(object, "default_branch");
    if (!name || !owner || !owner->is_object() || !isPrivate || !isPrivate->is_boolean() || !defaultBranch)
        return std::nullopt;
    auto login = requiredString(*owner, "login");
    if (!login)
        return std::nullopt;
    repo.owner = *login;
    repo.name = *name;
    repo.isPrivate = isPrivate->get<bool>();
    repo.defaultBranch = *defaultBranch;
    if (!optionalValue(object, "description", [](const json& v) { return v.is_string(); }, repo.description))
        return std::nullopt;
    if (const json* pushedAt = member(object, "pushed_at"); pushedAt && !pushedAt->is_null()) {
        if (!pushedAt->is_string())
            return std::nullopt;
        // A date that is present but unreadable rejects the repository, unlike a null one, so a
        // format problem is not mistaken for a repository without pushes.
        repo.pushedAt = parseISO8601(pushedAt->get<std::string>());
        if (!repo.pushedAt)
            return std::nullopt;
    }
    return repo;
}

// The type stays plain text and is not checked against known values; markdownFiles picks out "dir"
// and "file" and passes over the rest.
std::optional<ContentEntry> contentFromPayload(const json& object)
{
    if (!object.is_object())
        return std::nullopt;
    ContentEntry entry;
    auto name = requiredString(object, "name");
    auto path = requiredString(object, "path");
    auto sha = requiredString(object, "sha");
    auto type = requiredString(object, "type");
    if (!name || !path || !sha || !type)
        return std::nullopt;
    entry.name = *name;
    entry.path = *path;
    entry.sha = *sha;
    entry.type = *type;
    if (!optionalValue(object, "size", isInteger, entry.size))
        return std::nullopt;
    return entry;
}

// An empty array gives an empty vector, which differs from the nullopt returned for a body that is
// not an array or holds an element that cannot be decoded.
template<typename T, typename Decode>
std::optional<std::vector<T>> decodeArray(std::string_view body, Decode decode)
{
    auto parsed = parse(body);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    std::vector<T> items;
    items.reserve(parsed->size());
    for (const auto& element : *parsed) {
        auto item = decode(element);
        if (!item)
            return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

// Reads exactly count ASCII digits, so "2024" goes 2, 20, 202, 2024. It returns -1 when the text
// is too short or holds anything else, signs and spaces included.
int digits(std::string_view text, size_t at, size_t count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}

std::optional<GitHubUser> decodeUser(std::string_view body)
{
    auto parsed = parse(body);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    auto login = requiredString(*parsed, "login");
    if (!login)
        return std::nullopt;
    return GitHubUser { *login };
}

std::optional<Repo> decodeRepoPayload(std::string_view body)
{
    auto parsed = parse(body);
    if (!parsed)
        return std::nullopt;
    // No object check is needed here, because repoFromPayload makes its own.
    return repoFromPayload(*parsed);
}

std::optional<std::vector<Repo>> decodeRepoPayloadList(std::string_view body)
{
    return decodeArray<Repo>(body, repoFromPayload);
}

// The truncated flag is required: without it the caller could not tell a full tree from a partial
// one that needs the folder walk.
std::optional<TreePayload> decodeTree(std::string_view body)
{
    auto parsed = parse(body);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const json* tree = member(*parsed, "tree");
    const json* truncated = member(*parsed, "truncated");
    if (!tree || !tree->is_array() || !truncated || !truncated->is_boolean())
        return std::nullopt;
    TreePayload payload;
    payload.truncated = truncated->get<bool>();
    payload.tree.reserve(tree->size());
    for (const auto& element : *tree) {
        if (!element.is_object())
            return std::nullopt;
        auto path = requiredString(element, "path");
        auto type = requiredString(element, "type");
        auto sha = requiredString(element, "sha");
        if (!path || !type || !sha)
            return std::nullopt;
        // Filled by position, so the order must match the fields of TreeItem. The size is added
        // next and stays empty when the entry has none.
        TreeItem item { *path, *type, *sha, std::nullopt };
        if (!optionalValue(element, "size", isInteger, item.size))
            return std::nullopt;
        payload.tree.push_back(std::move(item));
    }
    return payload;
}

std::optional<ContentEntry> decodeContentEntry(std::string_view body)
{
    auto parsed = parse(body);
    if (!parsed)
        return std::nullopt;
    return contentFromPayload(*parsed);
}

std::optional<std::vector<ContentEntry>> decodeContentList(std::string_view body)
{
    return decodeArray<ContentEntry>(body, contentFromPayload);
}

// The shortest form has 20 characters, 19 for date and time plus "Z". Fractional seconds are
// refused, since whatever follows the seconds must be exactly a zone.
std::optional<Date> parseISO8601(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SS then "Z" or "+hh:mm" / "-hh:mm".
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't')
        || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // A part that is not numeric comes back as -1 and falls below the lower bounds tested next, so
    // it needs no check of its own. A second of 60 is let through for leap seconds and runs into
    // the next minute.
    int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // Dates are nanosecond time points; years outside 1678 to 2261 do not fit.
    if (year < 1678 || year > 2261 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 60)
        return std::nullopt;
    std::chrono::year_month_day date { std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
        std::chrono::day(static_cast<unsigned>(day)) };
    // Catches days the month does not have, such as 30 February or 29 February in 2023; this is
    // also the only upper limit on the day.
    if (!date.ok())
        return std::nullopt;
    std::string_view zone = text.substr(19);
    int offsetMinutes = 0;
    if (zone == "Z" || zone == "z") {
        offsetMinutes = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int offsetHours = digits(zone, 1, 2), offsetMins = digits(zone, 4, 2);
        if (offsetHours < 0 || offsetHours > 23 || offsetMins < 0 || offsetMins > 59)
            return std::nullopt;
        // Minutes east of UTC: "+02:00" gives 120 and "-05:30" gives -330.
        offsetMinutes = (offsetHours * 60 + offsetMins) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    auto days = std::chrono::sys_days(date);
    // Local time minus the offset is UTC. For "2024-03-01T01:30:00+02:00" the minutes are 30 - 120
    // = -90, and one hour less 90 minutes lands on 23:30 of 29 February. Durations carry over day
    // and month borders by themselves.
    auto seconds = days + std::chrono::hours(hour) + std::chrono::minutes(minute - offsetMinutes)
        + std::chrono::seconds(second);
    return std::chrono::time_point_cast<Date::duration>(seconds);
}

// Midnight UTC on 2 January 2001 is 978393600 seconds after 1970 and gives 86400; dates before
// 2001 come out negative.
double secondsSinceReferenceDate(Date date)
{
    return std::chrono::duration<double>(date.time_since_epoch()).count() - referenceDateOffset;
}

// Reverses secondsSinceReferenceDate. Both must use the same offset, or dates already saved would
// shift when read back.
Date dateFromReferenceSeconds(double seconds)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds + referenceDateOffset)));
}

// Writes the saved form, whose keys decodeRepo expects; renaming one here alone makes existing
// data unreadable. Empty optional fields are left out rather than written as null.
json encodeRepo(const Repo& repo)
{
    json object = {
        { "owner", repo.owner },
        { "name", repo.name },
        { "isPrivate", repo.isPrivate },
        { "defaultBranch", repo.defaultBranch },
    };
    if (repo.description)
        object["description"] = *repo.description;
    if (repo.pushedAt)
        object["pushedAt"] = secondsSinceReferenceDate(*repo.pushedAt);
    return object;
}

namespace {

// Dates are nanosecond time points, which reach about 292 years either side of 1970.
bool isStorableSeconds(const json& value)
{
    if (!value.is_number())
        return false;
    double seconds = value.get<double>();
    return std::isfinite(seconds) && std::fabs(seconds) < 9.0e9;
}

}

// Reads what encodeRepo wrote. It is no substitute for repoFromPayload: here the owner is a plain
// string and the push date a number.
std::optional<Repo> decodeRepo(const json& object)
{
    if (!object.is_object())
        return std::nullopt;
    auto owner = requiredString(object, "owner");
    auto name = requiredString(object, "name");
    const json* isPrivate = member(object, "isPrivate");
    auto defaultBranch = requiredString(object, "defaultBranch");
    if (!owner || !name || !isPrivate || !isPrivate->is_boolean() || !defaultBranch)
        return std::nullopt;
    // Filled by position: owner, name, visibility, default branch, then description and push date,
    // which are set below if present.
    Repo repo { *owner, *name, isPrivate->get<bool>(), *defaultBranch, std::nullopt, std::nullopt };
    if (!optionalValue(object, "description", [](const json& v) { return v.is_string(); }, repo.description))
        return std::nullopt;
    std::optional<double> pushedAt;
    if (!optionalValue(object, "pushedAt", isStorableSeconds, pushedAt))
        return std::nullopt;
    if (pushedAt)
        repo.pushedAt = dateFromReferenceSeconds(*pushedAt);
    return repo;
}

std::optional<std::string> encodeRepoList(const std::vector<Repo>& repos)
{
    json array = json::array();
    for (const auto& repo : repos)
        array.push_back(encodeRepo(repo));
    // dump throws when a string is not valid UTF-8. The failure becomes nullopt, so the caller can
    // keep what it saved before.
    try {
        return array.dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// One damaged entry loses the whole list, as decodeArray does not skip elements.
std::optional<std::vector<Repo>> decodeRepoList(std::string_view data)
{
    return decodeArray<Repo>(data, [](const json& element) { return decodeRepo(element); });
}

// Saves what is needed to find the file again, with sha and size only when known. decodeRepoFile
// reads the same keys.
json encodeRepoFile(const RepoFile& file)
{
    json object = {
        { "owner", file.owner },
        { "repo", file.repo },
        { "ref", file.ref },
        { "path", file.path },
    };
    if (file.sha)
        object["sha"] = *file.sha;
    if (file.size)
        object["size"] = *file.size;
    return object;
}

std::optional<RepoFile> decodeRepoFile(const json& object)
{
    if (!object.is_object())
        return std::nullopt;
    auto owner = requiredString(object, "owner");
    auto repo = requiredString(object, "repo");
    auto ref = requiredString(object, "ref");
    auto path = requiredString(object, "path");
    if (!owner || !repo || !ref || !path)
        return std::nullopt;
    RepoFile file { *owner, *repo, *ref, *path, std::nullopt, std::nullopt };
    // A missing sha or size leaves the field empty, but one of the wrong type rejects the file.
    if (!optionalValue(object, "sha", [](const json& v) { return v.is_string(); }, file.sha))
        return std::nullopt;
    if (!optionalValue(object, "size", isInteger, file.size))
        return std::nullopt;
    return file;
}

}
