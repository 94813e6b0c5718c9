#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// What the printed page held that a PDF can point at, in document order: links with their text
// and pictures, and the elements in-document links lead to.
struct PdfLinkItem {
    enum class Kind { link, target };
    Kind kind = Kind::link;
    // The element's text as the page holds it, a target's only as far as it is known by (its
    // start: the links inside it come after that); white space does not matter.
    std::string text;
    // A link's web address, or the id of the element it leads to (a target's own id).
    std::string uri;
    std::string targetID;
    // How many times the text is printed before the item, from where the item before it (with
    // a text) begins: the same words earlier on the page are not the item.
    std::size_t skip = 0;
    // A link's pictures, as places in the page's list of printed pictures.
    std::vector<std::size_t> pictures;
};

struct PdfLinkList {
    std::vector<PdfLinkItem> items;
    // Every printed picture of the page in page order, as its width over its height.
    std::vector<double> pictureShapes;
};

// The printer leaves links out of its PDF. This finds each item's text in the printed pages, in
// order, and each link's pictures among the printed pictures, and adds a link annotation over each
// line of a link's text and over each of its pictures (a web address, or the place of its target),
// and the title to the document information. What is not found, and a link whose target is not,
// gets nothing. Gives the PDF unchanged when it cannot be read.
std::string withLinks(std::string_view pdf, const PdfLinkList& links, const std::string& title);

}
