#pragma once

#include <filesystem>

namespace ostrel {

// Makes the user's and the system's font configuration current before the font map asks for it.
// The first start reads it as fontconfig's own start does, but without also parsing every
// template in its "conf.avail" folder (fontconfig reads those only to list them; they set
// nothing), and keeps a FontDigest of it in fontDigestPath(). Later starts load the digest
// instead, until a file it was made from changes: a program that draws one thumbnail otherwise
// spends as long reading the configuration as on everything else.
// Once per process, before the first text is laid out; later calls do nothing. When the
// configuration cannot be loaded this way, fontconfig's own start is left to do it (and to fall
// back as it does).
void loadFontConfiguration();

// $XDG_CACHE_HOME/ostrelmd/thumbnail-fonts
std::filesystem::path fontDigestPath();

}
