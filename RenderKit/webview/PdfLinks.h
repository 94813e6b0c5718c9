#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// What the printed page held that a PDF can point at, in document order: links with their text,
// and the elements in-document links lead to.
struct PdfLinkItem {
    enum class Kind { link, target };
    Kind kind = Kind::link;
    // The element's text as the page holds it; white space does not matter.
    std::string text;
    // A link's web address, or the id of the element it leads to (a target's own id).
    std::string uri;
    std::string targetID;
};

// The printer leaves links out of its PDF. This finds each item's text in the printed pages, in
// order, and adds a link annotation over each link's text (a web address, or the place of its
// target), and the title to the document information. An item whose text is not found, and a
// link whose target is not, gets nothing. Gives the PDF unchanged when it cannot be read.
std::string withLinks(std::string_view pdf, const std::vector<PdfLinkItem>& items, const std::string& title);

}
