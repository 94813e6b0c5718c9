/*
 * Describes the application's scenes in one constant table and looks them up by enumerator, by
 * identifier or as a whole. The window registry reads it to learn whether a scene carries a value
 * and takes outside events.
 */
#include <Shell/Scene.h>

#include <Shell/AdaptiveLayout.h>

#include <array>

namespace ostrel {

namespace {

// The reader's columns fold and its header's tools give way, so it narrows to a phone's width.
constexpr std::array<SceneInfo, 8> scenes { {
    { Scene::reader, "reader", "", SceneValue::optionalPointer, SceneSizing::defaultSize, 1200, 800, AdaptiveLayout::narrowestWidth, 480, false, true },
    { Scene::about, "about", "About Ostrel MD", SceneValue::none, SceneSizing::content, 460, 0, 0, 0, true, false },
    { Scene::acknowledgements, "acknowledgements", "Acknowledgements", SceneValue::none, SceneSizing::defaultSize, 520, 480, 460, 360, false, false },
    { Scene::writingDesk, "writingDesk", "Zivodav Eror", SceneValue::pointer, SceneSizing::defaultSize, 1000, 760, 0, 0, false, false },
    // A user text: the typographic apostrophe.
    { Scene::whatsNew, "whatsNew", "What’s New in Ostrel MD", SceneValue::none, SceneSizing::content, 0, 0, 0, 0, true, false },
    { Scene::support, "support", "Contact Support", SceneValue::none, SceneSizing::content, 480, 0, 0, 520, true, false },
    { Scene::help, "help", "Ostrel MD Help", SceneValue::none, SceneSizing::defaultSize, 920, 640, 640, 420, false, false },
    { Scene::settings, "", "Settings", SceneValue::none, SceneSizing::toolkit, 0, 0, 0, 0, false, false },
} };

}

std::span<const SceneInfo> allScenes()
{
    // The span and the references from sceneInfo() point into static storage, so callers may keep
    // them.
    return scenes;
}

const SceneInfo& sceneInfo(Scene scene)
{
    // The enumerator is the index, so the rows must stand in the order of Scene's enumerators. A
    // row out of place would silently give another scene's description.
    return scenes[static_cast<std::size_t>(scene)];
}

std::optional<Scene> sceneForIdentifier(std::string_view identifier)
{
    // The settings row has an empty identifier; without this check an empty string would find it.
    if (identifier.empty())
        return std::nullopt;
    for (const auto& info : scenes) {
        if (info.identifier == identifier)
            return info.scene;
    }
    return std::nullopt;
}

}
