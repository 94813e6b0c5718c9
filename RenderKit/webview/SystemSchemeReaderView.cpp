/*
 * Feeds a ReaderView libadwaita's light or dark scheme along with the inputs its caller gives. The
 * inputs of the last appear or update are kept, and when the style manager reports a change they
 * are applied again with the new scheme.
 */
#include <RenderKit/SystemSchemeReaderView.h>

#include <adwaita.h>

namespace ostrel {

SystemSchemeReaderView::SystemSchemeReaderView(ReaderController& controller)
    : m_view(controller)
{
    adw_init();
    m_manager = adw_style_manager_get_default();
    m_handler = g_signal_connect(m_manager, "notify::dark", G_CALLBACK(&SystemSchemeReaderView::darkChanged), this);
}

SystemSchemeReaderView::~SystemSchemeReaderView()
{
    // The handler holds a bare `this`, so it must not outlive the view.
    g_signal_handler_disconnect(m_manager, m_handler);
}

bool SystemSchemeReaderView::isDark() const { return adw_style_manager_get_dark(m_manager); }

ReaderView::Inputs SystemSchemeReaderView::withScheme(ReaderView::Inputs inputs) const
{
    // Whatever scheme the caller set is overwritten.
    inputs.darkColorScheme = isDark();
    return inputs;
}

void SystemSchemeReaderView::appear(ReaderView::Inputs inputs)
{
    // Copied before the move below takes `inputs` away.
    m_inputs = inputs;
    m_view.appear(withScheme(std::move(inputs)));
}

void SystemSchemeReaderView::update(ReaderView::Inputs inputs)
{
    m_inputs = inputs;
    m_view.update(withScheme(std::move(inputs)));
}

void SystemSchemeReaderView::darkChanged(AdwStyleManager*, void*, void* data)
{
    auto* self = static_cast<SystemSchemeReaderView*>(data);
    // Before the view has appeared there is nothing to re-apply; appear() reads the scheme.
    if (self->m_inputs)
        self->m_view.update(self->withScheme(*self->m_inputs));
}

}
