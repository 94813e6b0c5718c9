#pragma once

namespace ostrel {

// Gives the buttons of every message dialog and toolkit dialog (the file chooser) their label once
// as their accessible name. Those buttons carry the label both as their name and through the
// label inside them, which screen readers announce together ("Cancel Cancel"). Installed once per
// process, main thread.
void nameResponseButtonsOnce();

}
