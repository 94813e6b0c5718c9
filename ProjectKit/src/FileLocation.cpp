/*
 * Builds the web address of a repository file from its parts and wraps it in a FileLocation. The
 * host goes in as given; the rest is percent-encoded.
 */
#include <ProjectKit/FileLocation.h>

#include <cstdio>

namespace ostrel {

namespace {

// Percent-encodes what a URL path cannot hold; "/" separates segments and stays.
std::string encodedPath(std::string_view path)
{
    std::string result;
    for (unsigned char c : path) {
        // "%", "?" and "#" are not in the list, so a file name cannot start a query or fragment.
        // Encoding goes byte by byte: "é" in UTF-8 becomes "%C3%A9".
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            result.push_back(static_cast<char>(c));
        } else {
            // Room for "%", two hex digits and the terminator.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            result += escaped;
        }
    }
    return result;
}

}

FileLocation FileLocation::forRemote(const RepoFile& remote, const Uuid& pointerID, std::string_view webHost)
{
    std::string url = "https://" + std::string(webHost)
        + encodedPath("/" + remote.owner + "/" + remote.repo + "/blob/" + remote.ref + "/" + remote.path);
    return FileLocation { pointerID, url, remote.name(), false, url, remote };
}

}
