#include <AppModel/GitHubStandIn.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace ostrel {

namespace {

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Four dotted numbers, each 0 to 255, the first 127.
bool isLoopbackV4(std::string_view host)
{
    int parts = 0;
    while (true) {
        auto dot = host.find('.');
        auto part = host.substr(0, dot);
        // The length is checked before atoi, so the number it converts has at most three digits.
        if (!isDigits(part) || part.size() > 3 || std::atoi(std::string(part).c_str()) > 255)
            return false;
        if (parts == 0 && part != "127")
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

bool isLoopbackAddress(std::string_view address)
{
    // The last colon splits off the port, since "[::1]:8080" has colons inside its host too.
    auto colon = address.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    auto host = address.substr(0, colon);
    auto port = address.substr(colon + 1);
    if (!isDigits(port) || port.size() > 5)
        return false;
    int number = std::atoi(std::string(port).c_str());
    if (number < 1 || number > 65535)
        return false;
    return host == "localhost" || host == "[::1]" || isLoopbackV4(host);
}

}

std::optional<GitHubClientOptions> gitHubStandInOptions(const char* journeyFlag, const char* address)
{
    // Only the flag's presence counts, so an empty one is enough.
    if (!journeyFlag || !address || !isLoopbackAddress(address))
        return std::nullopt;
    GitHubClientOptions options;
    options.apiHost = address;
    options.plainHttp = true;
    return options;
}

std::optional<GitHubClientOptions> gitHubStandInOptions()
{
    return gitHubStandInOptions(std::getenv("OSTREL_E2E"), std::getenv("OSTREL_E2E_GITHUB_API"));
}

}
