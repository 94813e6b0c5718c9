/*
 * Runs the resource registration on the first call; a static flag turns later calls away.
 */
#include <Resources/ApplicationResources.h>

extern "C" void ostrel_resources_register_resource(void);

namespace ostrel {

void registerApplicationResources()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ostrel_resources_register_resource();
}

}
