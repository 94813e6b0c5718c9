#pragma once

#include <GitHubKit/GitHubClient.h>

#include <optional>

namespace ostrel {

// Journeys run the whole program against a stand-in for the GitHub API on this machine. The
// stand-in's "host:port" is read from OSTREL_E2E_GITHUB_API only while OSTREL_E2E is set, and
// only a loopback host is taken (127.0.0.0/8, localhost, [::1]); otherwise, and always outside
// journeys, the answer is empty and the real API stays in place.
std::optional<GitHubClientOptions> gitHubStandInOptions();
// The same decision on given values; null stands for an unset variable.
std::optional<GitHubClientOptions> gitHubStandInOptions(const char* journeyFlag, const char* address);

}
