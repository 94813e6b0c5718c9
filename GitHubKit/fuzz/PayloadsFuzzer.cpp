/*
 * Feeds one input to each JSON decoder in turn and ignores most results, so what it looks for is a
 * crash or an escaping exception. Only the repository list must also survive a round trip: what
 * decodes has to encode, and decode again to an equal list.
 */
#include "PayloadsPrivate.h"

#include <GitHubKit/GitHubError.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

// Every payload decoder and the stored forms, over the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ostrel::github;
    std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)decodeUser(body);
    (void)decodeRepoPayload(body);
    (void)decodeRepoPayloadList(body);
    (void)decodeTree(body);
    (void)decodeContentEntry(body);
    (void)decodeContentList(body);
    if (auto repos = decodeRepoList(body)) {
        auto encoded = encodeRepoList(*repos);
        if (!encoded || decodeRepoList(*encoded) != repos)
            __builtin_trap();
    }
    // With exceptions off, malformed text yields a discarded value, which decodeRepoFile also has
    // to cope with.
    auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (auto file = decodeRepoFile(json))
        (void)decodeRepoFile(encodeRepoFile(*file));
    (void)ostrel::GitHubError::ssoURL(body);
    return 0;
}
