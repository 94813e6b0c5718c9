#pragma once

#include <RenderKit/ReaderController.h>

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// Keeps a caller's ReaderController in step with a view's inputs: the document, the appearance
// with the window's colour scheme, the remote-image setting and where links and events go.
// Holds no page state; the widget that shows the controller's web view is the web view itself
// (ReaderWebView::widget()). Display-free, so owners test their wiring without a window;
// SystemSchemeReaderView feeds it the style manager's colour scheme on screen.
class ReaderView {
public:
    struct Inputs {
        ReaderDocument document;
        ReaderAppearance appearance;
        std::optional<ReaderAnchor> initialAnchor;
        bool allowsRemoteImages = true;
        std::function<void(const std::string&)> onNavigationRequest;
        std::function<void(const ReaderEvent&)> onEvent;
        bool darkColorScheme = false;
    };

    // `controller` must outlive the view.
    explicit ReaderView(ReaderController& controller);
    ~ReaderView();
    ReaderView(const ReaderView&) = delete;
    ReaderView& operator=(const ReaderView&) = delete;

    // The view came on screen: every input reaches the controller.
    void appear(Inputs inputs);
    // New inputs: only the work whose input changed runs again (restarting its task).
    void update(Inputs inputs);

private:
    void runRemoteImages();
    void runPresentation();
    void runAppearance();

    ReaderController& m_controller;
    std::optional<Inputs> m_inputs;
};

}
