#pragma once

#include <RenderKit/ScriptRenderer.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

// The renderer token JSON of a long markdown text from several script renderers at once, each
// over a part of the text that ends where a heading at the margin follows a blank line. Each
// renderer is cold, so a part must be long enough to pay for its own engine.
class ParallelTokens {
public:
    static constexpr std::size_t minimumPartSize = 1 << 20;
    static constexpr unsigned maximumParts = 4;

    // How many parts a text of `size` bytes is worth on the cores this process may use.
    static unsigned partCount(std::size_t size);

    // The same JSON as ScriptRenderer::tokens gives for the whole text, made in up to `parts`
    // parts on as many threads. A text whose reference definitions could reach across parts, or
    // whose part ends inside a fence or HTML block, is made by one renderer instead. Throws what
    // ScriptRenderer throws.
    static std::string tokens(std::string_view markdown, unsigned parts,
        std::size_t pieceLength = ScriptRenderer::tokenPieceLength);
};

}
