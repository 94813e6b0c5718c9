/*
 * Parses arbitrary text as a repository reference and aborts when an accepted one has an empty or
 * overlong owner or name.
 */
#include <GitHubKit/RepoReference.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // ParseError is the normal refusal; an exception of another type escapes and ends the run.
    try {
        auto reference = ostrel::RepoReference::parse(text);
        // Whatever is accepted is a valid owner and repository name.
        if (reference.owner.empty() || reference.owner.size() > 39 || reference.repo.empty() || reference.repo.size() > 100)
            std::abort();
    } catch (const ostrel::RepoReference::ParseError&) {
    }
    return 0;
}
