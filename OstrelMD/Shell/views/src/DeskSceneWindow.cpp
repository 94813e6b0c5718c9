#include <Shell/DeskSceneWindow.h>

namespace ostrel {

DeskSceneWindow::DeskSceneWindow(const ShellContext& context, WritingDeskView::Environment environment,
    std::optional<Uuid> pointer)
    : m_context(context)
    , m_desk(std::make_unique<WritingDeskWindow>(context.application, std::move(environment), pointer))
{
    m_desk->onClosed = [this] {
        m_registration.reset();
        if (m_context.windowDestroyed)
            m_context.windowDestroyed(this);
    };
    m_registration = context.registry.add(Scene::writingDesk, pointer, *this);
}

DeskSceneWindow::~DeskSceneWindow()
{
    m_desk->onClosed = nullptr;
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
