#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

// Header fields in the order they were added. Names compare case-insensitively (ASCII).
class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    // Appends a field, keeping any earlier field of the same name.
    void add(std::string name, std::string value);
    // Replaces every field of that name with one field.
    void set(std::string name, std::string value);
    void remove(std::string_view name);

    // The first field of that name; empty when there is none.
    std::optional<std::string> value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }

    const std::vector<Field>& fields() const { return m_fields; }
    bool empty() const { return m_fields.empty(); }

    static bool namesEqual(std::string_view a, std::string_view b);

private:
    std::vector<Field> m_fields;
};

struct HttpRequest {
    std::string method = "GET";
    // An absolute https URL; http only to loopback hosts (127.0.0.0/8, ::1, "localhost").
    std::string url {};
    HttpHeaders headers {};
    std::string body {};
    // The whole exchange, redirects included, must finish within this time.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // When set, the exchange also fails as timed out once no byte has arrived or left for this
    // long; setting up a connection counts as waiting. A slow body that keeps coming is bounded
    // by `timeout` alone.
    std::optional<std::chrono::milliseconds> idleTimeout {};
    // Largest body (after content decoding) accepted; a bigger one ends the transfer as soon
    // as the limit is passed.
    std::size_t maxResponseBytes = 16 * 1024 * 1024;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers {};
    std::string body {};
    // The URL that answered, after redirects.
    std::string url {};
};

}
