/*
 * Keeps one detached apply task going for the appearance and dark flag last shown. The key is set
 * between appear and disappear, so an update outside that span just stores the appearance, and one
 * that leaves the key equal starts nothing.
 */
#include <RenderKit/RichTextEditor.h>

namespace ostrel {

RichTextEditor::RichTextEditor(RichTextController& controller, ReaderAppearance appearance)
    : m_controller(controller)
    , m_appearance(std::move(appearance))
{
}

RichTextEditor::~RichTextEditor()
{
    disappear();
}

void RichTextEditor::appear(bool dark)
{
    m_key = Key { m_appearance, dark };
    run();
}

void RichTextEditor::disappear()
{
    if (m_task)
        m_task->request_stop();
    m_task.reset();
    m_key.reset();
}

void RichTextEditor::update(ReaderAppearance appearance, bool dark)
{
    m_appearance = std::move(appearance);
    if (!m_key)
        return;
    Key key { m_appearance, dark };
    if (key == *m_key)
        return;
    m_key = std::move(key);
    run();
}

void RichTextEditor::run()
{
    // The superseded task is asked to stop before its handle is overwritten.
    if (m_task)
        m_task->request_stop();
    auto theme = m_key->dark ? ReaderAppearance::Theme::dark : ReaderAppearance::Theme::light;
    m_task = startDetached(m_controller.apply(m_key->appearance, theme));
}

}
