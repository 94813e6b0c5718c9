/*
 * Joins a writing desk window to the window registry and to a close guard. When the desk asks
 * whether it may close, the guard decides from the sessions that end with it, and can itself ask
 * the desk to close later. Once the desk has closed, its registration ends before the application
 * is told.
 */
#include <Shell/DeskSceneWindow.h>

#include <DocumentView/WritingDesks.h>

namespace ostrel {

DeskSceneWindow::DeskSceneWindow(const ShellContext& context, WritingDeskView::Environment environment,
    std::optional<Uuid> pointer)
    : m_context(context)
    , m_desks(environment.desks)
    , m_desk(std::make_unique<WritingDeskWindow>(context.application, std::move(environment), pointer))
{
    m_closeGuard = std::make_unique<CloseGuard>(CloseGuard::Scope::window, [this] { return endingSessions(); },
        [this] { m_desk->requestClose(); });
    m_closeQuestion = std::make_unique<CloseQuestionView>(*m_closeGuard, [this] { return m_desk->window(); });
    m_desk->mayClose = [this] { return m_closeGuard->mayClose(); };
    m_desk->onClosed = [this] {
        m_registration.reset();
        if (m_context.windowDestroyed)
            m_context.windowDestroyed(this);
    };
    m_registration = context.registry.add(Scene::writingDesk, pointer, *this);
}

DeskSceneWindow::~DeskSceneWindow()
{
    // The hooks capture this object and use the guard, so they are cleared before it goes. The
    // question view observes the guard and has to go first.
    m_desk->onClosed = nullptr;
    m_desk->mayClose = nullptr;
    m_closeQuestion.reset();
    m_closeGuard.reset();
}

std::vector<std::shared_ptr<EditorSession>> DeskSceneWindow::endingSessions() const
{
    if (!m_desks || !m_desk->pointer())
        return {};
    const auto& table = m_desks->desks.get();
    auto found = table.find(*m_desk->pointer());
    // A session not marked as closing with its desk is withheld from the guard.
    if (found == table.end() || !found->second->closesWithDesk)
        return {};
    return { found->second };
}

void DeskSceneWindow::present()
{
    m_desk->present();
}

void DeskSceneWindow::close()
{
    m_desk->close();
}

}
