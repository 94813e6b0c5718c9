#pragma once

#include <GitHubKit/GitHubUser.h>
#include <GitHubKit/Repo.h>
#include <GitHubKit/RepoFile.h>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The REST API's payloads, decoded only, and the stored forms of the model types.
// Every decoder gives an empty value when a required key is missing or has the wrong type.
namespace ostrel::github {

struct TreeItem {
    std::string path;
    std::string type;
    std::string sha;
    std::optional<std::int64_t> size;
};

struct TreePayload {
    std::vector<TreeItem> tree;
    bool truncated = false;
};

struct ContentEntry {
    std::string name;
    std::string path;
    std::string sha;
    std::optional<std::int64_t> size;
    std::string type;

    friend bool operator==(const ContentEntry&, const ContentEntry&) = default;
};

std::optional<GitHubUser> decodeUser(std::string_view body);
// A repository object, made into a `Repo` ("owner.login" becomes `owner`).
std::optional<Repo> decodeRepoPayload(std::string_view body);
std::optional<std::vector<Repo>> decodeRepoPayloadList(std::string_view body);
std::optional<TreePayload> decodeTree(std::string_view body);
std::optional<ContentEntry> decodeContentEntry(std::string_view body);
std::optional<std::vector<ContentEntry>> decodeContentList(std::string_view body);

// ISO 8601 internet date-time ("2011-01-26T19:06:43Z", or with a "+hh:mm" offset).
std::optional<Date> parseISO8601(std::string_view text);

// Seconds since 2001-01-01 00:00:00 UTC, the reference date stored forms count from.
double secondsSinceReferenceDate(Date date);
Date dateFromReferenceSeconds(double seconds);

// Stored forms: "pushedAt" as seconds since the reference date; absent optionals left out.
nlohmann::json encodeRepo(const Repo& repo);
std::optional<Repo> decodeRepo(const nlohmann::json& json);
// Empty when a text field is not UTF-8.
std::optional<std::string> encodeRepoList(const std::vector<Repo>& repos);
std::optional<std::vector<Repo>> decodeRepoList(std::string_view data);
nlohmann::json encodeRepoFile(const RepoFile& file);
std::optional<RepoFile> decodeRepoFile(const nlohmann::json& json);

}
