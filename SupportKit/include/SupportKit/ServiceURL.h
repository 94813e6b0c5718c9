#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The base address of a support service: an absolute https URL, or plain http to a loopback
// host (127.0.0.0/8, ::1, "localhost") for tests, so a bearer pass never travels in the clear.
class ServiceURL {
public:
    // Empty for anything else: another scheme, no host, user information, spaces or control
    // characters, a malformed port.
    static std::optional<ServiceURL> parse(std::string_view text);

    const std::string& text() const { return m_text; }

    // The URL with `path` appended as path components: its slashes separate components, empty
    // components are dropped and characters a path may not hold are percent-encoded. A query or
    // fragment of the base stays at the end.
    std::string appending(std::string_view path) const;

    friend bool operator==(const ServiceURL&, const ServiceURL&) = default;

private:
    std::string m_text;
    // Where the path ends: the start of the query or fragment, or the end of the text.
    std::size_t m_pathEnd = 0;
};

}
