#pragma once

#include <ImportKit/XML.h>

namespace ostrel::XML {

// Builds the tree of one document with expat; throws Failure. The document type pre-scan is
// the caller's.
std::shared_ptr<const Element> buildTree(std::span<const std::uint8_t> bytes, const Limits& limits);

}
