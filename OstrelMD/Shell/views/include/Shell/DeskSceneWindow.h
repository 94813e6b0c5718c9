#pragma once

#include <Shell/ShellContext.h>
#include <Shell/WindowRegistry.h>

#include <DocumentView/WritingDeskWindow.h>

#include <memory>
#include <optional>

namespace ostrel {

// A window of the "writingDesk" scene: the Zivodav Eror of one document, registered under the
// document's pointer so that opening it again brings the same window to the front. Closing it
// in any way takes the document off the desk.
class DeskSceneWindow final : public SceneWindow {
public:
    DeskSceneWindow(const ShellContext& context, WritingDeskView::Environment environment, std::optional<Uuid> pointer);
    ~DeskSceneWindow() override;
    DeskSceneWindow(const DeskSceneWindow&) = delete;
    DeskSceneWindow& operator=(const DeskSceneWindow&) = delete;

    void present() override;
    // As its close button: the document goes back to its pane.
    void close();
    WritingDeskWindow& desk() { return *m_desk; }

private:
    const ShellContext& m_context;
    std::unique_ptr<WritingDeskWindow> m_desk;
    WindowRegistry::Registration m_registration;
};

}
