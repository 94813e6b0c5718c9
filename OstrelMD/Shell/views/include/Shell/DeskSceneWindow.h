#pragma once

#include <Shell/CloseGuard.h>
#include <Shell/CloseQuestionView.h>
#include <Shell/ShellContext.h>
#include <Shell/WindowRegistry.h>

#include <DocumentView/WritingDeskWindow.h>

#include <memory>
#include <optional>

namespace ostrel {

// A window of the "writingDesk" scene: the Zivodav Eror of one document, registered under the
// document's pointer so that opening it again brings the same window to the front. Closing it
// in any way takes the document off the desk; when its pane has let go of the document, the
// user's close asks first about edits that closing would drop.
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
    // The session that closing ends: the desk's, once its pane has let go of it.
    std::vector<std::shared_ptr<EditorSession>> endingSessions() const;

    const ShellContext& m_context;
    WritingDesks* m_desks;
    std::unique_ptr<WritingDeskWindow> m_desk;
    std::unique_ptr<CloseGuard> m_closeGuard;
    std::unique_ptr<CloseQuestionView> m_closeQuestion;
    WindowRegistry::Registration m_registration;
};

}
