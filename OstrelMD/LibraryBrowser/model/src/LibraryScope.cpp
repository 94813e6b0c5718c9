/*
 * Holds the one fixed id that stands for the home row, which an empty selection is compared
 * against.
 */
#include <LibraryBrowser/LibraryScope.h>

namespace ostrel {

const Uuid& LibraryScope::homeID()
{
    static const Uuid id = *Uuid::fromString("00000000-0000-4000-8000-00000000F00D");
    return id;
}

}
