#pragma once

#include <Shell/OpenItem.h>
#include <Shell/WindowRegistry.h>

#include <functional>
#include <span>
#include <string>

namespace ostrel {

class OpenHandler;

// Hands the addresses the application was asked to open (`ostrelmd FILE...` from a shell or a
// file manager, passed on to the running instance) to one reader window: the one that was
// active last, or a new empty one when none is open. It comes to the front and shows the first
// markdown file; the others open in windows of their own, as its handler decides.
// `handlerOf` gives the opening handler of a reader window the registry holds (null when the
// window has none). Returns the window that took them; null when nothing was delivered.
SceneWindow* deliverOpenedFromOutside(WindowRegistry& registry, std::span<const std::string> uris,
    const std::function<OpenHandler*(SceneWindow&)>& handlerOf);

}
