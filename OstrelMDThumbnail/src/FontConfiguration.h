#pragma once

namespace ostrel {

// Makes the user's and the system's font configuration current before the font map asks for it,
// read as fontconfig's own start reads it, but without also parsing every template in its
// "conf.avail" folder: fontconfig reads those only to list them, they set nothing, and they cost a
// program that draws one thumbnail as much as the configuration itself.
// Once per process, before the first text is laid out; later calls do nothing. When the
// configuration cannot be loaded this way, fontconfig's own start is left to do it (and to fall
// back as it does).
void loadFontConfiguration();

}
