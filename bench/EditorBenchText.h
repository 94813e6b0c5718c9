#pragma once

#include <string>

namespace ostrel::bench {

// A markdown document of at least `units` UTF-16 units, made of one paragraph of every span kind.
inline std::u16string markdownText(std::size_t units)
{
    const std::u16string paragraph = u"## Section heading\n\nSome text with **strong words**, *emphasis*, `code` and a "
                                     u"[link](https://example.org \"title\").\n- item one\n- item two\n\n```\nlet x = 1\n```\n\n";
    std::u16string text;
    text.reserve(units + paragraph.size());
    while (text.size() < units)
        text += paragraph;
    return text;
}

}
