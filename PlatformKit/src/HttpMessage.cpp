/*
 * Keeps header fields as an ordered list of name and value pairs, so one name may occur several
 * times. Lookup, replacement and removal share one name comparison that ignores ASCII case.
 */
#include <PlatformKit/HttpMessage.h>

#include <algorithm>

namespace ostrel {

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields)
    : m_fields(fields)
{
}

bool HttpHeaders::namesEqual(std::string_view a, std::string_view b)
{
    // The size test comes first because std::equal reads b for as long as a lasts.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

void HttpHeaders::add(std::string name, std::string value)
{
    m_fields.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::set(std::string name, std::string value)
{
    // Drops each field of that name first, so the new one ends up single and last. This must
    // precede the move of name.
    remove(name);
    add(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name)
{
    std::erase_if(m_fields, [&](const Field& field) { return namesEqual(field.first, name); });
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const
{
    for (const auto& field : m_fields) {
        if (namesEqual(field.first, name))
            return field.second;
    }
    return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const
{
    std::vector<std::string> result;
    for (const auto& field : m_fields) {
        if (namesEqual(field.first, name))
            result.push_back(field.second);
    }
    return result;
}

}
