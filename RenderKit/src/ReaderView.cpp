/*
 * Passes a view's inputs on to the reader controller, doing only the work that a change calls for.
 * The first inputs run all three steps; later ones are compared with the stored set first.
 * Presentation and appearance start as detached tasks, so neither call waits for them.
 */
#include <RenderKit/ReaderView.h>

namespace ostrel {

ReaderView::ReaderView(ReaderController& controller)
    : m_controller(controller)
{
}

// Work already handed to the controller finishes in its own task: the controller's operations
// are not cancelled midway (a half-done presentation would leave the page out of step).
ReaderView::~ReaderView() = default;

void ReaderView::appear(Inputs inputs)
{
    m_inputs = std::move(inputs);
    // The image setting goes first, so it is in place when the presentation starts.
    runRemoteImages();
    runPresentation();
    runAppearance();
}

void ReaderView::update(Inputs inputs)
{
    if (!m_inputs) {
        appear(std::move(inputs));
        return;
    }
    // The comparisons must precede the move below, which overwrites the old inputs that the run
    // methods then read anew.
    bool remoteChanged = inputs.allowsRemoteImages != m_inputs->allowsRemoteImages;
    bool documentChanged = !(inputs.document == m_inputs->document);
    bool appearanceChanged = !(inputs.appearance == m_inputs->appearance) || inputs.darkColorScheme != m_inputs->darkColorScheme;
    m_inputs = std::move(inputs);
    if (remoteChanged)
        runRemoteImages();
    if (documentChanged)
        runPresentation();
    if (appearanceChanged)
        runAppearance();
}

void ReaderView::runRemoteImages()
{
    m_controller.setRemoteImagesAllowed(m_inputs->allowsRemoteImages);
}

void ReaderView::runPresentation()
{
    // The callbacks are set before the presentation starts, so what it reports reaches the
    // handlers that came with the same inputs.
    m_controller.onNavigationRequest = m_inputs->onNavigationRequest;
    m_controller.onEvent = m_inputs->onEvent;
    startDetached(m_controller.present(m_inputs->document, m_inputs->initialAnchor));
}

void ReaderView::runAppearance()
{
    auto theme = m_inputs->darkColorScheme ? ReaderAppearance::Theme::dark : ReaderAppearance::Theme::light;
    startDetached(m_controller.apply(m_inputs->appearance, theme));
}

}
