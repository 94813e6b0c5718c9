#include <AppModel/LinkTarget.h>

#include "LexicalPath.h"

#include <PlatformKit/PercentEncoding.h>

#include <algorithm>
#include <optional>

namespace ostrel {

namespace {

bool isSchemeStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeCharacter(char c)
{
    return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Characters a URL may not hold unescaped; a text holding one is read as a path, never as an
// address with a scheme.
bool isForbiddenInURL(unsigned char c)
{
    return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{'
        || c == '|' || c == '}';
}

// The scheme of `text` when the whole text reads as an absolute URL.
std::optional<std::string> schemeOf(std::string_view text)
{
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isSchemeStart(text[0]))
        return std::nullopt;
    auto scheme = text.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter))
        return std::nullopt;
    if (std::any_of(text.begin(), text.end(), [](char c) { return isForbiddenInURL(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    std::string lowered(scheme);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered;
}

std::string_view trimmed(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

}

LinkTarget::LinkTarget(std::string_view link, const std::filesystem::path& document)
{
    auto text = trimmed(link);
    if (auto scheme = schemeOf(text)) {
        if (*scheme == "http" || *scheme == "https" || *scheme == "mailto") {
            kind = Kind::web;
            url = std::string(text);
        }
        return;
    }
    auto path = text.substr(0, std::min(text.find('#'), text.find('?')));
    if (path.empty() || path.front() == '/')
        return;
    auto decoded = percentDecodedUTF8(path);
    if (!decoded)
        return;
    kind = Kind::file;
    // The folder of an absolute document is what precedes its last "/"; repeated separators
    // go with normalising. An escaped "/" at the start makes the name absolute, which replaces
    // the folder.
    const auto& written = document.native();
    if (!written.empty() && written.front() == '/' && decoded->front() != '/') {
        auto slash = written.rfind('/');
        url = lexicallyNormalAbsolute(written.substr(0, std::max<std::size_t>(slash, 1)) + "/" + *decoded);
    } else {
        url = (document.parent_path() / *decoded).lexically_normal().string();
    }
}

}
