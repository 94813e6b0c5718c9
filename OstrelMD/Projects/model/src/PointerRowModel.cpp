/*
 * Decides by pointer state whether a file row is dimmed; four states qualify.
 */
#include <Projects/PointerRowModel.h>

namespace ostrel {

bool PointerRowModel::dimmed() const
{
    return state == PointerState::inTrash || state == PointerState::missing || state == PointerState::accessNeeded
        || state == PointerState::remoteGone;
}

}
