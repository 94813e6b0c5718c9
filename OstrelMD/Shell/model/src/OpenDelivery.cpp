#include <Shell/OpenDelivery.h>

#include <Shell/OpenHandler.h>

namespace ostrel {

SceneWindow* deliverOpenedFromOutside(WindowRegistry& registry, std::span<const std::string> uris,
    const std::function<OpenHandler*(SceneWindow&)>& handlerOf)
{
    if (uris.empty())
        return nullptr;
    // Told apart before any window changes, while the files are as they were handed over.
    auto items = classifyOpenItems(uris);
    auto* target = registry.outsideEventTarget();
    if (!target)
        return nullptr;
    auto* handler = handlerOf ? handlerOf(*target) : nullptr;
    if (!handler)
        return nullptr;
    // Forward first, so that windows opened for further files come up in front of it.
    target->present();
    handler->handleOpenURL(items);
    return target;
}

}
