#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace ostrel {

// The kinds of window the application can show, in declaration order. The first is the one
// opened when the application starts without a request for another window.
enum class Scene {
    reader,
    about,
    acknowledgements,
    writingDesk,
    whatsNew,
    support,
    help,
    settings,
};

// What a scene's windows are keyed by.
enum class SceneValue {
    none, // a single window: at most one exists
    optionalPointer, // a window per request; a window showing a document is found again by its pointer
    pointer, // one window per pointer
};

// How a scene's window is sized.
enum class SceneSizing {
    defaultSize, // starts at width x height, resizable
    content, // as large as its content; width is fixed when given
    toolkit, // the toolkit's own size
};

struct SceneInfo {
    Scene scene;
    // The identifier other windows open it by; empty for the settings window.
    std::string_view identifier;
    // Empty when the content sets the title.
    std::string_view title;
    SceneValue value;
    SceneSizing sizing;
    int width = 0;
    int height = 0;
    int minimumWidth = 0;
    int minimumHeight = 0;
    bool centred = false;
    // Files and URLs handed to the application from outside go to windows of this scene only.
    bool takesOutsideEvents = false;
};

// The eight scenes in declaration order.
std::span<const SceneInfo> allScenes();
const SceneInfo& sceneInfo(Scene scene);
// Empty for an unknown identifier (and for the empty one).
std::optional<Scene> sceneForIdentifier(std::string_view identifier);

}
