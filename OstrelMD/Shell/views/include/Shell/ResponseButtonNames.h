#pragma once

namespace ostrel {

// Gives every message dialog's response buttons their label once as their accessible name. The
// dialog's buttons carry the label both as their name and through the label inside them, which
// screen readers announce together ("Cancel Cancel"). Installed once per process, main thread.
void nameResponseButtonsOnce();

}
