#pragma once

#include <SupportKit/ServiceURL.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Where the support services are, from the application's resource "support.json": the ticket
// gateway's base URL, the tenant of the ticket endpoint and the support-pass service's base URL.
// A build without the resource has no Contact Support form.
struct SupportConfig {
    ServiceURL gateway;
    std::string tenant;
    ServiceURL licensing;

    // A JSON object with the texts "gateway", "tenant" and "licensing" (further members are
    // ignored). Empty when a member is missing or not a text, or a URL is not one the services
    // may be reached at (https, or http to a loopback host).
    static std::optional<SupportConfig> decode(std::string_view json);
    // The file's contents decoded; empty when it cannot be read (or is larger than any
    // configuration) or does not decode.
    static std::optional<SupportConfig> fromFile(const std::filesystem::path& file);
    // The application's own configuration: "support.json" in its resource folder
    // (<prefix>/share/ostrelmd beside the program, else the install prefix's). Worked out once
    // per process, on first use, from any thread.
    static const std::optional<SupportConfig>& fromBundle();

    friend bool operator==(const SupportConfig&, const SupportConfig&) = default;
};

}
