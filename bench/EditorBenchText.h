#pragma once

#include <filesystem>
#include <fstream>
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

// Writes a long document of numbered sections of ordinary paragraphs to `path`, at least `bytes` long.
inline void writeSectionedMarkdown(const std::filesystem::path& path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    std::string section;
    for (int paragraph = 0; paragraph < 40; ++paragraph)
        section += "Some *emphasis*, a [link](https://example.org) and `code` in a paragraph of ordinary length.\n\n";
    std::size_t written = 0;
    for (int number = 1; written < bytes; ++number) {
        std::string heading = "## Section " + std::to_string(number) + "\n\n";
        out << heading << section;
        written += heading.size() + section.size();
    }
}

}
